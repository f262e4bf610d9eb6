// Writing a recordset's rows back to its base table, optimistically: by the table's key
// (SQLite's rowid, or the server table's key column), and only where the row still holds what
// was read.
#pragma once

#include "engine.h"
#include "row.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVector>

// The base table of a one-table select and the recordset's fields matched to its columns.
// Until a table is found nothing can be written.
class RowWriter {
public:
    // Looks the table named in a statement up (as written, ignoring letter case) and reads its
    // columns; false when there is no such table, and nothing can then be written.
    bool findTable(const QSqlDatabase& db, const QString& nameAsWritten);
    // Matches the recordset's fields to the table's columns by name, ignoring letter case; a
    // field without a column (an expression, say) is never written.
    void matchFields(const QStringList& fieldNames);

    QString table() const; // as the schema spells it; empty when none was found
    QString key() const;   // the write-back key as a statement names it
    // Throws StoreError when there is no table to write to.
    void requireWritable() const;
    bool writesField(int field) const;

    // Writes one pending row on db (a new one inserted, a changed one updated in the changed
    // columns) and returns it as it now stands in the table. Leaves row itself untouched, so
    // a caller can drop the result when a later step fails. Throws StoreError when another
    // connection changed or deleted the row since it was read, when a text that is not a
    // number goes to a numeric column (naming the column), or when the table refuses it.
    Row write(const QSqlDatabase& db, const Row& row) const;
    // Deletes a row read from the table, only where it still holds what was read. Throws
    // StoreError as write does.
    void remove(const QSqlDatabase& db, const Row& row) const;

private:
    Row writeMarked(const QSqlDatabase& db, const Row& row) const;
    QVariant columnValue(int field, const QVariant& value) const;
    QString sameAsRead(const Row& row, const Engine& engine, QVariantList* params) const;
    QStringList readBackColumns(QVector<int>* fields) const;
    Row written(const Row& row, qint64 rowid, const QVector<QVariant>& stored) const;
    Row reread(const QSqlDatabase& db, const Row& row, qint64 rowid) const;

    QString mTable; // unquoted; empty when read-only
    QString mKey;
    QString mQuotedTable;
    QVector<TableColumn> mColumns;
    QVector<int> mColumnOf; // per field: index into mColumns, -1 when none
};
