// Adding the change history to a database: its table and the triggers on tblMap and the ten
// category tables, in an SQLite file (versioned with PRAGMA user_version) or on a server
// (one trigger function, versioned in its comment).
#include "changehistory.h"

#include "catalogue.h"
#include "engine.h"
#include "pgsession.h"
#include "pqapi.h"
#include "sqlitechangefeed.h"
#include "storeerror.h"
#include "storesql.h"
#include "transaction.h"

#include <QRegularExpression>
#include <QSqlDatabase>

namespace history {

namespace {

// A table the history follows: its spelling, the column that names the building and, for
// tblMap, its key column.
struct Followed {
    // Its columns decide what the SQLite triggers compare and store.
    TableInfo info;
    // Empty when the table has no such column; the SQLite trigger then stores NULL as the name.
    QString nameColumn;
    // Stays empty for the category tables, which makes the entry's ctl NULL in both databases.
    QString ctlColumn;
};

// Finds a column whatever its case and returns it as the table spells it. The server's function
// looks the name up as a JSON key, where case counts: "itemname" would not find "ItemName". Empty
// when there is no such column.
QString columnSpelling(const TableInfo& info, const QString& name)
{
    for (const TableColumn& c : info.columns) {
        if (c.name.compare(name, Qt::CaseInsensitive) == 0)
            return c.name;
    }
    return QString();
}

// Lists tblMap first and then the categories in catalogue order, leaving out tables the database
// does not have. ensureSqlite numbers its triggers by position in this list, so the order is part
// of their names: with tblMap present, the first category found is number 1.
QVector<Followed> followedTables(const QSqlDatabase& db)
{
    const Engine& engine = EngineOf(db);
    QVector<Followed> tables;
    Followed map;
    if (engine.findTable(db, QStringLiteral("tblMap"), &map.info)) {
        map.nameColumn = columnSpelling(map.info, QStringLiteral("ItemName"));
        map.ctlColumn = columnSpelling(map.info, QStringLiteral("CtlName"));
        tables << map;
    }
    for (const Category& category : Catalogue()) {
        Followed t;
        if (!engine.findTable(db, category.displayName, &t.info))
            continue;
        t.nameColumn = columnSpelling(t.info, category.nameColumn);
        tables << t;
    }
    return tables;
}

// Makes an SQL string constant by doubling the quotes inside: O'Hare becomes 'O''Hare'. Needed
// because neither the text of a trigger nor its arguments can take bound parameters.
QString literal(const QString& text)
{
    // replace() changes the string it works on, hence the copy.
    QString t = text;
    return QLatin1Char('\'') + t.replace(QLatin1Char('\''), QLatin1String("''")) + QLatin1Char('\'');
}

// ---- SQLite ----

const char* const kSqliteTables[] = {
    "CREATE TABLE IF NOT EXISTS tolvarin_history ("
    "entry_id INTEGER PRIMARY KEY, changed_at TEXT NOT NULL, change_id INTEGER, desk TEXT, login TEXT, "
    "kind TEXT NOT NULL, undoes INTEGER, note TEXT, tbl TEXT, row_key INTEGER, action TEXT NOT NULL, "
    "name TEXT, ctl TEXT, before_row TEXT, after_row TEXT)",
    "CREATE INDEX IF NOT EXISTS tolvarin_history_row ON tolvarin_history (tbl, row_key)",
    "CREATE INDEX IF NOT EXISTS tolvarin_history_change ON tolvarin_history (change_id)",
    "CREATE INDEX IF NOT EXISTS tolvarin_history_desk ON tolvarin_history (desk, login, change_id)",
    // One row while a copy of the program writes, inside its transaction only: whatever the
    // triggers see there is that copy's. AUTOINCREMENT, so a change's number never repeats.
    "CREATE TABLE IF NOT EXISTS tolvarin_histctx ("
    "id INTEGER PRIMARY KEY AUTOINCREMENT, desk TEXT, login TEXT, kind TEXT, note TEXT, undoes INTEGER)",
};

// A column's value as JSON holds it (a blob, which it cannot, as hexadecimal text).
QString jsonValue(const QString& row, const QString& column)
{
    const QString ref = row + QLatin1Char('.') + storesql::quoteName(column);
    // The single argument fills all three places marked %1.
    return QStringLiteral("CASE WHEN typeof(%1) = 'blob' THEN hex(%1) ELSE %1 END").arg(ref);
}

// Builds the SQL expression for a JSON object with every column of the row, each name as a
// constant followed by its value. Used for inserts and deletes, where there is no other side to
// compare with.
QString wholeRow(const TableInfo& info, const QString& row)
{
    QStringList parts;
    for (const TableColumn& c : info.columns)
        parts << literal(c.name) << jsonValue(row, c.name);
    return QStringLiteral("json_object(") + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
}

// The changed columns of an update, as they were (row "old") or are (row "new").
QString changedColumns(const TableInfo& info, const QString& row)
{
    QStringList arms;
    // Each column becomes a SELECT that yields a row only when the column changed. IS NOT treats
    // NULL as a value, so NULL to 'x' counts and NULL to NULL does not. The test is the same
    // whichever row is asked for, so before and after hold the same keys: changing A from 1 to 2
    // gives {"A":1} and {"A":2}.
    for (const TableColumn& c : info.columns) {
        const QString q = storesql::quoteName(c.name);
        arms << QStringLiteral("SELECT %1 AS k, %2 AS v WHERE old.%3 IS NOT new.%3")
                    .arg(literal(c.name), jsonValue(row, c.name), q);
    }
    return QStringLiteral("(SELECT json_group_object(k, v) FROM (")
        + arms.join(QStringLiteral(" UNION ALL ")) + QStringLiteral("))");
}

// Builds the statement for one trigger on one table. The action is the lower-case word, which goes
// into the trigger's name and the entry; its upper-case form is the SQL keyword.
QString sqliteTrigger(const Followed& t, int number, const QString& action)
{
    const bool insert = action == QLatin1String("insert");
    const bool remove = action == QLatin1String("delete");
    // A deleted row exists only as old. For an update the name and key are therefore the new ones.
    const QString row = remove ? QStringLiteral("old") : QStringLiteral("new");
    const auto ref = [&](const QString& column) {
        return column.isEmpty() ? QStringLiteral("NULL") : row + QLatin1Char('.') + storesql::quoteName(column);
    };
    QString when;
    // Only an update gets a condition: one that stores the same values again then leaves no entry.
    // It compares with the same NULL-aware test as changedColumns, so an entry that is written has
    // at least one key.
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
    // The LEFT JOIN from a one-row SELECT gives a row even when tolvarin_histctx is empty; its
    // columns are then NULL and coalesce turns the kind into 'external'. The first arg call fills
    // %1 to %10 and the second the two left over, %11 and %12. The % signs of strftime stay, as no
    // digit follows them. The time is UTC to the millisecond, in the form the server's function
    // writes.
    return QStringLiteral("CREATE TRIGGER tolvarin_history_%1_%2 AFTER %3 ON %4%5 BEGIN "
                          "INSERT INTO tolvarin_history (changed_at, change_id, desk, login, kind, undoes, "
                          "note, tbl, row_key, action, name, ctl, before_row, after_row) "
                          "SELECT strftime('%Y-%m-%d %H:%M:%f', 'now'), c.id, c.desk, c.login, "
                          "coalesce(c.kind, 'external'), c.undoes, c.note, %6, %7.rowid, '%8', %9, %10, "
                          "%11, %12 FROM (SELECT 1) AS one LEFT JOIN tolvarin_histctx AS c; END")
        .arg(QString::number(number), action, action.toUpper(), storesql::quoteName(t.info.name), when,
             literal(t.info.name), row, action, ref(t.nameColumn), ref(t.ctlColumn))
        .arg(before, after);
}

qint64 userVersion(const QSqlDatabase& db)
{
    // Should no row come back, the value(0) calls yield defaults and the version counts as 0,
    // which means not installed.
    return EngineOf(db).execute(db, QStringLiteral("PRAGMA user_version")).rows.value(0).value(0).toLongLong();
}

// Looks first without a transaction, so a database that is already set up is not written to, and
// looks again inside one before changing anything. False means the history is not kept.
bool ensureSqlite(const QString& connectionName)
{
    QSqlDatabase db = storesql::database(connectionName);
    const Engine& engine = EngineOf(db);
    if (userVersion(db) >= kSqliteVersion && KeepsHistory(db))
        return true;
    // The change log and the history share the one user_version number, so the log has to be in
    // place before the history raises it. Without the log nothing is installed.
    if (userVersion(db) < SqliteChangeFeed::kLogVersion && !EnsureChangeLog(connectionName))
        return false;
    Transaction transaction(connectionName);
    // Read again because another copy of the program may have finished the installation since the
    // first look.
    const qint64 version = userVersion(db);
    ForgetConnection(connectionName);
    // A current number alone is not enough: if KeepsHistory says no, tables and triggers are made
    // again.
    if (version < kSqliteVersion || !KeepsHistory(db)) {
        for (const char* statement : kSqliteTables)
            engine.execute(db, QString::fromLatin1(statement));
        const QVector<Followed> tables = followedTables(db);
        for (int i = 0; i < tables.size(); ++i) {
            for (const QString& action : {QStringLiteral("insert"), QStringLiteral("update"),
                                          QStringLiteral("delete")}) {
                // CREATE TRIGGER fails on a name already in use, and a trigger lists its columns
                // by name, so it is replaced rather than kept.
                engine.execute(db, QStringLiteral("DROP TRIGGER IF EXISTS tolvarin_history_%1_%2")
                                       .arg(QString::number(i), action));
                engine.execute(db, sqliteTrigger(tables.at(i), i, action));
            }
        }
        // The number is only ever raised: when a repair meets a file with a higher one, it stays.
        // It is written in the same transaction as the triggers, so a rollback takes back both.
        if (version < kSqliteVersion)
            engine.execute(db, QStringLiteral("PRAGMA user_version = %1").arg(kSqliteVersion));
    }
    transaction.commit();
    ForgetConnection(connectionName);
    return KeepsHistory(db);
}

// ---- PostgreSQL ----

const QByteArray kFunction = "tolvarin_history_record";
// Serialises the making of the history between copies that start at once.
constexpr qint64 kHistoryLock = 0x746f6c76'68697374; // "tolv" "hist"

// Reads the version out of the comment on the trigger function in the current schema. A missing
// function, one without a comment, or a comment without a number all give 0, so installation
// follows. A comment ending in "version 3" gives 3.
int serverVersion(PgSession& session)
{
    const PgResult result = session.runServerStatement(
        "SELECT obj_description(p.oid, 'pg_proc') FROM pg_catalog.pg_proc p WHERE p.proname = $1 "
        "AND p.pronamespace = (SELECT oid FROM pg_catalog.pg_namespace WHERE nspname = current_schema())",
        {QString::fromLatin1(kFunction)});
    if (PQntuples(result.get()) != 1)
        return 0;
    // Depends on the wording that installServer writes in its COMMENT statement; change the two
    // together.
    static const QRegularExpression version(QStringLiteral("\\bversion (\\d+)"));
    const QRegularExpressionMatch m = version.match(QString::fromUtf8(PQgetvalue(result.get(), 0, 0)));
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

// Each written row becomes one entry; an update that changes nothing none. What the program
// marked (its settings for the transaction) says who wrote it; anything else is external,
// named by the client's address and the server role.
const char* const kServerFunction =
    "CREATE OR REPLACE FUNCTION tolvarin_history_record() RETURNS trigger LANGUAGE plpgsql AS $tolvarin$\n"
    "DECLARE\n"
    "    o jsonb; n jsonb; b jsonb; a jsonb; r jsonb; ch bigint;\n"
    "BEGIN\n"
    "    IF TG_OP <> 'INSERT' THEN o := to_jsonb(OLD); END IF;\n"
    "    IF TG_OP <> 'DELETE' THEN n := to_jsonb(NEW); END IF;\n"
    "    IF TG_OP = 'UPDATE' THEN\n"
    "        SELECT jsonb_object_agg(e.key, e.value), jsonb_object_agg(e.key, n -> e.key) INTO b, a\n"
    "        FROM jsonb_each(o) e WHERE e.value IS DISTINCT FROM n -> e.key;\n"
    "        IF b IS NULL THEN RETURN NULL; END IF;\n"
    "    ELSE\n"
    "        b := o; a := n;\n"
    "    END IF;\n"
    "    r := coalesce(n, o);\n"
    "    ch := nullif(current_setting('tolvarin.change', true), '')::bigint;\n"
    "    INSERT INTO tolvarin_history (changed_at, change_id, desk, login, kind, undoes, note, tbl,\n"
    "        row_key, action, name, ctl, before_row, after_row)\n"
    "    VALUES (to_char(clock_timestamp() AT TIME ZONE 'UTC', 'YYYY-MM-DD HH24:MI:SS.MS'), ch,\n"
    "        CASE WHEN ch IS NULL THEN host(inet_client_addr()) ELSE current_setting('tolvarin.desk', true) END,\n"
    "        CASE WHEN ch IS NULL THEN session_user::text ELSE current_setting('tolvarin.login', true) END,\n"
    "        CASE WHEN ch IS NULL THEN 'external' ELSE current_setting('tolvarin.kind', true) END,\n"
    "        CASE WHEN ch IS NULL THEN NULL ELSE nullif(current_setting('tolvarin.undoes', true), '')::bigint END,\n"
    "        CASE WHEN ch IS NULL THEN NULL ELSE nullif(current_setting('tolvarin.note', true), '') END,\n"
    "        TG_TABLE_NAME, (r ->> TG_ARGV[0])::bigint, lower(TG_OP), r ->> TG_ARGV[1],\n"
    "        CASE WHEN TG_ARGV[2] <> '' THEN r ->> TG_ARGV[2] END, b::text, a::text);\n"
    "    RETURN NULL;\n"
    "END\n"
    "$tolvarin$";

// Must run inside the caller's transaction: SET LOCAL has no effect outside one, and a failure
// halfway must leave neither triggers nor version behind. Each step can be repeated over an
// earlier installation.
void installServer(PgSession& session, const QSqlDatabase& db)
{
    // Silences the notices that IF NOT EXISTS and IF EXISTS raise for things already there or
    // absent, until the transaction ends.
    session.runServerStatement("SET LOCAL client_min_messages = warning");
    session.runServerStatement("CREATE SEQUENCE IF NOT EXISTS tolvarin_change_seq");
    // The same columns as in the SQLite table. The rows are text here too; the function casts its
    // jsonb when storing.
    session.runServerStatement(
        "CREATE TABLE IF NOT EXISTS tolvarin_history (entry_id bigint GENERATED BY DEFAULT AS IDENTITY "
        "PRIMARY KEY, changed_at text NOT NULL, change_id bigint, desk text, login text, kind text NOT NULL, "
        "undoes bigint, note text, tbl text, row_key bigint, action text NOT NULL, name text, ctl text, "
        "before_row text, after_row text)");
    session.runServerStatement("CREATE INDEX IF NOT EXISTS tolvarin_history_row ON tolvarin_history (tbl, row_key)");
    session.runServerStatement("CREATE INDEX IF NOT EXISTS tolvarin_history_change ON tolvarin_history (change_id)");
    session.runServerStatement(
        "CREATE INDEX IF NOT EXISTS tolvarin_history_desk ON tolvarin_history (desk, login, change_id)");
    // Comes before the triggers, which can only be made for a function that exists.
    session.runServerStatement(kServerFunction);
    for (const Followed& t : followedTables(db)) {
        const QByteArray table = storesql::quoteName(t.info.name).toUtf8();
        // The function looks the key up as a JSON key, so it needs the bare name without SQL
        // quotes.
        const QString key = storesql::unquoteName(t.info.key);
        // On PostgreSQL a trigger's name belongs to its table, so one name serves all of them and
        // no numbering is needed as on SQLite.
        session.runServerStatement("DROP TRIGGER IF EXISTS tolvarin_history ON " + table);
        // The arguments arrive in the function as TG_ARGV[0] to [2], so their order is fixed: key,
        // name, ctl. For a category the third is '', which the function turns into NULL.
        session.runServerStatement("CREATE TRIGGER tolvarin_history AFTER INSERT OR UPDATE OR DELETE ON " + table
                                   + " FOR EACH ROW EXECUTE FUNCTION " + kFunction + "("
                                   + literal(key).toUtf8() + ", " + literal(t.nameColumn).toUtf8() + ", "
                                   + literal(t.ctlColumn).toUtf8() + ")");
    }
    // This is the mark serverVersion looks for. The number is joined into the text because COMMENT
    // takes no parameters.
    session.runServerStatement("COMMENT ON FUNCTION " + kFunction + "() IS 'Tolvarin: writes every change "
                               "to tblMap and the category tables into tolvarin_history. version "
                               + QByteArray::number(kServerVersion) + "'");
}

// Works like ensureSqlite, a look first and a second one under a lock, but an installation the
// server refuses gives false instead of an exception, so the caller can go on without the history.
bool ensureServer(const QString& connectionName)
{
    QSqlDatabase db = storesql::database(connectionName);
    PgSession& session = PgSession::of(db);
    if (serverVersion(session) >= kServerVersion && KeepsHistory(db))
        return true;
    try {
        Transaction transaction(connectionName);
        // Held until the transaction ends. A second copy starting at the same time waits here,
        // then finds the history made at the check below and only commits.
        session.runServerStatement("SELECT pg_advisory_xact_lock($1)", {kHistoryLock});
        ForgetConnection(connectionName);
        if (serverVersion(session) < kServerVersion || !KeepsHistory(db))
            installServer(session, db);
        transaction.commit();
    } catch (const StoreError&) {
        // Making triggers takes the tables' owner: a desk whose user is not keeps the history
        // once the owner's copy made it.
        ForgetConnection(connectionName);
        // A lost connection is passed on, since it says nothing about whether this user may make
        // triggers.
        if (session.broken())
            throw;
        return false;
    }
    ForgetConnection(connectionName);
    return KeepsHistory(db);
}

} // namespace

// Picks the way by the connection's driver: QPSQL goes to the server, any other driver is treated
// as SQLite. Returns whether the history is kept afterwards.
bool EnsureChangeHistory(const QString& connectionName)
{
    const QSqlDatabase db = storesql::database(connectionName);
    if (db.driverName() == QLatin1String("QPSQL"))
        return ensureServer(connectionName);
    return ensureSqlite(connectionName);
}

} // namespace history
