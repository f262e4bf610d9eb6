// The file's change log: its statements, the look that tells whether it is whole, and its
// repair; the feed reads it, every write of tblMap fills it through the triggers.
#include "changelog.h"

#include "sqlitechangefeed.h"
#include "store/storesql.h"
#include "store/transaction.h"

#include <QSqlError>

namespace {

// Every write of a tblMap row moves its key to the end of the log: a key is there once, with
// the number of its latest change, so the log never grows beyond the keys ever used. The
// delete-then-insert needs no conflict clause, which an outer INSERT OR ... would override.
const char* const kChangeLogSql[] = {
    "CREATE TABLE IF NOT EXISTS tolvarin_maplog ("
    "seq INTEGER PRIMARY KEY AUTOINCREMENT, CtlName TEXT NOT NULL UNIQUE)",
    "CREATE TRIGGER IF NOT EXISTS tolvarin_maplog_insert AFTER INSERT ON tblMap "
    "WHEN new.CtlName IS NOT NULL BEGIN "
    "DELETE FROM tolvarin_maplog WHERE CtlName = new.CtlName; "
    "INSERT INTO tolvarin_maplog (CtlName) VALUES (new.CtlName); END",
    "CREATE TRIGGER IF NOT EXISTS tolvarin_maplog_update AFTER UPDATE ON tblMap BEGIN "
    "DELETE FROM tolvarin_maplog WHERE CtlName IN (old.CtlName, new.CtlName); "
    "INSERT INTO tolvarin_maplog (CtlName) SELECT new.CtlName WHERE new.CtlName IS NOT NULL; "
    "INSERT INTO tolvarin_maplog (CtlName) SELECT old.CtlName "
    "WHERE old.CtlName IS NOT NULL AND old.CtlName IS NOT new.CtlName; END",
    "CREATE TRIGGER IF NOT EXISTS tolvarin_maplog_delete AFTER DELETE ON tblMap "
    "WHEN old.CtlName IS NOT NULL BEGIN "
    "DELETE FROM tolvarin_maplog WHERE CtlName = old.CtlName; "
    "INSERT INTO tolvarin_maplog (CtlName) VALUES (old.CtlName); END",
};

// The table and its triggers, as sqlite_master names them.
constexpr int kLogParts = 4;

qint64 firstInteger(const QSqlDatabase& db, const QString& statement)
{
    QSqlQuery query = storesql::run(db, statement);
    const qint64 value = query.next() ? query.value(0).toLongLong() : 0;
    query.finish();
    return value;
}

} // namespace

bool ChangeLogComplete(const QSqlDatabase& db)
{
    return firstInteger(db, QStringLiteral(
                                "SELECT count(*) FROM sqlite_master WHERE (type = 'table' AND name = "
                                "'tolvarin_maplog') OR (type = 'trigger' AND tbl_name = 'tblMap' AND "
                                "name IN ('tolvarin_maplog_insert', 'tolvarin_maplog_update', "
                                "'tolvarin_maplog_delete'))"))
        == kLogParts;
}

void RepairChangeLog(const QSqlDatabase& db)
{
    for (const char* statement : kChangeLogSql)
        storesql::run(db, QString::fromLatin1(statement)).finish();
}

bool IsMissingChangeLog(const QSqlError& error)
{
    const QString text = error.databaseText();
    return text.contains(QLatin1String("no such table"), Qt::CaseInsensitive)
        && text.contains(SqliteChangeFeed::kLogTable, Qt::CaseInsensitive);
}

qint64 SchemaVersion(const QSqlDatabase& db)
{
    return firstInteger(db, QStringLiteral("PRAGMA schema_version"));
}

bool EnsureChangeLog(const QString& connectionName)
{
    const QSqlDatabase db = storesql::database(connectionName);
    // Cheap look first: a file that has it whole needs no write lock.
    const qint64 seen = firstInteger(db, QStringLiteral("PRAGMA user_version"));
    if (seen > SqliteChangeFeed::kLogVersion) // a later program's: its log is its own business
        return firstInteger(db, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = "
                                               "'table' AND name = 'tolvarin_maplog'"))
            != 0;
    if (seen != 0 && seen != SqliteChangeFeed::kLogVersion)
        return false;
    if (seen == SqliteChangeFeed::kLogVersion && ChangeLogComplete(db))
        return true;
    // Two copies starting at once: the second finds the first one's log once it has the lock.
    // A log another program dropped (part of) is made whole again: user_version still says
    // the file has one, and the triggers left behind would refuse every write of tblMap.
    Transaction transaction(connectionName);
    const qint64 version = firstInteger(db, QStringLiteral("PRAGMA user_version"));
    const bool keeps = version == 0 || version == SqliteChangeFeed::kLogVersion;
    if (keeps)
        RepairChangeLog(db);
    if (version == 0)
        storesql::run(db, QStringLiteral("PRAGMA user_version = %1").arg(SqliteChangeFeed::kLogVersion))
            .finish();
    transaction.commit();
    return keeps;
}

bool ChangeLogMoved(const QString& connectionName, qint64* schemaVersion)
{
    const QSqlDatabase db = storesql::database(connectionName);
    if (SchemaVersion(db) == *schemaVersion)
        return false;
    if (!ChangeLogComplete(db)) {
        Transaction transaction(connectionName);
        RepairChangeLog(db);
        transaction.commit();
    }
    *schemaVersion = SchemaVersion(db);
    return true;
}
