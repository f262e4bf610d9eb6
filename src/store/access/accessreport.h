// What a conversion of an Access database did, table by table, and why it failed when it
// did; and that account as text in Chinese for a window or the command line.
#pragma once

#include "accessvalue.h"

#include <QString>
#include <QStringList>
#include <vector>

struct AccessTableReport {
    QString accessName;          // the table in the Access file
    QString name;                // the table in the new database
    bool known = false;          // one of the eleven tables the program's schema has
    qint64 rowsRead = 0;
    qint64 rowsWritten = 0;
    QStringList addedColumns;    // Access columns the schema does not know, copied as they are
    QStringList sideColumns;     // columns made to keep what a schema column could not take
    QStringList missingColumns;  // schema columns the Access table lacks: left empty or numbered
};

// One kind of change to the values of one column: how many, and the first value it hit.
struct AccessValueNote {
    QString table;
    QString column;
    ValueChange change = ValueChange::None;
    qint64 count = 0;
    QString example;
};

struct AccessImportReport {
    bool ok = false;
    QString message;    // on failure: why, in Chinese, saying also that nothing was written
    QString accessPath;
    QString targetPath;
    int jetVersion = 0; // 3 or 4 once the file was opened
    QString textEncoding;
    std::vector<AccessTableReport> tables;
    std::vector<AccessValueNote> changes;
    QStringList linkedTables; // linked from other files: their rows are not in this one
    QStringList queries;      // query definitions, which hold no rows

    QStringList unknownTables() const;  // Access tables the schema does not know, copied as they are
    QStringList unknownColumns() const; // "table.column" for each added column
    qint64 rowsRead() const;
    qint64 rowsWritten() const;
    // The whole account, one item a line: the files, each table with its rows read and
    // written, unknown tables and columns, changed values, objects not converted; or why it
    // failed.
    QString text() const;
};
