// A server database's side of a copy: its tables and columns read from pg_catalog, rows read
// and written with the server's own $n markers, and the sequences that number a key.
#include "pgcopyside_p.h"

#include "pgengine.h"
#include "store/storesql.h"

#include <QSqlDatabase>
#include <algorithm>

namespace {

using storesql::quoteName;
using Values = CopySide::Values;

// Everything this side asks of the server goes through here as the server's own SQL; params fill
// $1, $2 and so on in list order.
StatementResult run(const QSqlDatabase& db, const QString& sql, const QVariantList& params = {})
{
    return PgEngine::instance().executeNative(db, sql, params);
}

// The sequence that numbers a column by default (identity or serial), or empty.
QString sequenceOf(const QSqlDatabase& db, const QString& table, const QString& column)
{
    // pg_get_serial_sequence parses its first argument as an identifier, folding it to lower case
    // unless quoted, but takes the second literally. So the table is quoted and the column is not.
    const StatementResult r = run(db, QStringLiteral("SELECT pg_get_serial_sequence($1, $2)"),
                                  {quoteName(table), column});
    // A column without a sequence gives NULL, and value() gives an invalid QVariant if no row
    // came; both end as an empty string.
    const QVariant sequence = r.rows.value(0).value(0);
    return sequence.isValid() ? sequence.toString() : QString();
}

// Rows per INSERT: many at once, well below the 65535 parameters of one statement.
int rowsPerInsert(qsizetype columns)
{
    // With 7 columns 30000 / 7 is 4285, cut to 500 rows; with 100 columns it is 300. The inner max
    // avoids dividing by zero, and the lower bound keeps a very wide table at one row a statement.
    return int(std::clamp<qsizetype>(30000 / std::max<qsizetype>(columns, 1), 1, 500));
}

// The INSERT of count rows of columns into table.
QString insertOf(const QString& table, const QStringList& columns, int count)
{
    QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES ").arg(quoteName(table), storesql::quoteNames(columns));
    // Markers count on across rows: two rows of two columns give ($1,$2),($3,$4), so the values
    // must be bound row after row.
    int marker = 0;
    for (int r = 0; r < count; ++r) {
        sql += r ? QStringLiteral(",(") : QStringLiteral("(");
        for (qsizetype c = 0; c < columns.size(); ++c)
            sql += (c ? QStringLiteral(",$") : QStringLiteral("$")) + QString::number(++marker);
        sql += QLatin1Char(')');
    }
    return sql;
}

} // namespace

const PgCopySide& PgCopySide::instance()
{
    static const PgCopySide side;
    return side;
}

// The server's tables but its change history, which stays on the server.
QVector<StoredTable> PgCopySide::tables(const QSqlDatabase& db) const
{
    // One result row per column. The order by oid, then attnum, keeps a table's columns together
    // and in their own order, which the loop below relies on. The fourth field is true only for
    // the sole column of a primary key; a key of several columns marks none of them.
    const StatementResult result = run(db, QStringLiteral(
        "SELECT c.relname, a.attname, t.typname, "
        "EXISTS (SELECT 1 FROM pg_catalog.pg_index i WHERE i.indrelid = c.oid AND i.indisprimary "
        "AND i.indnatts = 1 AND i.indkey[0] = a.attnum) "
        "FROM pg_catalog.pg_class c "
        "JOIN pg_catalog.pg_attribute a ON a.attrelid = c.oid AND a.attnum > 0 AND NOT a.attisdropped "
        "JOIN pg_catalog.pg_type t ON t.oid = a.atttypid "
        "WHERE c.relnamespace = (SELECT oid FROM pg_catalog.pg_namespace WHERE nspname = current_schema()) "
        "AND c.relkind IN ('r', 'p') AND c.relname <> 'tolvarin_history' ORDER BY c.oid, a.attnum"));
    QVector<StoredTable> tables;
    for (const Values& row : result.rows) {
        const QString name = row.at(0).toString();
        if (tables.isEmpty() || tables.last().name != name)
            tables << StoredTable{name, {}, {}, -1};
        // Taken after the append above, which may move the vector's elements.
        StoredTable& t = tables.last();
        t.columns << row.at(1).toString();
        t.types << row.at(2).toString();
        static const QStringList integers{QStringLiteral("int2"), QStringLiteral("int4"), QStringLiteral("int8")};
        // Only a single integer key column is recorded, as its index in columns; otherwise key
        // stays -1 and rows() reads the table unordered.
        if (row.at(3).toLongLong() == 1 && integers.contains(t.types.last()))
            t.key = int(t.columns.size() - 1);
    }
    return tables;
}

