// Connections on a PostgreSQL server named by a libpq connection URI: what an address may
// hold, opening it through Qt's QPSQL driver, and saying why it cannot serve.
#pragma once

#include <QString>

// Whether dataSource names a server (a libpq URI, postgresql://... or postgres://...); any
// other text is a file path.
bool IsServerAddress(const QString& dataSource);

// The address as messages show it: any password written into it masked.
QString ShownServerAddress(const QString& uri);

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
