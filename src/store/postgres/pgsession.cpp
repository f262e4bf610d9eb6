// A server connection's session: statements run through libpq on the handle Qt's driver opened,
// parameters sent apart from the text, the catalogue read once and kept until the schema
// changes.
#include "pgsession_p.h"

#include "store/failuretext.h"

#include "pgrows_p.h"
#include "store/storeerror.h"
#include "store/storesql.h"

#include <QRegularExpression>
#include <QSqlDriver>
#include <QVector>
#include <cmath>
#include <utility>
#include <vector>

namespace {

constexpr Oid kTextOid = 25;
// Past this many prepared statements on one connection they are all dropped and prepared
// anew as they come back: a bound on the server's memory, never reached by the program's own
// statements, which put user text in parameters.
constexpr int kMostPrepared = 500;

PGconn* handleOf(const QSqlDatabase& db)
{
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    // Qt names the type after the struct behind libpq's typedef.
    if (!handle.isValid()
        || (qstrcmp(handle.typeName(), "pg_conn*") != 0 && qstrcmp(handle.typeName(), "PGconn*") != 0))
        return nullptr;
    return *static_cast<PGconn* const*>(handle.constData());
}

// A value as the server reads it in text form: numbers in full precision, bytes in binary.
struct Parameters {
    QVector<QByteArray> data;
    QVector<const char*> values;
    QVector<int> lengths;
    QVector<int> formats;
    QVector<bool> nulls;

    explicit Parameters(const QVariantList& params)
    {
        data.reserve(params.size());
        for (const QVariant& raw : params) {
            const QVariant value = storesql::bindable(raw);
            int format = 0;
            bool null = false;
            QByteArray bytes;
            switch (value.typeId()) {
            case QMetaType::UnknownType:
                null = true;
                break;
            case QMetaType::Double: {
                const double d = value.toDouble();
                if (std::isnan(d))
                    bytes = "NaN";
                else if (std::isinf(d))
                    bytes = d > 0 ? "Infinity" : "-Infinity";
                else
                    bytes = QByteArray::number(d, 'g', QLocale::FloatingPointShortest);
                break;
            }
            case QMetaType::LongLong:
            case QMetaType::Int:
                bytes = QByteArray::number(value.toLongLong());
                break;
            case QMetaType::QByteArray:
                bytes = value.toByteArray();
                format = 1;
                break;
            default:
                bytes = value.toString().toUtf8();
                break;
            }
            data.append(bytes);
            nulls.append(null);
            lengths.append(int(bytes.size()));
            formats.append(format);
        }
        // The pointers are taken once the texts stop moving.
        for (qsizetype i = 0; i < data.size(); ++i)
            values.append(nulls.at(i) ? nullptr : data.at(i).constData());
    }
};

bool succeeded(const PGresult* result)
{
    const ExecStatusType status = PQresultStatus(result);
    return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
}

QByteArray stateOf(const PGresult* result)
{
    const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    return state ? QByteArray(state) : QByteArray();
}

} // namespace

PgSession::PgSession(QObject* driver)
    : QObject(driver)
{
    setObjectName(QStringLiteral("tolvarin-pg-session"));
}

PgSession& PgSession::of(const QSqlDatabase& db)
{
    PGconn* connection = handleOf(db);
    if (!connection)
        throw StoreError(QStringLiteral("数据库连接“%1”不是可用的服务器连接。").arg(db.connectionName()));
    PgSession* session = existing(db);
    if (!session)
        session = new PgSession(db.driver());
    session->attach(connection);
    return *session;
}

PgSession* PgSession::existing(const QSqlDatabase& db)
{
    if (!db.driver())
        return nullptr;
    return db.driver()->findChild<PgSession*>(QStringLiteral("tolvarin-pg-session"),
                                              Qt::FindDirectChildrenOnly);
}

void PgSession::attach(PGconn* connection)
{
    if (connection == mConnection)
        return;
    // The driver opened a new connection (closed and opened again): nothing prepared or read
    // on the old one holds.
    mConnection = connection;
    mPrepared.clear();
    mNotices.clear();
    mOpeningSavepoint.clear();
    mBeginPending = false;
    mWithNext.clear();
    forgetSchema();
}

