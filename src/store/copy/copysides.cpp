// The two sides of a copy between a file and a server: each side's tables, columns, rows and
// numbering read from its own catalogue, the types a column takes on the other side, and the
// comparison of the rows read back with the source's.
#include "copysides.h"

#include "store/engine.h"
#include "store/sqlite/rawsqlite.h"
#include "store/schema.h"
#include "store/access/storedvalue.h"
#include "store/storeerror.h"
#include "store/storesql.h"

#include <algorithm>

namespace {

using copysides::quoted;
using copysides::Values;

// The kinds of value a column of the file holds (typeof: integer, real, text, blob).
QStringList fileStorageClasses(RawSqlite& db, const QString& table, const QString& column)
{
    RawStatement q(db, QStringLiteral("SELECT DISTINCT typeof(%1) FROM %2 WHERE %1 IS NOT NULL")
                           .arg(quoted(column), quoted(table)));
    QStringList classes;
    while (q.step())
        classes << q.column(0).toString();
    return classes;
}

// A row's values as one text, for sorting the rows of a table without a key.
QString rowText(const Values& row)
{
    QStringList parts;
    for (const QVariant& v : row) {
        if (!v.isValid())
            parts << QStringLiteral("N");
        else if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Double)
            parts << QStringLiteral("#") + QString::number(v.toDouble(), 'g', 17);
        else if (v.typeId() == QMetaType::QByteArray)
            parts << QStringLiteral("B") + QString::fromLatin1(v.toByteArray().toHex());
        else
            parts << QStringLiteral("T") + v.toString();
    }
    return parts.join(QChar(0x1f));
}

} // namespace

