// Connections on the database file named by a connection string's Data Source.
#pragma once

#include <QString>

// The file, or the server's address, named by a connection string's Data Source.
QString DataSourceOf(const QString& connectionString);

// The connection string for a database: for a file exactly "Provider=Microsoft.Jet.OLEDB.4.0;
// Data Source='<path>';Persist Security Info=False;Mode=Share Deny None;"; for a server
// address (postgresql://...) "Provider=PostgreSQL;Data Source='<address>';Persist Security
// Info=False;". Throws StoreError for a server address that holds a password or that libpq
// cannot read.
QString ConnectionStringFor(const QString& dataSource);

// Opens a new Qt Sql connection on the file of connectionString (shared access, busy
// timeout, rollback journal) and returns its connection name. Throws StoreError saying what
// was found at the path when it is not a usable SQLite database (an Access file, a text file,
// an empty file, a folder, unreadable, locked). A server address opens a server connection
// instead (see OpenServerConnection).
QString OpenConnection(const QString& connectionString);
void CloseConnection(const QString& connectionName);

// How long a connection waits for another writer before giving up (milliseconds).
inline constexpr int kBusyTimeoutMs = 10000;
// Tests only: a shorter wait for connections opened afterwards; 0 or less restores the default.
void setBusyTimeoutForTesting(int milliseconds);
// The wait of connections opened now (kBusyTimeoutMs unless a test shortened it).
int BusyTimeoutMs();
