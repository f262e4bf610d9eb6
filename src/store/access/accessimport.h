// Converting an Access "Data.mdb" into a new database of the program's own: every table and
// row copied, read back and compared value by value with the Access file, and only then put
// in place. The Access file is only read.
#pragma once

#include "accessreport.h"

#include <QString>
#include <functional>

struct AccessImportProgress {
    enum class Phase { Copying, Verifying };
    Phase phase = Phase::Copying;
    QString table;        // the table worked on, by its name in the new database
    qint64 rows = 0;      // its rows done so far in this phase
    qint64 tableRows = 0; // the rows it has
    int tableIndex = 0;   // from 0, in the Access file's order
    int tableCount = 0;
    bool tableDone = false; // the table is finished in this phase
};

// Called at the start and end of every table in each phase, and every few hundred rows.
using AccessImportProgressFn = std::function<void(const AccessImportProgress&)>;

struct AccessImportOptions {
    int jet3CodePage = 0; // the code page of a Jet 3 file's text; 0 takes the file's own
};

// Copies the Access database at accessPath into a new database at targetPath, made from the
// program's schema (CreateEmptyDatabase): the eleven tables row for row with their 编号 and
// ID values, and any table or column the schema does not know as it is, named in the report.
// The rows go into a temporary file beside targetPath, which is renamed to targetPath only
// when every row read back from it equals what the Access file holds. On any failure no new
// file is left and report.message says why in Chinese. Refuses a targetPath that exists.
// Never throws, shows nothing and ends nothing.
// Throws StoreError, saying why in Chinese, when the Access database at accessPath cannot be
// converted: what AccessFile::open refuses (unreadable, locked, damaged catalogue or table
// definition), or a table the schema knows whose definition is another's. Reads the
// catalogue and the tables' definitions only, no rows, and writes nothing: for asking before
// a conversion that could only fail is offered.
void CheckAccessConversion(const QString& accessPath, const AccessImportOptions& options = {});

AccessImportReport ImportAccessDatabase(const QString& accessPath, const QString& targetPath,
                                        const AccessImportProgressFn& progress = {},
                                        const AccessImportOptions& options = {});
