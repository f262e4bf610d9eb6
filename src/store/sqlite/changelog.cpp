// The file's change log: its statements, the look that tells whether it is whole, and its
// repair; the feed reads it, every write of tblMap fills it through the triggers.
#include "changelog.h"

#include "sqlitechangefeed.h"
#include "store/catalogue.h"
#include "sqliterun.h"
#include "store/storesql.h"
#include "store/transaction.h"

#include <QSqlError>
#include <QVector>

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

// The map's table and its triggers, as sqlite_master names them.
constexpr int kMapLogParts = 4;

// The record forms' log: one row per category record ever written, (table, key), renumbered
// at each change as the map's is.
const char* const kRecordLogTable = "CREATE TABLE IF NOT EXISTS tolvarin_recordlog ("
                                    "seq INTEGER PRIMARY KEY AUTOINCREMENT, tbl TEXT NOT NULL, "
                                    "id INTEGER NOT NULL, UNIQUE (tbl, id))";

// The category tables this file holds, by catalogue position: a trigger needs its table.
QVector<const Category*> categoryTables(const QSqlDatabase& db)
{
    QVector<const Category*> present;
    for (const Category& category : Catalogue()) {
        auto query = storesql::run(
            db, QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?"),
            {category.displayName});
        if (query.next())
            present << &category;
        query.finish();
    }
    return present;
}

// The three triggers that keep one category table's writes in the record log.
QStringList recordLogTriggers(const Category& category)
{
    const QString table = storesql::quoteName(category.displayName);
    const QString name = QStringLiteral("'%1'").arg(category.displayName);
    const QString prefix = QStringLiteral("CREATE TRIGGER IF NOT EXISTS tolvarin_recordlog_%1_").arg(category.position);
    const QString forget = QStringLiteral("DELETE FROM tolvarin_recordlog WHERE tbl = %1 AND id ").arg(name);
    const QString tell = QStringLiteral("INSERT INTO tolvarin_recordlog (tbl, id) ");
    return {
        prefix + QStringLiteral("insert AFTER INSERT ON %1 BEGIN %2= new.rowid; %3VALUES (%4, new.rowid); END")
                     .arg(table, forget, tell, name),
        prefix + QStringLiteral("update AFTER UPDATE ON %1 BEGIN %2IN (old.rowid, new.rowid); "
                                "%3VALUES (%4, new.rowid); %3SELECT %4, old.rowid WHERE old.rowid <> new.rowid; END")
                     .arg(table, forget, tell, name),
        prefix + QStringLiteral("delete AFTER DELETE ON %1 BEGIN %2= old.rowid; %3VALUES (%4, old.rowid); END")
                     .arg(table, forget, tell, name),
    };
}

qint64 firstInteger(const QSqlDatabase& db, const QString& statement)
{
    auto query = storesql::run(db, statement);
    const qint64 value = query.next() ? query.value(0).toLongLong() : 0;
    query.finish();
    return value;
}

} // namespace

bool ChangeLogComplete(const QSqlDatabase& db)
{
    if (firstInteger(db, QStringLiteral(
                             "SELECT count(*) FROM sqlite_master WHERE (type = 'table' AND name = "
                             "'tolvarin_maplog') OR (type = 'trigger' AND tbl_name = 'tblMap' AND "
                             "name IN ('tolvarin_maplog_insert', 'tolvarin_maplog_update', "
                             "'tolvarin_maplog_delete'))"))
        != kMapLogParts)
        return false;
    const qint64 recordParts = firstInteger(
        db, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE (type = 'table' AND name = "
                           "'tolvarin_recordlog') OR (type = 'trigger' AND name LIKE 'tolvarin\\_recordlog\\_%' "
                           "ESCAPE '\\')"));
    return recordParts == 1 + 3 * categoryTables(db).size();
}

void RepairChangeLog(const QSqlDatabase& db)
{
    for (const char* statement : kChangeLogSql)
        storesql::run(db, QString::fromLatin1(statement)).finish();
    storesql::run(db, QString::fromLatin1(kRecordLogTable)).finish();
    for (const Category* category : categoryTables(db)) {
        for (const QString& statement : recordLogTriggers(*category))
            storesql::run(db, statement).finish();
    }
}

QHash<QString, QList<qint64>> ReadRecordLog(const QSqlDatabase& db, qint64* lastSeq, bool* lostTrack)
{
    QHash<QString, QList<qint64>> changed;
    *lostTrack = false;
    qint64 last = *lastSeq;
    auto query = storesql::run(
        db, QStringLiteral("SELECT seq, tbl, id FROM tolvarin_recordlog WHERE seq > ? ORDER BY seq"), {*lastSeq});
    while (query.next()) {
        last = query.value(0).toLongLong();
        changed[query.value(1).toString()] << query.value(2).toLongLong();
    }
    query.finish();
    if (changed.isEmpty()) {
        const qint64 highest = RecordLogEnd(db);
        if (highest < *lastSeq) { // emptied, or the file replaced
            last = highest;
            *lostTrack = true;
        }
    }
    *lastSeq = last;
    return changed;
}

qint64 RecordLogEnd(const QSqlDatabase& db)
{
    return firstInteger(db, QStringLiteral("SELECT coalesce(max(seq), 0) FROM tolvarin_recordlog"));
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
