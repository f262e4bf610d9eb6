// Following a server database: the triggers that notify added when missing, LISTEN on the
// shared connection, the notifications read with libpq, and a dropped connection asked again
// without blocking until its server serves.
#include "pgchangefeed.h"

#include "pgconnection.h"
#include "pgrecordnotices.h"
#include "pgsession_p.h"
#include "store/storeerror.h"
#include "store/storesql.h"
#include "store/transaction.h"

#include <QRegularExpression>
#include <QSet>
#include <QSocketNotifier>
#include <QSqlDatabase>
#include <QTimer>

#include "pqapi_p.h"

namespace {

const QString kFunction = QStringLiteral("tolvarin_map_notify");
const QString kRowTrigger = QStringLiteral("tolvarin_map_notify");
const QString kTruncateTrigger = QStringLiteral("tolvarin_map_notify_truncate");
// How long one look at a lost connection's server may take before it counts as no answer.
constexpr int kProbeTimeoutMs = 10000;
// How soon a look put off by this copy's open transaction is made again.
constexpr int kLaterMs = 100;
// Serialises the making of the triggers between copies that start at once.
constexpr qint64 kNoticesLock = 0x746f6c76'6e6f7465; // "tolv" "note"

QByteArray quoted(const QString& name)
{
    return storesql::quoteName(name).toUtf8();
}

// tblMap and its key column as the database spells them.
struct MapNames {
    QString table;
    QString key;
};

MapNames mapNames(PgSession& session)
{
    TableInfo map;
    if (!session.findTable(QStringLiteral("tblMap"), &map))
        throw StoreError(QStringLiteral("数据库中没有 tblMap 表。"));
    for (const TableColumn& column : map.columns) {
        if (column.name.compare(QLatin1String("CtlName"), Qt::CaseInsensitive) == 0)
            return {map.name, column.name};
    }
    throw StoreError(QStringLiteral("tblMap 表中没有 CtlName 列。"));
}

// The version of the triggers the database holds: 0 when they or their function are missing.
int installedVersion(PgSession& session, const MapNames& names)
{
    const PgResult result = session.runServerStatement(
        "SELECT obj_description(p.oid, 'pg_proc'), "
        "(SELECT count(*) FROM pg_catalog.pg_trigger t WHERE t.tgfoid = p.oid "
        "AND t.tgname IN ($2, $3) AND t.tgrelid = (SELECT c.oid FROM pg_catalog.pg_class c "
        "WHERE c.relname = $1 AND c.relnamespace = p.pronamespace)) "
        "FROM pg_catalog.pg_proc p WHERE p.proname = $4 AND p.pronamespace = "
        "(SELECT oid FROM pg_catalog.pg_namespace WHERE nspname = current_schema())",
        {names.table, kRowTrigger, kTruncateTrigger, kFunction});
    const PGresult* r = result.get();
    if (PQntuples(r) != 1 || QByteArray(PQgetvalue(r, 0, 1)) != "2")
        return 0;
    return VersionInComment(PQgetvalue(r, 0, 0));
}

// Each row written tells its key, the old one and the new one when an update changes it; a
// key that no notification can carry (one is at most 8000 bytes) and emptying the table tell
// every row (the empty payload).
void install(PgSession& session, const MapNames& names)
{
    const QByteArray table = quoted(names.table);
    const QByteArray key = quoted(names.key);
    const QByteArray function = quoted(kFunction);
    const QByteArray channel = "'" + PgChangeFeed::kChannel.toUtf8() + "'";
    const QByteArray tell = "        IF changed IS NOT NULL AND changed <> '' THEN\n"
                            "            PERFORM pg_notify(" + channel + ", CASE WHEN octet_length(changed) > 7000 "
                            "THEN '' ELSE changed END);\n"
                            "        END IF;\n";
    // DROP ... IF EXISTS says "skipping" as a notice; nobody needs to read that.
    session.runServerStatement("SET LOCAL client_min_messages = warning");
    session.runServerStatement(
        "CREATE OR REPLACE FUNCTION " + function + "() RETURNS trigger LANGUAGE plpgsql AS $tolvarin$\n"
        "DECLARE\n"
        "    changed text;\n"
        "BEGIN\n"
        "    IF TG_OP = 'TRUNCATE' THEN\n"
        "        PERFORM pg_notify(" + channel + ", '');\n"
        "        RETURN NULL;\n"
        "    END IF;\n"
        "    IF TG_OP IN ('UPDATE', 'DELETE') THEN\n"
        "        changed := OLD." + key + ";\n" + tell +
        "    END IF;\n"
        "    IF TG_OP IN ('INSERT', 'UPDATE') THEN\n"
        "        changed := NEW." + key + ";\n" + tell +
        "    END IF;\n"
        "    RETURN NULL;\n"
        "END\n"
        "$tolvarin$");
    session.runServerStatement("DROP TRIGGER IF EXISTS " + quoted(kRowTrigger) + " ON " + table);
    session.runServerStatement("DROP TRIGGER IF EXISTS " + quoted(kTruncateTrigger) + " ON " + table);
    session.runServerStatement("CREATE TRIGGER " + quoted(kRowTrigger) + " AFTER INSERT OR UPDATE OR DELETE ON "
                               + table + " FOR EACH ROW EXECUTE FUNCTION " + function + "()");
    session.runServerStatement("CREATE TRIGGER " + quoted(kTruncateTrigger) + " AFTER TRUNCATE ON " + table
                               + " FOR EACH STATEMENT EXECUTE FUNCTION " + function + "()");
    session.runServerStatement("COMMENT ON FUNCTION " + function + "() IS 'Tolvarin: tells the copies of "
                               "the program that listen on " + PgChangeFeed::kChannel.toUtf8()
                               + " which tblMap keys were written. version "
                               + QByteArray::number(PgChangeFeed::kNoticesVersion) + "'");
}

} // namespace

