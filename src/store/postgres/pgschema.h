// The program's tables on a server database: made from the schema in the server's dialect,
// with the triggers of the change feed.
#pragma once

#include <QString>

class QSqlDatabase;

// The tables made on the server connection db (to the database of uri, which messages name),
// inside the caller's transaction; refused when the database holds any of them already.
// Throws StoreError.
void CreateServerTables(const QSqlDatabase& db, const QString& uri);

// The tables made in the empty server database of uri, with the triggers of the change feed,
// in one transaction: all or none. Throws StoreError.
void CreateServerDatabase(const QString& uri);
