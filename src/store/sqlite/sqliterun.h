// Running one of the store's statements on a database file's connection (Qt's QSQLITE driver)
// with bound values, and what SQLite's lock failures say.
#pragma once

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>

namespace storesql {

// Prepares and runs statement with params bound to its '?' markers in order. The query is
// returned active; callers that do not read rows call finish() at once so no read lock stays.
QSqlQuery run(const QSqlDatabase& db, const QString& statement, const QVariantList& params = {});

// Runs query, which run() prepared from statement and ran, once more with params bound in
// order to its markers. Throws StoreError as run does.
void runAgain(const QSqlDatabase& db, QSqlQuery& query, const QString& statement,
              const QVariantList& params);

// True for SQLite's "busy" and "locked" failures: another connection or program holds a lock.
bool isBusy(const QSqlError& error);

// What a statement that waited timeoutMs for a lock on the file at path and gave up says.
QString lockedMessage(const QString& path, int timeoutMs);

} // namespace storesql
