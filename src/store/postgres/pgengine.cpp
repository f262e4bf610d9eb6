// The PostgreSQL engine: each call handed to the connection's session; results read as the
// program holds values.
#include "pgengine.h"

#include "store/connection.h"
#include "pgchangefeed.h"
#include "pgcopyread_p.h"
#include "pgcopyside_p.h"
#include "pghistory_p.h"
#include "pgrows_p.h"
#include "pgsession_p.h"
#include "sqldialect.h"

#include "store/transaction.h"

const PgEngine& PgEngine::instance()
{
    static const PgEngine engine;
    return engine;
}

QString PgEngine::name() const
{
    return QStringLiteral("PostgreSQL");
}

namespace {

// Every row of r and the count of rows written; a null as execute reads it, or, with
// nullInvalid, as an invalid QVariant.
StatementResult resultOf(const PGresult* r, bool nullInvalid)
{
    StatementResult out;
    const int width = PQnfields(r);
    const int count = PQntuples(r);
    out.rows.reserve(count);
    for (int row = 0; row < count; ++row) {
        QVector<QVariant> values;
        values.reserve(width);
        for (int c = 0; c < width; ++c)
            values.append(nullInvalid && PQgetisnull(r, row, c) ? QVariant() : PgValue(r, row, c));
        out.rows.append(std::move(values));
    }
    out.rowsAffected = QByteArray(PQcmdTuples(const_cast<PGresult*>(r))).toInt();
    return out;
}

} // namespace

StatementResult PgEngine::execute(const QSqlDatabase& db, const QString& statement,
                                  const QVariantList& params) const
{
    return resultOf(PgSession::of(db).run(statement, params).get(), false);
}

void PgEngine::executeWithNext(const QSqlDatabase& db, const QString& statement, const QVariantList& params,
                               const std::function<void(const StatementResult&)>& done) const
{
    PgSession::of(db).runWithNext(statement, params, [done](const PGresult* r) { done(resultOf(r, false)); });
}

StatementResult PgEngine::executeNative(const QSqlDatabase& db, const QString& statement,
                                        const QVariantList& params) const
{
    return resultOf(PgSession::of(db).runServerStatement(statement.toUtf8(), params).get(), true);
}

void PgEngine::installChangeNotices(const QSqlDatabase& db) const
{
    InstallServerChangeNotices(db);
}

void PgEngine::readRows(const QSqlDatabase& db, const QString& statement,
                        const QVariantList& params, int hidden, const QString& shownStatement,
                        QStringList* fieldNames, QVector<Row>* rows) const
{
    const PgResult result = PgSession::of(db).run(statement, params, shownStatement);
    ReadPgRows(result.get(), hidden, fieldNames, rows);
}

void PgEngine::streamRows(const QSqlDatabase& db, const QString& statement, int hidden,
                          const std::function<void(const QStringList&)>& fields,
                          const std::function<void(const StreamedRow&)>& visit) const
{
    // A cursor lives in a transaction; a batch is a few hundred kilobytes of results.
    constexpr int kBatchRows = 4096;
    PgSession& session = PgSession::of(db);
    const QByteArray sql = session.serverStatement(statement);
    // A whole table in key order, read by a transaction of its own, may be read range by
    // range on several connections: they share the snapshot of a repeatable-read transaction,
    // whose first statement finds the keys' bounds.
    KeyOrderedSelect keyed;
    const bool byRanges = hidden == 1 && OpenTransactions(db.connectionName()) == 0
                          && ParseKeyOrderedSelect(statement, &keyed);
    Transaction transaction(db.connectionName());
    KeyRanges ranges;
    PgResult description;
    if (byRanges) {
        session.runWithNext(QStringLiteral("SET TRANSACTION ISOLATION LEVEL REPEATABLE READ, READ ONLY"), {},
                            [](const PGresult*) {});
        session.runWithNext(KeyRangesStatement(keyed), {},
                            [&](const PGresult* r) { ranges = KeyRangesOf(keyed, r); });
        // The select's columns, without a row, in the same trip.
        description = session.runServerStatement(sql + " LIMIT 0");
    }
    // Numbers in binary cost the server no formatting and the program no parsing.
    bool binary = description && PgStreamedRow::readsInBinary(description.get());
    if (!binary) {
        session.runServerStatement("DECLARE tolvarin_stream NO SCROLL CURSOR FOR " + sql);
        description = session.describeCursor("tolvarin_stream");
        binary = PgStreamedRow::readsInBinary(description.get());
    }
    if (binary) {
        // One COPY, not a FETCH a batch: the server sends row after row without waiting to
        // be asked (at 100,000 rows the batches' turns cost more than the rows' reading), and
        // the rows are visited as they arrive, never all held at once.
        CopyRows(session, sql, description.get(), hidden, byRanges ? &ranges : nullptr, fields, visit);
        transaction.commit();
        return;
    }
    const QByteArray fetch = "FETCH " + QByteArray::number(kBatchRows) + " FROM tolvarin_stream";
    // The next batch is asked for before this one is visited: the server reads and sends it
    // meanwhile. A visit that throws leaves none in flight for the rollback.
    struct InFlight {
        PgSession& session;
        bool sent = false;
        ~InFlight()
        {
            if (sent)
                session.dropSent();
        }
    } inFlight{session};
    session.send(fetch, binary);
    inFlight.sent = true;
    bool told = false;
    for (;;) {
        inFlight.sent = false;
        const PgResult batch = session.takeSent(fetch);
        const PGresult* r = batch.get();
        if (!told) {
            QStringList names;
            for (int c = hidden; c < PQnfields(r); ++c)
                names << QString::fromUtf8(PQfname(r, c));
            fields(names);
            told = true;
        }
        const int count = PQntuples(r);
        const bool more = count == kBatchRows;
        if (more) {
            session.send(fetch, binary);
            inFlight.sent = true;
        }
        PgStreamedRow row(r, hidden, binary);
        for (int i = 0; i < count; ++i) {
            row.setRow(i);
            visit(row);
        }
        if (!more)
            break;
    }
    session.runServerStatement("CLOSE tolvarin_stream");
    transaction.commit();
}

bool PgEngine::findTable(const QSqlDatabase& db, const QString& nameAsWritten,
                         TableInfo* table) const
{
    return PgSession::of(db).findTable(nameAsWritten, table);
}

QStringList PgEngine::schemaStatements(const QStringList& schema) const
{
    return ServerSchemaStatements(schema);
}

void PgEngine::prepareConnection(const QSqlDatabase& db) const
{
    PgSession& session = PgSession::of(db);
    session.run(QStringLiteral("SET extra_float_digits = 3"), {});
    session.run(QStringLiteral("SET standard_conforming_strings = on"), {});
    session.runServerStatement("SET lock_timeout = " + QByteArray::number(busyTimeoutMs()));
}

void PgEngine::lockMapKeys(const QSqlDatabase& db) const
{
    PgSession::of(db).runServerStatement("SELECT pg_advisory_xact_lock($1)", {kMapKeysLock});
}

std::unique_ptr<ChangeFeed> PgEngine::makeChangeFeed(const QString& connectionName) const
{
    return std::make_unique<PgChangeFeed>(connectionName);
}

bool PgEngine::ensureChangeHistory(const QString& connectionName) const
{
    return EnsureServerChangeHistory(connectionName);
}

const CopySide& PgEngine::copySide() const
{
    return PgCopySide::instance();
}
