// The wait for another writer's lock on a database file, in steps, telling the observer while
// it lasts (its length and the observer are the store's, connection.h).
#include "sqlitebusywait_p.h"

#include "rawsqlite.h"
#include "store/connection.h"

#include <QElapsedTimer>
#include <chrono>
#include <map>
#include <memory>
#include <sqlite3.h>
#include <thread>

namespace {

// One connection's wait for a lock: as long in all as the busy timeout, in steps that start
// short and double up to kBusyStepMs, the observer told before each step once the wait is no
// longer brief. Another reader's lock is mostly held for a millisecond or less: a writer that
// slept a full step for it would lose far more than the lock cost.
struct BusyWait {
    QString name;
    QString path;
    int timeoutMs = kBusyTimeoutMs;
    QElapsedTimer waited;
};
constexpr int kBusyStepMs = 5;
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
    if (lockWaitSuspended(wait->name))
        return 0;
    if (tries == 0)
        wait->waited.start();
    const qint64 waited = wait->waited.elapsed();
    if (waited >= wait->timeoutMs)
        return 0;
    const BusyWaitObserver& observer = busyWaitObserver();
    if (waited >= kToldAfterMs && observer)
        observer(wait->path, int(waited), wait->timeoutMs);
    const qint64 leftUs = qint64(wait->timeoutMs) * 1000 - wait->waited.nsecsElapsed() / 1000;
    if (leftUs <= 0)
        return 0;
    std::this_thread::sleep_for(std::chrono::microseconds(qMin<qint64>(busyStepUs(tries), leftUs)));
    return 1;
}

} // namespace

void InstallBusyWait(const QSqlDatabase& db, const QString& name, const QString& path)
{
    sqlite3* sqlite = SqliteHandleOf(db);
    if (!sqlite)
        return;
    auto wait = std::make_unique<BusyWait>();
    wait->name = name;
    wait->path = path;
    wait->timeoutMs = busyTimeoutMs();
    sqlite3_busy_handler(sqlite, &onBusy, wait.get());
    busyWaits()[name] = std::move(wait);
}

void ForgetBusyWait(const QString& connectionName)
{
    busyWaits().erase(connectionName);
}
