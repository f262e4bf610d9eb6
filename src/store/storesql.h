// Small helpers shared inside the store: the open connection by name, values as a driver binds
// them, quoting names. Running a statement on a file is the SQLite room's (sqlite/sqliterun.h).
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
