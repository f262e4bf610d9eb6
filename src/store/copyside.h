// One side of a copy between two databases (store/copy), as its engine keeps it: what the
// database holds, read from its own catalogue, the type a column takes there, and how rows and
// a key's numbering are written into it. The copy asks each side's engine (Engine::copySide)
// and knows none itself.
#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

class QSqlDatabase;

// A table as one side has it: its columns with their types as that side names them, and the
// column that numbers its rows (an integer primary key), if it has one.
struct StoredTable {
    QString name;
    QStringList columns;
    QStringList types;
    int key = -1;
};

// What a column holds, in words every engine has a type for.
enum class ColumnKind { Integer, Real, Numeric, Text, Blob };

class CopySide {
public:
    using Values = QVector<QVariant>;

    virtual ~CopySide() = default;

    // The statement that opens a read-only transaction seeing one state of the database until
    // it ends (COMMIT).
    virtual QString beginSnapshot() const = 0;
    // Readies a connection on a database that nobody else uses yet and that a failure throws
    // away for taking many rows: what guards only against a crash may go.
    virtual void prepareBulkLoad(const QSqlDatabase& db) const = 0;

    // Every table of the database in the order they were made, the engine's own and the
    // program's change logs left out. Throws StoreError.
    virtual QVector<StoredTable> tables(const QSqlDatabase& db) const = 0;
    // The rows of columns of table, in key order (without a key, the order they were added
    // in), each value as stored: no value as an invalid QVariant, integers as qlonglong,
    // reals as double, texts as QString, blobs as QByteArray. Throws StoreError.
    virtual QVector<Values> rows(const QSqlDatabase& db, const StoredTable& table,
                                 const QStringList& columns) const = 0;
    // What column of table holds. Throws StoreError when no one kind says it (a column of no
    // declared type holding both numbers and texts or blobs).
    virtual ColumnKind kindOf(const QSqlDatabase& db, const StoredTable& table, int column) const = 0;
    // How far the numbering of table's key has gone as this side keeps count: the highest
    // number it used or handed out; 0 when it keeps none. Throws StoreError.
    virtual qint64 numberingUsed(const QSqlDatabase& db, const StoredTable& table) const = 0;

    // The type a column of kind takes here, and that of a key numbering its rows.
    virtual QString typeOf(ColumnKind kind) const = 0;
    virtual QString keyType() const = 0;
    // Why no table of that name can be made here; empty when one can.
    virtual QString whyNoTable(const QString& name) const = 0;
    // Writes rows (values in the order of columns) into table. Throws StoreError.
    virtual void insertRows(const QSqlDatabase& db, const QString& table, const QStringList& columns,
                            const QVector<Values>& rows) const = 0;
    // Makes the numbering of keyColumn of table go on past used, where this side keeps one.
    // Throws StoreError.
    virtual void carryNumbering(const QSqlDatabase& db, const QString& table,
                                const QString& keyColumn, qint64 used) const = 0;
};
