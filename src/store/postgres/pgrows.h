// Reading a server result's values as the program holds values: what SQLite would give for
// the same stored data.
#pragma once

#include "store/row.h"

#include <QStringList>
#include <QVariant>
#include <QVector>
#include "pqapi.h"

// One value: a null as SQLite's driver gives it (a null text), whole numbers (integer types,
// and numeric values without a fraction, as SQLite's integer affinity keeps them) as 64-bit
// integers, other numbers as doubles, bytea as bytes, everything else as text.
QVariant PgValue(const PGresult* result, int row, int column);

// Appends every row of result: with hidden 1 the first column is the row's key (Row::rowid);
// fieldNames gets the names of the other columns.
void ReadPgRows(const PGresult* result, int hidden, QStringList* fieldNames, QVector<Row>* rows);
