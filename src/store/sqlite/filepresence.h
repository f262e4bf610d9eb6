// Whether the file an SQLite connection works on can still be reached at its path.
#pragma once

#include <QSqlDatabase>
#include <QString>

// True when db is a connection on a file that its path no longer leads to: the file's folder
// was moved, renamed or unmounted (a share that went away). The connection may still hold
// the file open, but what it wrote there would be stored where nobody looks for it, or not at
// all. False for a server's connection and for a database without a path.
bool DatabaseFileGone(const QSqlDatabase& db);

// What a write refused because of it says: the file named, nothing stored, the way on.
QString DatabaseFileGoneMessage(const QString& path);
