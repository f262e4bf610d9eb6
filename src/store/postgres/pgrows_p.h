// Reading a server result's values as the program holds values: what SQLite would give for
// the same stored data.
#pragma once

#include "store/row.h"
#include "store/rowstream.h"

#include <QStringList>
#include <QVariant>
#include <QVector>
#include "pqapi_p.h"

// One value: a null as SQLite's driver gives it (a null text), whole numbers (integer types,
// and numeric values without a fraction, as SQLite's integer affinity keeps them) as 64-bit
// integers, other numbers as doubles, bytea as bytes, everything else as text.
QVariant PgValue(const PGresult* result, int row, int column);

// Appends every row of result: with hidden 1 the first column is the row's key (Row::rowid);
// fieldNames gets the names of the other columns.
void ReadPgRows(const PGresult* result, int hidden, QStringList* fieldNames, QVector<Row>* rows);

// The rows of one batch of a result, each visited in turn: what a cursor's FETCH gave, read
// straight from the result, as text or in binary (with hidden 1 its first column, the key, is
// not a field).
class PgStreamedRow final : public StreamedRow {
public:
    // Whether every column the description (of a cursor) gives is of a type read here in
    // binary: whole numbers, floating-point numbers and text.
    static bool readsInBinary(const PGresult* description);

    PgStreamedRow(const PGresult* result, int hidden, bool binary);
    void setRow(int row) { mRow = row; }
    bool isNull(int column) const override;
    bool number(int column, double* out) const override;
    void text(int column, QString* out) const override;
    QVariant value(int column) const override;

private:
    const PGresult* mResult;
    int mHidden;
    bool mBinary;
    int mRow = 0;
    QVector<bool> mReal; // per field: the server's floating-point types
    QVector<Oid> mTypes; // per field
};
