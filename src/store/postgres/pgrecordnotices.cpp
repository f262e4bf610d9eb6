// Making the category tables' notifications: one function, told the key column of its table
// by its trigger's argument, and a trigger per table; versioned in the function's comment.
#include "pgrecordnotices.h"

#include "pgsession_p.h"
#include "store/catalogue.h"
#include "store/storeerror.h"
#include "store/storesql.h"
#include "store/transaction.h"

#include <QRegularExpression>

#include "pqapi_p.h"

namespace {

const QByteArray kFunction = "tolvarin_records_notify";
// Serialises the making between copies that start at once.
constexpr qint64 kRecordNoticesLock = 0x746f6c76'72656373; // "tolv" "recs"

QByteArray quoted(const QString& name)
{
    return storesql::quoteName(name).toUtf8();
}

// The category tables the database holds, with their key columns as it spells them.
QList<TableInfo> categoryTables(PgSession& session)
{
    QList<TableInfo> tables;
    for (const Category& category : Catalogue()) {
        TableInfo table;
        if (session.findTable(category.displayName, &table))
            tables << table;
    }
    return tables;
}

int installedVersion(PgSession& session, qsizetype tables)
{
    const PgResult result = session.runServerStatement(
        "SELECT obj_description(p.oid, 'pg_proc'), (SELECT count(*) FROM pg_catalog.pg_trigger t "
        "WHERE t.tgfoid = p.oid AND t.tgname = $1) FROM pg_catalog.pg_proc p WHERE p.proname = $1 "
        "AND p.pronamespace = (SELECT oid FROM pg_catalog.pg_namespace WHERE nspname = current_schema())",
        {QString::fromLatin1(kFunction)});
    const PGresult* r = result.get();
    if (PQntuples(r) != 1 || QByteArray(PQgetvalue(r, 0, 1)).toLongLong() != tables)
        return 0;
    return VersionInComment(PQgetvalue(r, 0, 0));
}

void install(PgSession& session, const QList<TableInfo>& tables)
{
    const QByteArray channel = "'" + kRecordsChannel.toUtf8() + "'";
    session.runServerStatement("SET LOCAL client_min_messages = warning");
    // The key is read by name from the row as JSON: one function serves every table.
    session.runServerStatement(
        "CREATE OR REPLACE FUNCTION " + kFunction + "() RETURNS trigger LANGUAGE plpgsql AS $tolvarin$\n"
        "BEGIN\n"
        "    IF TG_OP IN ('UPDATE', 'DELETE') THEN\n"
        "        PERFORM pg_notify(" + channel + ", TG_TABLE_NAME || E'\\t' || (to_jsonb(OLD) ->> TG_ARGV[0]));\n"
        "    END IF;\n"
        "    IF TG_OP = 'INSERT' OR (TG_OP = 'UPDATE' AND (to_jsonb(NEW) ->> TG_ARGV[0]) IS DISTINCT FROM "
        "(to_jsonb(OLD) ->> TG_ARGV[0])) THEN\n"
        "        PERFORM pg_notify(" + channel + ", TG_TABLE_NAME || E'\\t' || (to_jsonb(NEW) ->> TG_ARGV[0]));\n"
        "    END IF;\n"
        "    RETURN NULL;\n"
        "END\n"
        "$tolvarin$");
    for (const TableInfo& table : tables) {
        const QByteArray name = quoted(table.name);
        const QString keyColumn = storesql::unquoteName(table.key);
        QByteArray literal = keyColumn.toUtf8();
        literal.replace('\'', "''");
        session.runServerStatement("DROP TRIGGER IF EXISTS " + kFunction + " ON " + name);
        session.runServerStatement("CREATE TRIGGER " + kFunction + " AFTER INSERT OR UPDATE OR DELETE ON " + name
                                   + " FOR EACH ROW EXECUTE FUNCTION " + kFunction + "('" + literal + "')");
    }
    session.runServerStatement("COMMENT ON FUNCTION " + kFunction + "() IS 'Tolvarin: tells the copies of the "
                               "program that listen on " + kRecordsChannel.toUtf8()
                               + " which category records were written. version "
                               + QByteArray::number(kRecordNoticesVersion) + "'");
}

} // namespace

bool EnsureServerRecordNotices(const QString& connectionName)
{
    PgSession& session = PgSession::of(storesql::database(connectionName));
    const QList<TableInfo> tables = categoryTables(session);
    return MakeServerTriggersOnce(
        connectionName, kRecordNoticesLock,
        [&] { return installedVersion(session, tables.size()) >= kRecordNoticesVersion; },
        [&] { install(session, tables); });
}

bool MakeServerTriggersOnce(const QString& connectionName, qint64 lock, const std::function<bool()>& present,
                            const std::function<void()>& make)
{
    if (present())
        return true;
    PgSession& session = PgSession::of(storesql::database(connectionName));
    try {
        // Two copies starting at once: the second finds the first one's triggers once it
        // has the lock.
        Transaction transaction(connectionName);
        session.runServerStatement("SELECT pg_advisory_xact_lock($1)", {lock});
        if (!present())
            make();
        transaction.commit();
    } catch (const StoreError&) {
        // Making triggers takes the table's owner: a desk whose user is not is followed
        // once the owner's tolvarin-newdb, or the owner's own copy of the program, made them.
        if (session.broken())
            throw;
        return false;
    }
    return true;
}

int VersionInComment(const char* comment)
{
    static const QRegularExpression version(QStringLiteral("\\bversion (\\d+)"));
    const QRegularExpressionMatch m = version.match(QString::fromUtf8(comment));
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

bool ParseRecordNotice(const QString& payload, QString* table, qint64* key)
{
    const qsizetype tab = payload.indexOf(QLatin1Char('\t'));
    if (tab <= 0)
        return false;
    bool ok = false;
    *key = payload.mid(tab + 1).toLongLong(&ok);
    *table = payload.left(tab);
    return ok;
}