void PgSession::forgetSchema()
{
    mNamesRead = false;
    mNames = NameCatalog();
    mServerSql.clear();
    mTables.clear();
}

const NameCatalog& PgSession::names()
{
    if (mNamesRead)
        return mNames;
    const PgResult result = runServerSql(
        "SELECT c.relname, a.attname FROM pg_catalog.pg_class c "
        "LEFT JOIN pg_catalog.pg_attribute a ON a.attrelid = c.oid AND a.attnum > 0 "
        "AND NOT a.attisdropped "
        "WHERE c.relnamespace = (SELECT oid FROM pg_catalog.pg_namespace "
        "WHERE nspname = current_schema()) AND c.relkind IN ('r', 'p', 'v', 'm')",
        {}, QString());
    for (int r = 0; r < PQntuples(result.get()); ++r) {
        mNames.add(QString::fromUtf8(PQgetvalue(result.get(), r, 0)));
        if (!PQgetisnull(result.get(), r, 1))
            mNames.add(QString::fromUtf8(PQgetvalue(result.get(), r, 1)));
    }
    mNamesRead = true;
    return mNames;
}

const PgSession::ServerSql& PgSession::serverSql(const QString& statement)
{
    auto known = mServerSql.constFind(statement);
    if (known != mServerSql.cend())
        return *known;
    static const QRegularExpression savepoint(QStringLiteral(R"(^\s*SAVEPOINT\s+(\w+)\s*$)"),
                                              QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression release(
        QStringLiteral(R"(^\s*RELEASE\s+(?:SAVEPOINT\s+)?(\w+)\s*$)"),
        QRegularExpression::CaseInsensitiveOption);
    // Statements with literals in their text (a record form's condition) come and go: the
    // translations are a cache, not a record.
    if (mServerSql.size() >= 1000)
        mServerSql.clear();
    ServerSql made;
    made.sql = ServerStatement(statement, names()).toUtf8();
    made.changesSchema = ChangesSchema(statement);
    const QRegularExpressionMatch opens = savepoint.match(statement);
    if (opens.hasMatch())
        made.savepoint = opens.captured(1).toCaseFolded();
    const QRegularExpressionMatch releases = release.match(statement);
    if (releases.hasMatch())
        made.released = releases.captured(1).toCaseFolded();
    return *mServerSql.insert(statement, made);
}

PgResult PgSession::run(const QString& statement, const QVariantList& params,
                        const QString& shownStatement)
{
    const ServerSql server = serverSql(statement); // a copy: a schema change clears the map
    if (!mOpeningSavepoint.isEmpty() && !inTransaction())
        mOpeningSavepoint.clear(); // that transaction ended otherwise (ROLLBACK, COMMIT)
    if (!server.savepoint.isEmpty() && !inTransaction()) {
        runServerSql("BEGIN", {}, statement);
        mOpeningSavepoint = server.savepoint;
    }
    if (!server.released.isEmpty() && server.released == mOpeningSavepoint) {
        runServerSql(server.sql, {}, statement);
        mOpeningSavepoint.clear();
        return runServerSql("COMMIT", {}, statement);
    }

    PgResult result =
        runServerSql(server.sql, params, shownStatement.isEmpty() ? statement : shownStatement);
    if (server.changesSchema)
        forgetSchema();
    return result;
}

PgResult PgSession::runServerSql(const QByteArray& sql, const QVariantList& params,
                                 const QString& shown)
{
    const QString named = shown.isEmpty() ? QString::fromUtf8(sql) : shown;
    const Parameters p(params);
    const int n = int(params.size());
    // Whatever the server sent along with the result is kept, however the statement ends.
    struct Gather {
        PgSession* session;
        ~Gather() { session->gatherNotices(); }
    } gather{this};
    if (n == 0 && sql == "BEGIN" && !inTransaction()) {
        mBeginPending = true;
        mWithNext.clear();
        return PgResult(PQmakeEmptyPGresult(mConnection, PGRES_COMMAND_OK));
    }
    if (mBeginPending || !mWithNext.isEmpty()) {
        if (n == 0 && (sql == "COMMIT" || sql == "ROLLBACK")) {
            mWithNext.clear(); // they set up statements that never came
            if (mBeginPending) {
                mBeginPending = false; // nothing was done in it
                return PgResult(PQmakeEmptyPGresult(mConnection, PGRES_COMMAND_OK));
            }
        } else {
            const auto prepared = mPrepared.constFind(sql);
            if (n == 0 || prepared != mPrepared.cend())
                return runPipelined(&sql, n == 0 ? QByteArray() : *prepared, params, named);
            // A statement to be prepared first: what waits goes alone, so that a statement the
            // server cannot prepare as it is can be prepared again outside an aborted transaction.
            runPipelined(nullptr, QByteArray(), {}, named);
        }
    }
    if (n == 0) {
        // The end of a transaction in the simple protocol, which the server takes in one step;
        // every other statement in the extended one, which never runs more than one statement.
        const bool ending = sql == "COMMIT" || sql == "ROLLBACK";
        PgResult result(ending ? PQexec(mConnection, sql.constData())
                               : PQexecParams(mConnection, sql.constData(), 0, nullptr, nullptr,
                                              nullptr, nullptr, 0));
        if (!succeeded(result.get()))
            fail(result.get(), named);
        return result;
    }

    const QByteArray name = prepare(sql, n, named);
    PgResult result(PQexecPrepared(mConnection, name.constData(), n, p.values.constData(),
                                   p.lengths.constData(), p.formats.constData(), 0));
    if (!succeeded(result.get())) {
        const QByteArray state = stateOf(result.get());
        // The statement no longer fits the tables (changed by another connection) or is gone:
        // prepared anew next time.
        if (state == "0A000" || state == "26000")
            mPrepared.remove(sql);
        fail(result.get(), named);
    }
    return result;
}

// The name sql is prepared under on the connection, prepared now if it is not yet.
const QByteArray& PgSession::prepare(const QByteArray& sql, int count, const QString& shown)
{
    auto prepared = mPrepared.constFind(sql);
    if (prepared != mPrepared.cend())
        return *prepared;
    // Not while statements prepared before wait to be run with the next one.
    if (mPrepared.size() >= kMostPrepared && mWithNext.isEmpty()
        && PQtransactionStatus(mConnection) == PQTRANS_IDLE) {
        PgResult dropped(PQexec(mConnection, "DEALLOCATE ALL"));
        if (succeeded(dropped.get()))
            mPrepared.clear();
    }
    const QByteArray name = "tolvarin_" + QByteArray::number(++mPreparedCount);
    PgResult made(PQprepare(mConnection, name.constData(), sql.constData(), 0, nullptr));
    if (!succeeded(made.get()) && stateOf(made.get()) == "42P18") {
        // A marker whose type the statement does not tell (SELECT ?, say): taken as text,
        // as SQLite would compare it.
        const QVector<Oid> types(count, kTextOid);
        made.reset(PQprepare(mConnection, name.constData(), sql.constData(), count, types.constData()));
    }
    if (!succeeded(made.get()))
        fail(made.get(), shown);
    return *mPrepared.insert(sql, name);
}

void PgSession::runWithNext(const QString& statement, const QVariantList& params,
                            std::function<void(const PGresult*)> done)
{
    const QByteArray sql = serverSql(statement).sql;
    if (!inTransaction()) {
        const PgResult result = runServerSql(sql, params, statement);
        done(result.get());
        return;
    }
    WithNext next;
    next.prepared = prepare(sql, int(params.size()), statement);
    next.params = params;
    next.shown = statement;
    next.done = std::move(done);
    mWithNext.append(std::move(next));
}

PgResult PgSession::runPipelined(const QByteArray* sql, const QByteArray& prepared,
                                 const QVariantList& params, const QString& shown)
{
    const bool begin = mBeginPending;
    mBeginPending = false;
    const QVector<WithNext> before = std::exchange(mWithNext, {});
    const Parameters p(params);
    const int n = int(params.size());
    const auto sendBefore = [&](int i) {
        const Parameters q(before.at(i).params);
        return PQsendQueryPrepared(mConnection, before.at(i).prepared.constData(), int(q.values.size()),
                                   q.values.constData(), q.lengths.constData(), q.formats.constData(), 0);
    };
    // In one pipeline: BEGIN, what was to go with this statement, the statement, one sync;
    // then their results. Without pipelines, one after the other.
    const bool piped = PQenterPipelineMode(mConnection);
    bool sent = true;
    std::vector<PgResult> results;
    const auto take = [&] {
        results.emplace_back(PQgetResult(mConnection));
        // Each query's result is followed by a null.
        while (PGresult* more = PQgetResult(mConnection))
            PQclear(more);
    };
    if (begin)
        sent = PQsendQueryParams(mConnection, "BEGIN", 0, nullptr, nullptr, nullptr, nullptr, 0) != 0;
    if (!piped && sent && begin)
        take();
    for (int i = 0; sent && i < before.size(); ++i) {
        sent = sendBefore(i) != 0;
        if (!piped && sent)
            take();
    }
    if (sent && sql) {
        sent = (n == 0 ? PQsendQueryParams(mConnection, sql->constData(), 0, nullptr, nullptr, nullptr, nullptr, 0)
                       : PQsendQueryPrepared(mConnection, prepared.constData(), n, p.values.constData(),
                                             p.lengths.constData(), p.formats.constData(), 0))
            != 0;
        if (!piped && sent)
            take();
    }
    if (piped) {
        sent = sent && PQpipelineSync(mConnection);
        if (sent) {
            for (int i = 0, count = int(begin) + int(before.size()) + (sql ? 1 : 0); i < count; ++i)
                take();
            // The sync ends the pipeline.
            while (PGresult* sync = PQgetResult(mConnection)) {
                const bool end = PQresultStatus(sync) == PGRES_PIPELINE_SYNC;
                PQclear(sync);
                if (end)
                    break;
            }
        }
        PQexitPipelineMode(mConnection);
    }
    if (!sent)
        fail(nullptr, shown);
    std::size_t at = 0;
    if (begin && !succeeded(results.at(at++).get()))
        fail(results.at(at - 1).get(), shown);
    for (const WithNext& next : before) {
        const PGresult* r = results.at(at++).get();
        if (!succeeded(r))
            fail(r, next.shown);
        next.done(r);
    }
    if (!sql)
        return PgResult();
    PgResult result = std::move(results.at(at));
    if (!succeeded(result.get())) {
        const QByteArray state = stateOf(result.get());
        if (n > 0 && (state == "0A000" || state == "26000"))
            mPrepared.remove(*sql);
        fail(result.get(), shown);
    }
    return result;
}

PgResult PgSession::runServerStatement(const QByteArray& sql, const QVariantList& params)
{
    return runServerSql(sql, params, QString());
}

PgResult PgSession::describeCursor(const QByteArray& cursor)
{
    PgResult result(PQdescribePortal(mConnection, cursor.constData()));
    if (!succeeded(result.get()))
        fail(result.get(), QString::fromUtf8(cursor));
    return result;
}

void PgSession::send(const QByteArray& sql, bool binary)
{
    if (!PQsendQueryParams(mConnection, sql.constData(), 0, nullptr, nullptr, nullptr, nullptr,
                           binary ? 1 : 0))
        fail(nullptr, QString::fromUtf8(sql));
}

PgResult PgSession::takeSent(const QByteArray& sql)
{
    struct Gather {
        PgSession* session;
        ~Gather() { session->gatherNotices(); }
    } gather{this};
    PgResult result(PQgetResult(mConnection));
    // The statement's result is followed by a null; anything before it would be a fault.
    while (PGresult* more = PQgetResult(mConnection))
        PQclear(more);
    if (!succeeded(result.get()))
        fail(result.get(), QString::fromUtf8(sql));
    return result;
}

void PgSession::dropSent()
{
    while (PGresult* result = PQgetResult(mConnection))
        PQclear(result);
}

void PgSession::gatherNotices()
{
    if (!mConnection)
        return;
    bool gathered = false;
    const int ownPid = PQbackendPID(mConnection);
    while (PGnotify* n = PQnotifies(mConnection)) {
        mNotices.append({QString::fromUtf8(n->relname), QString::fromUtf8(n->extra),
                         n->be_pid == ownPid});
        PQfreemem(n);
        gathered = true;
    }
    if (gathered && !mNoticesTold) {
        // Told later, not in the middle of the statement's caller.
        mNoticesTold = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                mNoticesTold = false;
                emit noticesWaiting();
            },
            Qt::QueuedConnection);
    }
}

