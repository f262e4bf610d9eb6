// Connections on a PostgreSQL server named by a libpq connection URI: what an address may
// hold, opening it through Qt's QPSQL driver, and saying why it cannot serve.
#pragma once

#include <QString>

class QSqlDatabase;
struct pg_conn;

#include "pgmessages.h"

// Throws StoreError when uri cannot serve as a server address: libpq cannot read it, or it
// holds a password. Passwords come only from libpq's own means (the password file ~/.pgpass
// or the one PGPASSFILE names, a service of pg_service.conf, the environment), never from the
// program's settings or messages. Every other libpq parameter (sslmode, ...) passes through.
void CheckServerAddress(const QString& uri);

// Whether an opened server connection must hold the program's tables.
enum class ServerTables { Required, NotRequired };

// Opens a new Qt Sql connection (QPSQL) on the server database of uri and returns its name.
// Throws StoreError saying which of these kept it from serving: the address, no driver, a
// server that cannot be reached, a server that refused the login (user, password or
// database), or a database without the program's tables (tblMap).
QString OpenServerConnection(const QString& uri, ServerTables tables = ServerTables::Required);

// Whether db is a server connection OpenServerConnection made (open or not).
bool IsServerConnection(const QSqlDatabase& db);

// Opens the server connection connectionName again after the server dropped it (stopped or
// restarted, say): a new connection with the same parameters and settings, told to the
// connection's session. Throws StoreError saying why it cannot (as OpenServerConnection
// does), or that the connection was lost in the middle of a command of this program (a
// Transaction is open on it), which then ends unsaved.
void ReopenServerConnection(const QString& connectionName);

// Starts, without waiting, an attempt to connect with the parameters of the server
// connection connectionName, to learn whether its server serves again; the caller drives it
// with PQconnectPoll and ends it with PQfinish. nullptr when none can start.
pg_conn* StartServerProbe(const QString& connectionName);