bool EnsureServerChangeNotices(const QString& connectionName)
{
    PgSession& session = PgSession::of(storesql::database(connectionName));
    const MapNames names = mapNames(session);
    return MakeServerTriggersOnce(
        connectionName, kNoticesLock,
        [&] { return installedVersion(session, names) >= PgChangeFeed::kNoticesVersion; },
        [&] { install(session, names); });
}

void InstallServerChangeNotices(const QSqlDatabase& db)
{
    PgSession& session = PgSession::of(db);
    install(session, mapNames(session));
}

PgChangeFeed::PgChangeFeed(const QString& connectionName, QObject* parent)
    : ChangeFeed(parent)
    , mConnectionName(connectionName)
    , mLater(new QTimer(this))
    , mRetry(new QTimer(this))
{
    mLater->setSingleShot(true);
    mLater->setInterval(kLaterMs);
    connect(mLater, &QTimer::timeout, this, &PgChangeFeed::checkNow);
    mRetry->setInterval(kRetryIntervalMs);
    connect(mRetry, &QTimer::timeout, this, &PgChangeFeed::probe);
}

PgChangeFeed::~PgChangeFeed()
{
    stop();
}

void PgChangeFeed::start()
{
    PgSession& session = PgSession::of(storesql::database(mConnectionName));
    try {
        mHasNotices = EnsureServerChangeNotices(mConnectionName);
    } catch (const StoreError&) {
        mHasNotices = false; // the LISTEN below says whether the database can be reached
    }
    try {
        EnsureServerRecordNotices(mConnectionName);
    } catch (const StoreError&) {
        // The LISTEN below says whether the database can be reached.
    }
    follow(session);
    mRunning = true;
}

void PgChangeFeed::stop()
{
    mRunning = false;
    mLater->stop();
    mRetry->stop();
    endProbe(false);
    unwatchSocket();
    clearPending();
    if (mSession && !mSession->broken() && mSession->idle()) {
        try {
            mSession->runServerStatement("UNLISTEN " + quoted(kChannel));
            mSession->runServerStatement("UNLISTEN " + quoted(kRecordsChannel));
            mSession->takeNotices(false);
        } catch (const StoreError&) {
        }
    }
}

void PgChangeFeed::follow(PgSession& session)
{
    if (mSession != &session) {
        if (mSession)
            disconnect(mSession, nullptr, this, nullptr);
        mSession = &session;
        connect(&session, &PgSession::noticesWaiting, this, &PgChangeFeed::checkNow);
        connect(&session, &PgSession::connectionClosing, this, &PgChangeFeed::unwatchSocket);
        connect(&session, &PgSession::connectionOpened, this, &PgChangeFeed::opened);
        connect(&session, &QObject::destroyed, this, &PgChangeFeed::unwatchSocket);
    }
    session.runServerStatement("LISTEN " + quoted(kChannel));
    session.runServerStatement("LISTEN " + quoted(kRecordsChannel));
    watchSocket(session);
}

void PgChangeFeed::watchSocket(PgSession& session)
{
    unwatchSocket();
    const int fd = session.socket();
    if (fd < 0)
        return;
    mSocket = new QSocketNotifier(qintptr(fd), QSocketNotifier::Read, this);
    connect(mSocket, &QSocketNotifier::activated, this, &PgChangeFeed::checkNow);
}

