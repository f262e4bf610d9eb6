// The change history's table and triggers in an SQLite file.
#pragma once

#include <QString>

// history::EnsureChangeHistory for a file: adds the change log first when the file lacks it,
// then the history, and sets PRAGMA user_version to history::kSqliteVersion (older copies,
// which follow the change log at version 1, read neither). Throws StoreError.
bool EnsureSqliteChangeHistory(const QString& connectionName);