QVector<PgSession::Notice> PgSession::takeNotices(bool readSocket)
{
    if (readSocket && mConnection && PQstatus(mConnection) == CONNECTION_OK)
        PQconsumeInput(mConnection);
    gatherNotices();
    QVector<Notice> taken;
    taken.swap(mNotices);
    return taken;
}

void PgSession::closing()
{
    emit connectionClosing();
    attach(nullptr);
}

int PgSession::socket() const
{
    return mConnection ? PQsocket(mConnection) : -1;
}

bool PgSession::idle() const
{
    return mConnection && PQstatus(mConnection) == CONNECTION_OK && !inTransaction();
}

bool PgSession::inTransaction() const
{
    return mBeginPending || (mConnection && PQtransactionStatus(mConnection) != PQTRANS_IDLE);
}

bool PgSession::broken() const
{
    return !mConnection || PQstatus(mConnection) == CONNECTION_BAD;
}

void PgSession::fail(const PGresult* result, const QString& shown) const
{
    QString why = result ? QString::fromUtf8(PQresultErrorMessage(result)).trimmed() : QString();
    if (why.isEmpty())
        why = QString::fromUtf8(PQerrorMessage(mConnection)).trimmed();
    const QString details = TechnicalDetails(why + QLatin1Char('\n') + shown);
    if (PQstatus(mConnection) == CONNECTION_BAD)
        throw StoreError(QStringLiteral("与数据库服务器的连接已断开,这一操作没有完成,所做的更改没有保存。"
                                        "服务器恢复后程序会自动重新连接,请稍后再试。")
                         + details);
    const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    QString problem = ServerProblem(state ? QString::fromLatin1(state) : QString());
    if (problem.isEmpty())
        problem = QStringLiteral("数据库服务器没有完成这一操作,所做的更改没有保存。");
    throw StoreError(problem + details);
}

