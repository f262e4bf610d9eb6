// Opening Qt Sql connections on a database file: what is at the path, shared access, the
// wait for another writer's lock and its observer, and the journal mode.
#include "connection.h"

#include "changehistory.h"
#include "engines.h"
#include "failuretext.h"
#include "storeerror.h"
#include "storesql.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringDecoder>
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <sqlite3.h>
#include <thread>

namespace {

int gBusyTimeoutMs = kBusyTimeoutMs;

BusyWaitObserver& busyWaitObserver()
{
    static BusyWaitObserver observer;
    return observer;
}

// One connection's wait for a lock: as long in all as the busy timeout, in steps that start
// short and double up to kBusyStepMs, the observer told before each step once the wait is no
// longer brief. Another reader's lock is mostly held for a millisecond or less: a writer that
// slept a full step for it would lose far more than the lock cost.
struct BusyWait {
    QString path;
    int timeoutMs = kBusyTimeoutMs;
    QElapsedTimer waited;
    int noWait = 0; // NoLockWait guards alive on the connection
};
constexpr int kBusyStepMs = 20;
constexpr int kFirstBusyStepUs = 50;
// A wait shorter than this is not told: the window would blink a wait cursor for nothing.
constexpr int kToldAfterMs = 30;

// The sleep before try number `tries` (0 first), microseconds.
int busyStepUs(int tries)
{
    const int doublings = qMin(tries, 10);
    return qMin(kFirstBusyStepUs << doublings, kBusyStepMs * 1000);
}

// The waits of the open connections, by connection name; each lives as long as its connection.
std::map<QString, std::unique_ptr<BusyWait>>& busyWaits()
{
    static std::map<QString, std::unique_ptr<BusyWait>> waits;
    return waits;
}

int onBusy(void* context, int tries)
{
    auto* wait = static_cast<BusyWait*>(context);
    if (wait->noWait > 0)
        return 0;
    if (tries == 0)
        wait->waited.start();
    const qint64 waited = wait->waited.elapsed();
    if (waited >= wait->timeoutMs)
        return 0;
    if (waited >= kToldAfterMs && busyWaitObserver())
        busyWaitObserver()(wait->path, int(waited), wait->timeoutMs);
    const qint64 leftUs = qint64(wait->timeoutMs) * 1000 - wait->waited.nsecsElapsed() / 1000;
    if (leftUs <= 0)
        return 0;
    std::this_thread::sleep_for(std::chrono::microseconds(qMin<qint64>(busyStepUs(tries), leftUs)));
    return 1;
}

// Replaces the driver's plain busy timeout by the same wait that tells the observer. Without
// SQLite's own handle the plain timeout stays.
void installBusyWait(const QSqlDatabase& db, const QString& name, const QString& path)
{
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return;
    sqlite3* sqlite = *static_cast<sqlite3* const*>(handle.constData());
    if (!sqlite)
        return;
    auto wait = std::make_unique<BusyWait>();
    wait->path = path;
    wait->timeoutMs = gBusyTimeoutMs;
    sqlite3_busy_handler(sqlite, &onBusy, wait.get());
    busyWaits()[name] = std::move(wait);
}

// Says why the file at path cannot be opened as a database, or returns empty when it looks
// like an SQLite database. Only the first bytes are read.
QString whyUnusable(const QString& path)
{
    if (path.isEmpty())
        return QStringLiteral("没有给出数据库文件的路径。");
    const QFileInfo info(path);
    if (info.isDir())
        return QStringLiteral("“%1”是一个文件夹,不是数据库文件。").arg(path);
    if (!info.exists())
        return QStringLiteral("找不到数据库文件“%1”。").arg(path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("数据库文件“%1”无法读取:%2").arg(path, file.errorString());
    const QByteArray head = file.read(100);
    if (head.isEmpty() && file.error() != QFileDevice::NoError)
        return QStringLiteral("数据库文件“%1”无法读取:%2").arg(path, file.errorString());
    if (head.isEmpty())
        return QStringLiteral("“%1”是一个空文件(0 字节),不是本程序的数据库。").arg(path);
    const QByteArray jetMark = head.mid(4, 15);
    if (jetMark == "Standard Jet DB" || jetMark == "Standard ACE DB")
        return QStringLiteral("“%1”是 Access(Jet)格式的数据库。本程序使用 SQLite 格式的数据库,"
                              "无法打开 Access 文件。")
            .arg(path);
    if (!head.startsWith(QByteArray("SQLite format 3\0", 16))) {
        auto decoder = QStringDecoder(QStringDecoder::Utf8);
        const QString text = decoder(head);
        if (!decoder.hasError() && !head.contains('\0'))
            return QStringLiteral("“%1”是一个文本文件,不是 SQLite 数据库。").arg(path);
        return QStringLiteral("“%1”不是 SQLite 数据库(文件开头没有 SQLite 格式标记)。").arg(path);
    }
    return QString();
}

// Runs a statement while the connection is being checked; a failure says what it means.
void checkStep(QSqlDatabase& db, const QString& path, const QString& statement, bool* found)
{
    QSqlQuery query(db);
    if (!query.exec(statement)) {
        const QSqlError error = query.lastError();
        if (storesql::isBusy(error))
            throw StoreError(storesql::lockedMessage(path, gBusyTimeoutMs));
        bool ok = false;
        const int code = error.nativeErrorCode().toInt(&ok);
        if (ok && (code & 0xff) == 26) // SQLITE_NOTADB
            throw StoreError(QStringLiteral("“%1”不是 SQLite 数据库。").arg(path));
        throw StoreError(QStringLiteral("数据库文件“%1”无法使用。").arg(path)
                         + (ok ? SqliteProblem(code) : QString()) + TechnicalDetails(error.text()));
    }
    if (found)
        *found = query.next();
}

} // namespace

QString DataSourceOf(const QString& connectionString)
{
    static const QRegularExpression key(QStringLiteral("(?:^|;)\\s*Data Source\\s*="),
                                        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = key.match(connectionString);
    if (!m.hasMatch())
        return QString();
    const QString rest = connectionString.mid(m.capturedEnd());
    if (rest.startsWith(QLatin1Char('\''))) {
        // The path stands between single quotes and may itself hold a quote; it ends at the
        // quote that is followed by ";" or by the end of the text.
        qsizetype end = rest.indexOf(QStringLiteral("';"), 1);
        if (end < 0)
            end = rest.endsWith(QLatin1Char('\'')) ? rest.size() - 1 : rest.size();
        return rest.mid(1, end - 1);
    }
    const qsizetype end = rest.indexOf(QLatin1Char(';'));
    return (end < 0 ? rest : rest.left(end)).trimmed();
}

QString ConnectionStringFor(const QString& dataSource)
{
    if (const ClaimedAddresses* server = EngineClaiming(dataSource))
        return server->connectionString(dataSource);
    return QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source='") + dataSource
        + QStringLiteral("';Persist Security Info=False;Mode=Share Deny None;");
}

QString OpenConnection(const QString& connectionString)
{
    const QString path = DataSourceOf(connectionString);
    if (const ClaimedAddresses* server = EngineClaiming(path))
        return server->open(path, true);
    const QString why = whyUnusable(path);
    if (!why.isEmpty())
        throw StoreError(why);

    static std::atomic<int> counter{0};
    const QString name = QStringLiteral("tolvarin-db-%1").arg(++counter);
    try {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(gBusyTimeoutMs));
        if (!db.open())
            throw StoreError(QStringLiteral("数据库文件“%1”无法打开。").arg(path)
                             + SqliteProblem(db.lastError().nativeErrorCode().toInt())
                             + TechnicalDetails(db.lastError().text()));
        installBusyWait(db, name, path);
        bool hasMap = false;
        checkStep(db, path,
                  QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND "
                                 "name = 'tblMap' COLLATE NOCASE"),
                  &hasMap);
        if (!hasMap)
            throw StoreError(QStringLiteral("“%1”是 SQLite 数据库,但其中没有 tblMap 表,"
                                            "不是本程序的数据库。")
                                 .arg(path));
        // Rollback journal, never WAL: WAL needs shared memory, which network folders lack.
        checkStep(db, path, QStringLiteral("PRAGMA journal_mode=DELETE"), nullptr);
        checkStep(db, path, QStringLiteral("PRAGMA synchronous=FULL"), nullptr);
    } catch (...) {
        CloseConnection(name);
        throw;
    }
    return name;
}

void CloseConnection(const QString& connectionName)
{
    if (!QSqlDatabase::contains(connectionName))
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(connectionName, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(connectionName);
    busyWaits().erase(connectionName); // its handle is closed: nothing calls back any more
    history::ForgetConnection(connectionName);
}

int busyTimeoutMs()
{
    return gBusyTimeoutMs;
}

void setBusyTimeoutForTesting(int milliseconds)
{
    gBusyTimeoutMs = milliseconds > 0 ? milliseconds : kBusyTimeoutMs;
}

void setBusyWaitObserver(BusyWaitObserver observer)
{
    busyWaitObserver() = std::move(observer);
}

NoLockWait::NoLockWait(const QString& connectionName) : mConnectionName(connectionName)
{
    const auto found = busyWaits().find(mConnectionName);
    if (found != busyWaits().end())
        ++found->second->noWait;
}

NoLockWait::~NoLockWait()
{
    const auto found = busyWaits().find(mConnectionName);
    if (found != busyWaits().end() && found->second->noWait > 0)
        --found->second->noWait;
}
