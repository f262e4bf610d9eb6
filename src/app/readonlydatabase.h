// A database file the program may read but not write: found out at start, and said once.
#pragma once

#include <QString>

// Whether the program can store changes in the database file at path: the file and its folder
// (where SQLite writes its journal) both writable, by the permission bits too, which are
// honoured even for an account that could override them.
bool DatabaseFileWritable(const QString& path);

// The one message at start for a database that cannot be written: the map can be viewed,
// nothing can be stored, and what to do.
QString ReadOnlyDatabaseNotice(const QString& path);

// Why an Access file in a folder that cannot be written is not converted (the converted
// database is made beside it and the original renamed), and what to do instead.
QString ReadOnlyFolderConversionMessage(const QString& accessPath);
