// Small helpers shared inside the store: running one statement with bound values, quoting
// names, and turning a driver error into a StoreError.
#pragma once

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariantList>

namespace storesql {

// The open connection named connectionName; throws StoreError when there is none or it is
// closed. A server connection the server dropped is opened again first (ReopenServerConnection).
QSqlDatabase database(const QString& connectionName);

// The value as the SQLite driver binds it faithfully: single-precision and small integer
// types widened, a null of any type a plain null.
QVariant bindable(const QVariant& value);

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

// "name" with inner double quotes doubled, for names taken from the schema or a statement.
QString quoteName(const QString& name);

// Each of names quoted as quoteName does, joined by commas: a statement's column list.
QString quoteNames(const QStringList& names);

// A name as written in a statement without its surrounding [], "" or ``.
QString unquoteName(const QString& name);

// Where name, as written (bracketed, quoted or not), stands among names, ignoring letter
// case; -1 when it does not.
int indexOfName(const QStringList& names, const QString& name);

} // namespace storesql
