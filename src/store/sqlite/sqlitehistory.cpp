// Adding the change history to an SQLite file: its table, its index and the triggers on tblMap and the ten category tables, versioned with PRAGMA user_version.
#include "sqlitehistory_p.h"

#include "sqlitechangefeed.h"
#include "store/changehistory.h"
#include "store/storeerror.h"
#include "store/storesql.h"
#include "store/transaction.h"

#include <QRegularExpression>
#include <QSqlDatabase>

using namespace history;

namespace {


const char* const kSqliteTables[] = {
    "CREATE TABLE IF NOT EXISTS tolvarin_history ("
    "entry_id INTEGER PRIMARY KEY, changed_at TEXT NOT NULL, change_id INTEGER, desk TEXT, login TEXT, "
    "kind TEXT NOT NULL, undoes INTEGER, note TEXT, tbl TEXT, row_key INTEGER, action TEXT NOT NULL, "
    "name TEXT, ctl TEXT, before_row TEXT, after_row TEXT)",
    // One index only, each index being another page that every commit journals: over the first
    // entry of each change (a change is numbered as its first entry), by desk and user, so that
    // a desk finds its own last steps at any size of the history. A change's rows are read from
    // its number on, by the key; the later writers of its rows from its last entry on.
    "DROP INDEX IF EXISTS tolvarin_history_row",
    "DROP INDEX IF EXISTS tolvarin_history_change",
    "DROP INDEX IF EXISTS tolvarin_history_desk",
    "DROP TABLE IF EXISTS tolvarin_histctx",
    "CREATE INDEX tolvarin_history_desk ON tolvarin_history (desk, login, change_id) WHERE entry_id = change_id",
};

// Version 3 numbered a change as a mark row just before its first entry, taken away at the
// commit: its changes become their first entries' numbers, and so do the changes undone.
const char* const kFromVersion3 =
    "UPDATE tolvarin_history SET change_id = change_id + 1, undoes = undoes + 1 WHERE change_id IS NOT NULL";

// A column's value as JSON holds it (a blob, which it cannot, as hexadecimal text).
QString jsonValue(const QString& row, const QString& column)
{
    const QString ref = row + QLatin1Char('.') + storesql::quoteName(column);
    return QStringLiteral("CASE WHEN typeof(%1) = 'blob' THEN hex(%1) ELSE %1 END").arg(ref);
}

QString wholeRow(const TableInfo& info, const QString& row)
{
    QStringList parts;
    for (const TableColumn& c : info.columns)
        parts << history::SqlLiteral(c.name) << jsonValue(row, c.name);
    return QStringLiteral("json_object(") + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
}

// The changed columns of an update, as they were (row "old") or are (row "new").
QString changedColumns(const TableInfo& info, const QString& row)
{
    QStringList arms;
    for (const TableColumn& c : info.columns) {
        const QString q = storesql::quoteName(c.name);
        arms << QStringLiteral("SELECT %1 AS k, %2 AS v WHERE old.%3 IS NOT new.%3")
                    .arg(history::SqlLiteral(c.name), jsonValue(row, c.name), q);
    }
    return QStringLiteral("(SELECT json_group_object(k, v) FROM (")
        + arms.join(QStringLiteral(" UNION ALL ")) + QStringLiteral("))");
}

QString sqliteTrigger(const history::HistoryTable& t, int number, const QString& action)
{
    const bool insert = action == QLatin1String("insert");
    const bool remove = action == QLatin1String("delete");
    const QString row = remove ? QStringLiteral("old") : QStringLiteral("new");
    const auto ref = [&](const QString& column) {
        return column.isEmpty() ? QStringLiteral("NULL") : row + QLatin1Char('.') + storesql::quoteName(column);
    };
    QString when;
    if (!insert && !remove) {
        QStringList changed;
        for (const TableColumn& c : t.info.columns)
            changed << QStringLiteral("old.%1 IS NOT new.%1").arg(storesql::quoteName(c.name));
        when = QStringLiteral(" WHEN ") + changed.join(QStringLiteral(" OR "));
    }
    const QString before = insert ? QStringLiteral("NULL")
        : remove                  ? wholeRow(t.info, QStringLiteral("old"))
                                  : changedColumns(t.info, QStringLiteral("old"));
    const QString after = remove ? QStringLiteral("NULL")
        : insert                 ? wholeRow(t.info, QStringLiteral("new"))
                                 : changedColumns(t.info, QStringLiteral("new"));
    // Every write is first an external one: the program, which holds the file's write lock
    // from the start of its transaction, names its own entries just before it commits
    // (history::BeforeCommit), so the trigger asks nothing and needs no function of the program.
    return QStringLiteral("CREATE TRIGGER tolvarin_history_%1_%2 AFTER %3 ON %4%5 BEGIN "
                          "INSERT INTO tolvarin_history (changed_at, kind, tbl, row_key, action, name, ctl, "
                          "before_row, after_row) VALUES (strftime('%Y-%m-%d %H:%M:%f', 'now'), 'external', "
                          "%6, %7.rowid, '%8', %9, %10, %11, %12); END")
        .arg(QString::number(number), action, action.toUpper(), storesql::quoteName(t.info.name), when,
             history::SqlLiteral(t.info.name), row, action, ref(t.nameColumn), ref(t.ctlColumn))
        .arg(before, after);
}

qint64 userVersion(const QSqlDatabase& db)
{
    return EngineOf(db).execute(db, QStringLiteral("PRAGMA user_version")).rows.value(0).value(0).toLongLong();
}

} // namespace

bool EnsureSqliteChangeHistory(const QString& connectionName)
{
    QSqlDatabase db = storesql::database(connectionName);
    const Engine& engine = EngineOf(db);
    if (userVersion(db) >= kSqliteVersion && KeepsHistory(db))
        return true;
    if (userVersion(db) < SqliteChangeFeed::kLogVersion && !EnsureChangeLog(connectionName))
        return false;
    Transaction transaction(connectionName);
    const qint64 version = userVersion(db);
    ForgetConnection(connectionName);
    if (version < kSqliteVersion || !KeepsHistory(db)) {
        if (version == 3 && KeepsHistory(db))
            engine.execute(db, QString::fromLatin1(kFromVersion3));
        for (const char* statement : kSqliteTables)
            engine.execute(db, QString::fromLatin1(statement));
        const QVector<history::HistoryTable> tables = history::HistoryTables(db);
        for (int i = 0; i < tables.size(); ++i) {
            for (const QString& action : {QStringLiteral("insert"), QStringLiteral("update"),
                                          QStringLiteral("delete")}) {
                engine.execute(db, QStringLiteral("DROP TRIGGER IF EXISTS tolvarin_history_%1_%2")
                                       .arg(QString::number(i), action));
                engine.execute(db, sqliteTrigger(tables.at(i), i, action));
            }
        }
        if (version < kSqliteVersion)
            engine.execute(db, QStringLiteral("PRAGMA user_version = %1").arg(kSqliteVersion));
    }
    transaction.commit();
    ForgetConnection(connectionName);
    return KeepsHistory(db);
}

