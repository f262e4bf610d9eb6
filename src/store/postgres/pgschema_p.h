// The program's tables on a server database: made from the schema in the server's dialect,
// with the triggers of the change feed.
#pragma once

#include <QString>

// The tables made in the empty server database of uri, with the triggers of the change feed,
// in one transaction: all or none. Throws StoreError.
void CreateServerDatabase(const QString& uri);
