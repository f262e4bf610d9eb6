// Reading every row of a query into memory: from the SQLite statement itself when the query
// runs on Qt's SQLite driver, through the query for any other.
#pragma once

#include "store/row.h"

#include <QSqlQuery>
#include <QString>
#include <QVector>

struct sqlite3_stmt;

// The SQLite statement behind a query of the Qt SQLite driver; nullptr for any other.
sqlite3_stmt* statementHandle(const QSqlQuery& query);

// Appends every row of the active query to rows. With hidden 1 the first column is the rowid
// the recordset keeps out of sight (Row::rowid); the next width columns are the values.
// Finishes the query, so no read lock outlives the fetch. Throws StoreError naming statement
// when a row cannot be read.
void readAllRows(QSqlQuery& query, int hidden, int width, const QString& statement,
                 QVector<Row>* rows);

// Appends the row stmt (prepared on the connection's own handle) stands on after its first
// step, and every row after it, to rows as readAllRows does, converted as the driver converts
// them with precision. Leaves stmt to its owner. Throws StoreError naming statement.
void readStatementRows(sqlite3_stmt* stmt, int hidden, int width, QSql::NumericalPrecisionPolicy precision,
                       const QString& statement, QVector<Row>* rows);