void PgChangeFeed::unwatchSocket()
{
    if (!mSocket)
        return;
    // Possibly from inside its own signal: it is no more looked at now, and goes later.
    mSocket->setEnabled(false);
    mSocket->deleteLater();
    mSocket = nullptr;
}

bool PgChangeFeed::reconnecting() const
{
    return mRetry->isActive();
}

void PgChangeFeed::checkNow()
{
    if (!mRunning || mChecking || !mSession)
        return;
    // A listener may reach the database while it is told (and let events run meanwhile).
    const LookRunning looking(mChecking);

    if (mSession->broken()) {
        lost();
        return;
    }
    // Read whatever has come, so that the socket is quiet, even when the telling must wait.
    for (const PgSession::Notice& notice : mSession->takeNotices(true)) {
        // This copy's own writes on the shared connection are on its map already.
        if (notice.own)
            continue;
        if (notice.channel == kRecordsChannel) {
            QString table;
            qint64 key = 0;
            if (ParseRecordNotice(notice.payload, &table, &key) && !mPendingRecords[table].contains(key))
                mPendingRecords[table] << key;
            continue;
        }
        if (notice.channel != kChannel)
            continue;
        if (notice.payload.isEmpty()) {
            mPendingAll = true;
        } else if (!mPendingSeen.contains(notice.payload)) {
            mPendingSeen.insert(notice.payload);
            mPendingKeys << notice.payload;
        }
    }
    if (mSession->broken()) {
        lost();
        return;
    }
    if (!mSession->idle()) {
        // A command of this copy holds a transaction on the connection: not in the middle of it.
        mLater->start();
        return;
    }
    const bool all = mPendingAll;
    const QStringList keys = mPendingKeys;
    const QHash<QString, QList<qint64>> records = mPendingRecords;
    clearPending();
    if (all)
        emit mapReset();
    else if (!keys.isEmpty())
        emit mapKeysChanged(keys);
    if (all)
        emit recordsReset();
    else
        tellRecords(records);
}

void PgChangeFeed::clearPending()
{
    mPendingKeys.clear();
    mPendingSeen.clear();
    mPendingRecords.clear();
    mPendingAll = false;
}

void PgChangeFeed::lost()
{
    unwatchSocket();
    clearPending();
    if (mRunning)
        setState(State::Lost);
    if (mRunning && !mRetry->isActive())
        mRetry->start();
}

void PgChangeFeed::opened()
{
    mRetry->stop();
    endProbe(false);
    if (!mRunning || !mSession)
        return;
    try {
        follow(*mSession);
    } catch (const StoreError&) {
        lost();
        return;
    }
    // What others wrote while the connection was gone was not told.
    setState(State::Following);
    mPendingAll = true;
    mLater->start();
}

void PgChangeFeed::probe()
{
    if (!mRunning)
        return;
    if (mProbe) {
        if (mProbeAge.elapsed() > kProbeTimeoutMs)
            endProbe(false); // no answer at all: the next tick asks again
        return;
    }
    mProbe = StartServerProbe(mConnectionName);
    if (!mProbe)
        return;
    mProbeAge.start();
    pollProbe(PGRES_POLLING_WRITING); // as libpq asks for a connection just started
}

void PgChangeFeed::pollProbe(int pollingStatus)
{
    if (mProbeSocket) {
        mProbeSocket->setEnabled(false);
        mProbeSocket->deleteLater();
        mProbeSocket = nullptr;
    }
    if (!mProbe)
        return;
    if (pollingStatus == PGRES_POLLING_OK) {
        endProbe(true);
        return;
    }
    const int fd = PQsocket(mProbe);
    if (pollingStatus == PGRES_POLLING_FAILED || fd < 0) {
        endProbe(false);
        return;
    }
    mProbeSocket = new QSocketNotifier(qintptr(fd),
                                       pollingStatus == PGRES_POLLING_READING ? QSocketNotifier::Read
                                                                              : QSocketNotifier::Write,
                                       this);
    connect(mProbeSocket, &QSocketNotifier::activated, this, [this] {
        if (mProbe)
            pollProbe(PQconnectPoll(mProbe));
    });
}

void PgChangeFeed::endProbe(bool serves)
{
    if (mProbeSocket) {
        mProbeSocket->setEnabled(false);
        mProbeSocket->deleteLater();
        mProbeSocket = nullptr;
    }
    if (mProbe) {
        PQfinish(mProbe);
        mProbe = nullptr;
    }
    if (!serves || OpenTransactions(mConnectionName) > 0)
        return; // a command of this copy holding the connection opens it again itself
    try {
        // Opens the shared connection again (ReopenServerConnection), which brings opened().
        storesql::database(mConnectionName);
    } catch (const StoreError&) {
        // Asked again at the next tick.
    }
}