namespace copysides {

bool isProgramTable(const QString& name)
{
    static const QStringList names = [] {
        QStringList n;
        for (const QString& statement : SchemaStatements()) {
            if (statement.startsWith(QLatin1String("CREATE TABLE"), Qt::CaseInsensitive))
                n << storesql::unquoteName(statement.section(QLatin1Char(' '), 2, 2));
        }
        return n;
    }();
    for (const QString& n : names) {
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

int indexOfName(const QStringList& names, const QString& name)
{
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (names.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    }
    return -1;
}

QString quoted(const QString& name)
{
    return storesql::quoteName(name);
}

QString columnList(const QStringList& columns)
{
    QStringList q;
    for (const QString& c : columns)
        q << quoted(c);
    return q.join(QLatin1Char(','));
}

// ---- the file -----------------------------------------------------------------------------

// The file's tables in the order they were made, its own (sqlite_...) and the program's
// change logs left out (a server keeps no such log), and its change history, which stays with
// the file (the copy is the first entry of the target's).
QVector<Table> fileTables(RawSqlite& db)
{
    QVector<Table> tables;
    RawStatement list(db, QStringLiteral(
        "SELECT name, sql FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' "
        "ESCAPE '\\' AND name NOT IN ('tolvarin_maplog', 'tolvarin_recordlog', 'tolvarin_history') ORDER BY rowid"));
    while (list.step()) {
        Table t;
        t.name = list.column(0).toString();
        t.autoincrement = list.column(1).toString().contains(QLatin1String("AUTOINCREMENT"), Qt::CaseInsensitive);
        tables << t;
    }
    for (Table& t : tables) {
        RawStatement info(db, QStringLiteral("PRAGMA table_info(%1)").arg(quoted(t.name)));
        int keyParts = 0;
        int keyAt = -1;
        while (info.step()) {
            t.columns << info.column(1).toString();
            t.types << info.column(2).toString();
            if (info.column(5).toLongLong() > 0) {
                ++keyParts;
                keyAt = int(t.columns.size() - 1);
            }
        }
        // Only INTEGER PRIMARY KEY is the rowid itself, numbered in the order rows came.
        if (keyParts == 1 && t.types.at(keyAt).compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0)
            t.key = keyAt;
    }
    return tables;
}

// The file's rows of columns of t, in key order (rowid order for a table without one).
QVector<Values> fileRows(RawSqlite& db, const Table& t, const QStringList& columns)
{
    QString order;
    if (t.key >= 0) {
        order = QStringLiteral(" ORDER BY ") + quoted(t.columns.at(t.key));
    } else {
        for (const char* alias : {"rowid", "_rowid_", "oid"}) {
            if (indexOfName(t.columns, QLatin1String(alias)) < 0) {
                order = QStringLiteral(" ORDER BY ") + QLatin1String(alias);
                break;
            }
        }
    }
    RawStatement select(db, QStringLiteral("SELECT %1 FROM %2%3")
                                .arg(columns.isEmpty() ? QStringLiteral("NULL") : columnList(columns),
                                     quoted(t.name), order));
    QVector<Values> rows;
    while (select.step()) {
        Values row;
        row.reserve(columns.size());
        for (qsizetype c = 0; c < columns.size(); ++c)
            row << select.column(int(c));
        rows << row;
    }
    return rows;
}

// How far the file's numbering has gone in table (AUTOINCREMENT's own count), 0 when unknown.
qint64 fileSequence(RawSqlite& db, const QString& table)
{
    RawStatement has(db, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'sqlite_sequence'"));
    has.step();
    if (has.column(0).toLongLong() == 0)
        return 0;
    RawStatement q(db, QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name = ?"));
    q.bind(1, table);
    return q.step() ? q.column(0).toLongLong() : 0;
}

// ---- the server ---------------------------------------------------------------------------

// The server's tables but its change history, which stays on the server.
QVector<Table> serverTables(const QSqlDatabase& db)
{
    const StatementResult result = EngineOf(db).executeNative(db, QStringLiteral(
        "SELECT c.relname, a.attname, t.typname, "
        "EXISTS (SELECT 1 FROM pg_catalog.pg_index i WHERE i.indrelid = c.oid AND i.indisprimary "
        "AND i.indnatts = 1 AND i.indkey[0] = a.attnum) "
        "FROM pg_catalog.pg_class c "
        "JOIN pg_catalog.pg_attribute a ON a.attrelid = c.oid AND a.attnum > 0 AND NOT a.attisdropped "
        "JOIN pg_catalog.pg_type t ON t.oid = a.atttypid "
        "WHERE c.relnamespace = (SELECT oid FROM pg_catalog.pg_namespace WHERE nspname = current_schema()) "
        "AND c.relkind IN ('r', 'p') AND c.relname <> 'tolvarin_history' ORDER BY c.oid, a.attnum"));
    QVector<Table> tables;
    for (const Values& row : result.rows) {
        const QString name = row.at(0).toString();
        if (tables.isEmpty() || tables.last().name != name)
            tables << Table{name, {}, {}, -1, false};
        Table& t = tables.last();
        t.columns << row.at(1).toString();
        t.types << row.at(2).toString();
        static const QStringList integers{QStringLiteral("int2"), QStringLiteral("int4"), QStringLiteral("int8")};
        if (row.at(3).toLongLong() == 1 && integers.contains(t.types.last()))
            t.key = int(t.columns.size() - 1);
    }
    return tables;
}

QVector<Values> serverRows(const QSqlDatabase& db, const Table& t, const QStringList& columns)
{
    const QString order = t.key >= 0 ? QStringLiteral(" ORDER BY ") + quoted(t.columns.at(t.key)) : QString();
    StatementResult result = EngineOf(db).executeNative(
        db, QStringLiteral("SELECT %1 FROM %2%3")
                .arg(columns.isEmpty() ? QStringLiteral("NULL") : columnList(columns), quoted(t.name), order));
    QVector<Values> rows;
    rows.reserve(result.rows.size());
    for (Values& row : result.rows) {
        row.resize(columns.size()); // a select of no column reads one NULL
        rows << std::move(row);
    }
    return rows;
}

// The sequence that numbers a server column by default (identity or serial), or empty.
QString serverSequence(const QSqlDatabase& db, const QString& table, const QString& column)
{
    const StatementResult r = EngineOf(db).executeNative(
        db, QStringLiteral("SELECT pg_get_serial_sequence($1, $2)"), {quoted(table), column});
    const QVariant sequence = r.rows.value(0).value(0);
    return sequence.isValid() ? sequence.toString() : QString();
}

// The server type a column of the file becomes: as the schema's types become (INTEGER
// numeric, REAL double precision, TEXT text); a column of no declared type takes what it holds.
QString serverType(RawSqlite& db, const Table& t, int column)
{
    if (column == t.key)
        return QStringLiteral("bigint GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY");
    const QString type = t.types.at(column).toUpper();
    if (type.contains(QLatin1String("INT")))
        return QStringLiteral("numeric");
    if (type.contains(QLatin1String("CHAR")) || type.contains(QLatin1String("CLOB")) || type.contains(QLatin1String("TEXT")))
        return QStringLiteral("text");
    if (type.contains(QLatin1String("REAL")) || type.contains(QLatin1String("FLOA")) || type.contains(QLatin1String("DOUB")))
        return QStringLiteral("double precision");
    if (!type.isEmpty() && !type.contains(QLatin1String("BLOB")))
        return QStringLiteral("numeric");
    const QStringList held = fileStorageClasses(db, t.name, t.columns.at(column));
    if (held.isEmpty() || held == QStringList{QStringLiteral("text")})
        return QStringLiteral("text");
    if (held == QStringList{QStringLiteral("blob")})
        return QStringLiteral("bytea");
    if (!held.contains(QStringLiteral("text")) && !held.contains(QStringLiteral("blob")))
        return QStringLiteral("numeric");
    throw StoreError(QStringLiteral("表“%1”的“%2”列中既有文字或二进制数据又有数字,服务器的一列只能存一种,"
                                    "无法原样复制。")
                         .arg(t.name, t.columns.at(column)));
}

// The file type a column of the server becomes.
QString fileType(const Table& t, int column)
{
    const QString type = t.types.at(column);
    if (column == t.key)
        return QStringLiteral("INTEGER PRIMARY KEY");
    if (type == QLatin1String("int2") || type == QLatin1String("int4") || type == QLatin1String("int8")
        || type == QLatin1String("bool") || type == QLatin1String("oid"))
        return QStringLiteral("INTEGER");
    if (type == QLatin1String("float4") || type == QLatin1String("float8"))
        return QStringLiteral("REAL");
    if (type == QLatin1String("numeric"))
        return QStringLiteral("NUMERIC");
    if (type == QLatin1String("bytea"))
        return QStringLiteral("BLOB");
    return QStringLiteral("TEXT");
}

// ---- both -----------------------------------------------------------------------------------

void compareRows(const QString& table, const QStringList& columns, QVector<Values> read,
                 QVector<Values> written, bool keyed, const QString& readSide)
{
    if (read.size() != written.size())
        throw StoreError(QStringLiteral("核对失败:复制后的表“%1”有 %2 行,%3中有 %4 行。")
                             .arg(table).arg(written.size()).arg(readSide).arg(read.size()));
    if (!keyed) {
        const auto byText = [](const Values& a, const Values& b) { return rowText(a) < rowText(b); };
        std::sort(read.begin(), read.end(), byText);
        std::sort(written.begin(), written.end(), byText);
    }
    for (qsizetype r = 0; r < read.size(); ++r) {
        for (qsizetype c = 0; c < columns.size(); ++c) {
            if (!SameStoredValue(read.at(r).at(c), written.at(r).at(c)))
                throw StoreError(QStringLiteral("核对失败:复制后的表“%1”第 %2 行“%3”列是%4,%5中是%6。")
                                     .arg(table)
                                     .arg(r + 1)
                                     .arg(columns.at(c), ShownStoredValue(written.at(r).at(c)), readSide,
                                          ShownStoredValue(read.at(r).at(c))));
        }
    }
}

} // namespace copysides
