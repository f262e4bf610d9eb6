// The wait for another writer's lock on a database: its length, the observer told while it
// lasts, and the connections that must not wait. The engine that meets the lock waits (the
// SQLite room's busy handler); this is what every engine shares of it.
#include "connection.h"

#include <map>

namespace {

int gBusyTimeoutMs = kBusyTimeoutMs;

BusyWaitObserver& observer()
{
    static BusyWaitObserver told;
    return told;
}

// NoLockWait guards alive, by connection name; a connection without one has no entry.
std::map<QString, int>& noWaits()
{
    static std::map<QString, int> counts;
    return counts;
}

} // namespace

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
    ::observer() = std::move(observer);
}

const BusyWaitObserver& busyWaitObserver()
{
    return observer();
}

bool lockWaitSuspended(const QString& connectionName)
{
    const std::map<QString, int>& counts = noWaits();
    return !counts.empty() && counts.find(connectionName) != counts.end();
}

NoLockWait::NoLockWait(const QString& connectionName) : mConnectionName(connectionName)
{
    ++noWaits()[mConnectionName];
}

NoLockWait::~NoLockWait()
{
    const auto found = noWaits().find(mConnectionName);
    if (found != noWaits().end() && --found->second <= 0)
        noWaits().erase(found);
}
