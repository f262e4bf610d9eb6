// The change history's table and trigger function on a server database.
#pragma once

#include <QString>

// history::EnsureChangeHistory for a server: false, and nothing made, when the role may not
// make them (the owner's copy makes them). Throws StoreError when the connection breaks.
bool EnsureServerChangeHistory(const QString& connectionName);