bool PgSession::findTable(const QString& nameAsWritten, TableInfo* table)
{
    const QString bare = storesql::unquoteName(nameAsWritten);
    const QString folded = bare.toCaseFolded();
    const auto known = mTables.constFind(folded);
    if (known != mTables.cend()) {
        *table = *known;
        return true;
    }
    // Ignoring letter case as SQLite does; one spelled exactly as written comes first. The key
    // is a primary key of one column: rows are written back, and kept in order, by it.
    const PgResult result = runServerSql(
        "SELECT c.relname, a.attname, t.typcategory, t.typname, "
        "EXISTS (SELECT 1 FROM pg_catalog.pg_index i WHERE i.indrelid = c.oid "
        "AND i.indisprimary AND i.indnatts = 1 AND i.indkey[0] = a.attnum) "
        "FROM pg_catalog.pg_class c "
        "JOIN pg_catalog.pg_attribute a ON a.attrelid = c.oid AND a.attnum > 0 "
        "AND NOT a.attisdropped "
        "JOIN pg_catalog.pg_type t ON t.oid = a.atttypid "
        "WHERE c.relnamespace = (SELECT oid FROM pg_catalog.pg_namespace "
        "WHERE nspname = current_schema()) AND c.relkind IN ('r', 'p') "
        "AND lower(c.relname) = lower($1) "
        "ORDER BY c.relname = $1 DESC, c.relname, a.attnum",
        {bare}, QString());
    const PGresult* r = result.get();
    if (PQntuples(r) == 0)
        return false;
    TableInfo found;
    found.name = QString::fromUtf8(PQgetvalue(r, 0, 0));
    for (int row = 0; row < PQntuples(r); ++row) {
        if (QString::fromUtf8(PQgetvalue(r, row, 0)) != found.name)
            break;
        TableColumn column;
        column.name = QString::fromUtf8(PQgetvalue(r, row, 1));
        const char category = PQgetvalue(r, row, 2)[0];
        if (category == 'N')
            column.affinity = Affinity::Numeric;
        else if (qstrcmp(PQgetvalue(r, row, 3), "bytea") == 0)
            column.affinity = Affinity::Blob;
        else
            column.affinity = Affinity::Text;
        if (PQgetvalue(r, row, 4)[0] == 't')
            found.key = storesql::quoteName(column.name);
        found.columns.append(column);
    }
    if (found.key.isEmpty())
        return false; // without a key no row can be written back or kept in order
    mTables.insert(folded, found);
    *table = found;
    return true;
}
