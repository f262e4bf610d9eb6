// What a failed statement means to the clerk: in Chinese, what happened and what to do, with
// the database's own words and the statement only in a details part at the end.
#pragma once

#include <QString>

class QSqlError;

// What SQLite's result code (plain or extended) means and what to do; empty for a code that
// says nothing the user could act on.
QString SqliteProblem(int code);

// What a server's SQLSTATE means and what to do; empty when it says nothing the user could act
// on.
QString ServerProblem(const QString& sqlState);

// The details part that ends a message: "\n\n详细信息:" and the technical text; empty when
// there is none.
QString TechnicalDetails(const QString& technical);

// The message for a statement the database refused: what happened (SqliteProblem or
// ServerProblem, else that the change was not stored), then the driver's text and the
// statement as details.
QString StatementFailureMessage(const QSqlError& error, const QString& statement);

// The same from SQLite's own code and words (for the sqlite3 C API).
QString SqliteFailureMessage(int code, const QString& sqliteText, const QString& statement);

// The message for a reading SQLite refused (code plain or extended): what happened and what to
// do, SQLite's words and the statement as details. Nothing was being stored, so it says
// nothing of changes.
QString SqliteReadFailureMessage(int code, const QString& sqliteText, const QString& statement);
