// The SQLite room's wait for another writer's lock on a database file: installed on a
// connection as it opens, forgotten as it closes.
#pragma once

#include <QString>

class QSqlDatabase;

// Replaces the driver's plain busy timeout by the same wait that tells the store's observer
// (connection.h). Without SQLite's own handle the plain timeout stays.
void InstallBusyWait(const QSqlDatabase& db, const QString& name, const QString& path);
// Drops the wait of a closed connection: its handle is closed, nothing calls back any more.
void ForgetBusyWait(const QString& connectionName);
