// Following an SQLite file: PRAGMA data_version on the shared connection, then the change log
// for the keys; the log and its triggers are added to a file that lacks them.
#include "sqlitechangefeed.h"

#include "changelog.h"
#include "filepresence.h"
#include "filewatch.h"
#include "store/connection.h"
#include "store/storeerror.h"
#include "sqliterun.h"
#include "store/storesql.h"

#include <QSqlDriver>
#include <QTimer>

#include <sqlite3.h>

namespace {

qint64 firstInteger(const QSqlDatabase& db, const QString& statement, const QVariantList& params = {})
{
    auto query = storesql::run(db, statement, params);
    const qint64 value = query.next() ? query.value(0).toLongLong() : 0;
    query.finish();
    return value;
}

// True while a command of this copy uses the connection further up the stack: a transaction
// is open, or a statement is running (waiting for the lock, say, while the wait lets events
// run). The feed must not read in the middle of either.
bool connectionInUse(const QSqlDatabase& db)
{
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return false;
    sqlite3* h = *static_cast<sqlite3* const*>(handle.constData());
    if (!h)
        return false;
    if (sqlite3_get_autocommit(h) == 0)
        return true;
    for (sqlite3_stmt* st = sqlite3_next_stmt(h, nullptr); st; st = sqlite3_next_stmt(h, st)) {
        if (sqlite3_stmt_busy(st))
            return true;
    }
    return false;
}

// PRAGMA data_version straight on SQLite's handle: the look an idle copy makes many times a
// second, without a Qt query made and prepared each time.
qint64 dataVersion(const QSqlDatabase& db)
{
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    sqlite3* h = handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0
        ? *static_cast<sqlite3* const*>(handle.constData())
        : nullptr;
    if (!h)
        return firstInteger(db, QStringLiteral("PRAGMA data_version"));
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(h, "PRAGMA data_version", -1, &stmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt);
        throw StoreError(QString::fromUtf8(sqlite3_errmsg(h)));
    }
    const int step = sqlite3_step(stmt);
    const qint64 version = step == SQLITE_ROW ? sqlite3_column_int64(stmt, 0) : -1;
    sqlite3_finalize(stmt);
    if (step != SQLITE_ROW)
        throw StoreError(QString::fromUtf8(sqlite3_errmsg(h)));
    return version;
}

} // namespace

SqliteChangeFeed::SqliteChangeFeed(const QString& connectionName, int intervalMs, QObject* parent)
    : ChangeFeed(parent), mConnectionName(connectionName), mTimer(new QTimer(this))
{
    mIntervalMs = intervalMs;
    mTimer->setInterval(intervalMs);
    connect(mTimer, &QTimer::timeout, this, &SqliteChangeFeed::checkNow);
}

SqliteChangeFeed::~SqliteChangeFeed() = default;

void SqliteChangeFeed::start()
{
    const QSqlDatabase db = storesql::database(mConnectionName);
    try {
        mKeepsLog = EnsureChangeLog(mConnectionName);
    } catch (const StoreError&) {
        // A file this copy cannot write (read-only, or locked all through the wait) is still
        // followed, only less precisely.
        mKeepsLog = false;
    }
    mDataVersion = firstInteger(db, QStringLiteral("PRAGMA data_version"));
    mSchemaVersion = mKeepsLog ? SchemaVersion(db) : 0;
    mLastSeq = mKeepsLog ? firstInteger(db, QStringLiteral("SELECT coalesce(max(seq), 0) FROM tolvarin_maplog"))
                         : 0;
    mLastRecordSeq = mKeepsLog ? RecordLogEnd(db) : 0;
    mRunning = true;
    watchFile(db);
    mTimer->start();
}

void SqliteChangeFeed::stop()
{
    mRunning = false;
    mTimer->stop();
    // Possibly from inside its own signal: it tells nothing more now, and goes later.
    if (mWatch) {
        disconnect(mWatch, nullptr, this, nullptr);
        mWatch->deleteLater();
        mWatch = nullptr;
    }
}

void SqliteChangeFeed::watchFile(const QSqlDatabase& db)
{
    if (!mWatch) {
        mWatch = new FileWatch(db.databaseName(), this);
        connect(mWatch, &FileWatch::written, this, &SqliteChangeFeed::checkNow);
    }
    mTimer->setInterval(mWatch->watching() ? qMax(mIntervalMs, kWatchedIntervalMs) : mIntervalMs);
}

void SqliteChangeFeed::checkNow()
{
    if (!mRunning || mChecking)
        return;
    // A listener may wait for the database while it reads (and let events run meanwhile).
    const LookRunning looking(mChecking);

    QStringList keys;
    bool lostTrack = false;
    QHash<QString, QList<qint64>> records;
    bool recordsLost = false;
    try {
        if (!QSqlDatabase::contains(mConnectionName))
            return;
        const QSqlDatabase db = storesql::database(mConnectionName);
        if (connectionInUse(db))
            return;
        // Another program's long lock must not freeze the window at every tick: a look that
        // meets it gives up at once and is made again at the next tick.
        const NoLockWait noWait(mConnectionName);
        if (DatabaseFileGone(db)) {
            setState(State::Lost);
            return; // looked at again at the next tick
        }
        if (state() == State::Lost) {
            // Back: what others wrote meanwhile is told from the log as ever.
            setState(State::Following);
            mDataVersion = -1;
        }
        // Changes only when another connection has committed; costs a shared lock and a look
        // at the file's header, whatever the number of rows.
        const qint64 version = dataVersion(db);
        if (version == mDataVersion)
            return;
        if (!mKeepsLog) {
            mDataVersion = version;
            lostTrack = true;
            recordsLost = true;
        } else if (ChangeLogMoved(mConnectionName, &mSchemaVersion)) {
            // Another program may have dropped the log: it is whole again, counted on from
            // what it holds, and every row may have changed unlogged meanwhile.
            mLastSeq = firstInteger(db, QStringLiteral("SELECT coalesce(max(seq), 0) FROM tolvarin_maplog"));
            mLastRecordSeq = RecordLogEnd(db);
            mDataVersion = version;
            lostTrack = true;
            recordsLost = true;
        } else {
            qint64 lastSeq = mLastSeq;
            auto query = storesql::run(
                db, QStringLiteral("SELECT seq, CtlName FROM tolvarin_maplog WHERE seq > ? ORDER BY seq"),
                {mLastSeq});
            while (query.next()) {
                lastSeq = query.value(0).toLongLong();
                keys << query.value(1).toString();
            }
            query.finish();
            if (keys.isEmpty()) {
                const qint64 highest = firstInteger(
                    db, QStringLiteral("SELECT coalesce(max(seq), 0) FROM tolvarin_maplog"));
                if (highest < mLastSeq) {
                    // The log was emptied or the file replaced: count on from what it holds.
                    lastSeq = highest;
                    lostTrack = true;
                }
            }
            records = ReadRecordLog(db, &mLastRecordSeq, &recordsLost);
            mDataVersion = version;
            mLastSeq = lastSeq;
        }
    } catch (const StoreError&) {
        return; // the same look is made again at the next tick
    }
    if (lostTrack)
        emit mapReset();
    else if (!keys.isEmpty())
        emit mapKeysChanged(keys);
    if (recordsLost)
        emit recordsReset();
    else
        tellRecords(records);
}