QVector<Values> PgCopySide::rows(const QSqlDatabase& db, const StoredTable& t,
                                 const QStringList& columns) const
{
    const QString order = t.key >= 0 ? QStringLiteral(" ORDER BY ") + quoteName(t.columns.at(t.key)) : QString();
    // With no columns, selecting NULL still yields one result row per table row, so the number of
    // rows survives for insertRows.
    StatementResult result = run(db, QStringLiteral("SELECT %1 FROM %2%3")
                                         .arg(columns.isEmpty() ? QStringLiteral("NULL") : storesql::quoteNames(columns),
                                              quoteName(t.name), order));
    QVector<Values> rows;
    rows.reserve(result.rows.size());
    for (Values& row : result.rows) {
        row.resize(columns.size()); // a select of no column reads one NULL
        rows << std::move(row);
    }
    return rows;
}

ColumnKind PgCopySide::kindOf(const QSqlDatabase& db, const StoredTable& t, int column) const
{
    Q_UNUSED(db);
    // These are pg_type's internal names (int4, not integer). Types not listed here, dates among
    // them, count as text.
    const QString type = t.types.at(column);
    if (type == QLatin1String("int2") || type == QLatin1String("int4") || type == QLatin1String("int8")
        || type == QLatin1String("bool") || type == QLatin1String("oid"))
        return ColumnKind::Integer;
    if (type == QLatin1String("float4") || type == QLatin1String("float8"))
        return ColumnKind::Real;
    if (type == QLatin1String("numeric"))
        return ColumnKind::Numeric;
    if (type == QLatin1String("bytea"))
        return ColumnKind::Blob;
    return ColumnKind::Text;
}

qint64 PgCopySide::numberingUsed(const QSqlDatabase& db, const StoredTable& t) const
{
    // The table must have a key: a key of -1 would index outside columns.
    const QString sequence = sequenceOf(db, t.name, t.columns.at(t.key));
    if (sequence.isEmpty())
        return 0;
    // The last number handed out: a fresh sequence has last_value 1 and is_called false, giving 0;
    // one that has handed out 41 gives 41. The sequence name goes in as it is, since the server
    // returns it already quoted where needed.
    const StatementResult used = run(
        db, QStringLiteral("SELECT CASE WHEN is_called THEN last_value ELSE last_value - 1 END FROM %1")
                .arg(sequence));
    return used.rows.value(0).value(0).toLongLong();
}

// As the schema's types become on a server (INTEGER numeric, REAL double precision, TEXT
// text): a file's integer column may hold any number, which only numeric keeps exactly.
QString PgCopySide::typeOf(ColumnKind kind) const
{
    switch (kind) {
    case ColumnKind::Integer:
    case ColumnKind::Numeric:
        return QStringLiteral("numeric");
    case ColumnKind::Real:
        return QStringLiteral("double precision");
    case ColumnKind::Blob:
        return QStringLiteral("bytea");
    case ColumnKind::Text:
        break;
    }
    return QStringLiteral("text");
}

void PgCopySide::insertRows(const QSqlDatabase& db, const QString& table, const QStringList& columns,
                            const QVector<Values>& rows) const
{
    // SQL has no empty VALUES list, so rows without columns are inserted one by one as defaults.
    if (columns.isEmpty()) {
        for (qsizetype r = 0; r < rows.size(); ++r)
            run(db, QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(quoteName(table)));
        return;
    }
    const int batch = rowsPerInsert(columns.size());
    for (qsizetype from = 0; from < rows.size(); from += batch) {
        // 1200 rows of 7 columns go as 500, 500 and 200.
        const int n = int(std::min<qsizetype>(batch, rows.size() - from));
        QVariantList params;
        params.reserve(n * columns.size());
        for (int r = 0; r < n; ++r) {
            // Each row must hold exactly one value per column, in the order of columns, or the
            // values no longer match the markers insertOf numbered.
            for (const QVariant& v : rows.at(from + r))
                params << v;
        }
        run(db, insertOf(table, columns, n), params);
    }
}

void PgCopySide::carryNumbering(const QSqlDatabase& db, const QString& table,
                                const QString& keyColumn, qint64 used) const
{
    const QString sequence = sequenceOf(db, table, keyColumn);
    if (sequence.isEmpty())
        return;
    // With true, the next number follows used: 41 gives 42 at the usual increment of 1. Zero lies
    // below a sequence's default minimum, so an unused numbering is set to 1 with false, which
    // makes 1 the next number. A rollback does not undo setval.
    if (used > 0)
        run(db, QStringLiteral("SELECT setval($1, $2, true)"), {sequence, used});
    else
        run(db, QStringLiteral("SELECT setval($1, 1, false)"), {sequence});
}
