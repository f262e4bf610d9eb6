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
    // Whether the column of the description holds whole numbers of up to 64 bits.
    static bool holdsWholeNumbers(const PGresult* description, int column);
    // The size of a binary COPY's header at the start of data (its first piece), or -1 when
    // data does not start with one.
    static int copyHeaderSize(const char* data, int size);

    // The rows of result, one at a time (setRow).
    PgStreamedRow(const PGresult* result, int hidden, bool binary);
    // The rows of a binary COPY of the statement description describes, one at a time
    // (setCopied), each carrying the first copiedHidden of the hidden columns (0 to hidden)
    // before the fields.
    PgStreamedRow(const PGresult* description, int hidden, int copiedHidden);
    void setRow(int row) { mRow = row; }
    // Takes the COPY's row at the start of data: the bytes it took, 0 at the copy's end mark,
    // -1 when data does not hold a whole row of this statement's fields.
    int setCopied(const char* data, int size);
    bool isNull(int column) const override;
    bool number(int column, double* out) const override;
    void text(int column, QString* out) const override;
    QVariant value(int column) const override;

private:
    struct Field {
        const char* bytes;
        int size; // -1: null
    };
    Field field(int column) const;

    const PGresult* mResult;
    int mHidden;
    bool mBinary;
    bool mCopied = false;
    int mCopiedHidden = 0;
    int mRow = 0;
    QVector<bool> mReal; // per field: the server's floating-point types
    QVector<Oid> mTypes; // per field
    QVector<Field> mFields; // a copied row's fields
};
