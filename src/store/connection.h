// Connections on the database named by a connection string's Data Source, opened and closed
// by the engine that serves it (engines.h), and the lock wait every engine shares.
#pragma once

#include <QString>
#include <functional>

// The file, or the server's address, named by a connection string's Data Source.
QString DataSourceOf(const QString& connectionString);

// The connection string for a database: for a file exactly "Provider=Microsoft.Jet.OLEDB.4.0;
// Data Source='<path>';Persist Security Info=False;Mode=Share Deny None;"; for a server
// address (postgresql://...) "Provider=PostgreSQL;Data Source='<address>';Persist Security
// Info=False;". Throws StoreError for a server address that holds a password or that libpq
// cannot read.
QString ConnectionStringFor(const QString& dataSource);

// Opens a new Qt Sql connection on the database of connectionString through the engine that
// serves it and returns its connection name; the database must hold the program's tables. A
// file: shared access, busy timeout, rollback journal; a StoreError says what was found at the
// path when it is not a usable SQLite database (an Access file, a text file, an empty file, a
// folder, unreadable, locked). A server address: a server connection, or a StoreError saying
// why it cannot serve.
QString OpenConnection(const QString& connectionString);
// Begins opening the database of dataSource (a file's path or a server's address) on a
// thread of its own while the program starts, for the next OpenConnection on it to take
// (ClaimedAddresses::openAhead). Nothing is said when it cannot; an empty one does nothing.
void OpenConnectionAhead(const QString& dataSource);
// Waits until what OpenConnectionAhead began is over, so that nothing else looks at the
// database while it is being opened ahead.
void SettleConnectionAhead();
// Closes a connection any engine opened, and forgets what the store and its engine kept of it.
void CloseConnection(const QString& connectionName);

// How long a connection waits for another writer before giving up (milliseconds).
inline constexpr int kBusyTimeoutMs = 10000;
// How long connections opened now wait (kBusyTimeoutMs unless a test shortened it).
int busyTimeoutMs();
// Tests only: a shorter wait for connections opened afterwards; 0 or less restores the default.
void setBusyTimeoutForTesting(int milliseconds);

// Told on every try while a connection waits for a lock that another connection or program
// holds on the database file: the file's path, how long this wait has lasted and how long it
// may last (milliseconds). The wait is over when the statement goes on or gives up; the
// observer is not told that. It runs on the thread of the statement, between two tries, and
// must not use the database. Start-up installs one that shows the user the program waits.
using BusyWaitObserver = std::function<void(const QString& path, int waitedMs, int timeoutMs)>;
// An empty one removes it.
void setBusyWaitObserver(BusyWaitObserver observer);
// For the engine that waits: the observer installed (empty when none).
const BusyWaitObserver& busyWaitObserver();

// While one lives, a statement on connectionName that meets another's lock fails at once as
// busy instead of waiting: for looks that are simply made again later, which must not hold up
// the user for the whole wait while another program keeps the file locked. Nests.
class NoLockWait {
public:
    explicit NoLockWait(const QString& connectionName);
    ~NoLockWait();
    NoLockWait(const NoLockWait&) = delete;
    NoLockWait& operator=(const NoLockWait&) = delete;

private:
    QString mConnectionName;
};
// For the engine that waits: whether a NoLockWait lives on connectionName.
bool lockWaitSuspended(const QString& connectionName);
