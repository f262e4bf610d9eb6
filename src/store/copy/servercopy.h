// Copying a database between an SQLite file ("Data.mdb") and a PostgreSQL server, either way:
// every table and row, the keys (编号, ID) as they are, read back and compared value by value
// before the copy counts. The source is only read; the target is never overwritten.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

struct DatabaseCopyProgress {
    enum class Phase { Copying, Verifying };
    Phase phase = Phase::Copying;
    QString table;        // the table worked on, by its name in the target
    qint64 rows = 0;      // its rows done so far in this phase
    int tableIndex = 0;   // from 0, in the source's order
    int tableCount = 0;
    bool tableDone = false;
};

// Called at the start and end of every table in each phase.
using DatabaseCopyProgressFn = std::function<void(const DatabaseCopyProgress&)>;

struct DatabaseCopyReport {
    struct Table {
        QString name;
        qint64 rows = 0;
        bool known = false;       // one of the program's eleven tables
        QStringList addedColumns; // columns the target's table did not have, made for the copy
    };
    bool ok = false;
    QString message; // on failure: why, in Chinese, saying also that nothing was written; after
                     // a copy that counts, what could not be done after it (its history entry)
    QString source;  // as messages show it (a server's address with any password masked)
    QString target;
    std::vector<Table> tables;

    qint64 rows() const;
    // The account, one item a line: source and target, each table with its rows; or why it
    // failed.
    QString text() const;
};

// Copies the SQLite database file at filePath into the empty server database serverUri names:
// the program's tables made there from the schema (with the triggers that tell other copies of
// the program what is written), the file's other tables and columns as they are, every row
// with its key, the key's numbering carried on (identity sequences set past the highest key
// and past what the file had already handed out). All in one transaction on the server, which
// commits only when every row read back equals the file's; a server database that already
// holds any of the program's tables is refused and left as it is. The file is read in one
// read transaction (other copies of the program wait for it to end): stop them first. Never
// throws, shows nothing and ends nothing. The copy is then the first entry of the server's
// change history, which names origin (by default the file) as where it came from; the file's
// own history is not copied (it stays with the file), nor is the change log.
DatabaseCopyReport CopyFileToServer(const QString& filePath, const QString& serverUri,
                                    const DatabaseCopyProgressFn& progress = {},
                                    const QString& origin = QString());

// Copies the server database serverUri names into a new SQLite file at filePath (a backup an
// office can keep, or the way back to a shared file): made from the schema, the server's other
// tables and columns as they are, every row with its key and the numbering carried on, read in
// one snapshot of the server. The rows go into a temporary file beside filePath, renamed to it
// only when every row read back equals the server's; refuses a filePath that exists. The copy
// is the first entry of the new file's change history (the server's stays on the server). Never
// throws, shows nothing and ends nothing.
DatabaseCopyReport CopyServerToFile(const QString& serverUri, const QString& filePath,
                                    const DatabaseCopyProgressFn& progress = {});
