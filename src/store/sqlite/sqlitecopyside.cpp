// A database file's side of a copy: its tables, columns and rows read through SQLite's own
// statements on the connection's handle, where every value keeps its storage class (Qt Sql
// hides it), and written the same way.
#include "sqlitecopyside_p.h"

#include "rawsqlite.h"
#include "store/engine.h"
#include "store/storeerror.h"
#include "store/storesql.h"

#include <QSqlDatabase>
#include <algorithm>
#include <sqlite3.h>

namespace {

using storesql::quoteName;

// Turns a missing handle into a StoreError, so the callers below use the result without a null
// test. The handle still belongs to db's connection: it must not be closed here, nor kept past
// that connection.
sqlite3* handleOf(const QSqlDatabase& db)
{
    sqlite3* handle = SqliteHandleOf(db);
    if (!handle)
        throw StoreError(QStringLiteral("数据库连接“%1”不是 SQLite 数据库文件的连接。").arg(db.connectionName()));
    return handle;
}

// The kinds of value a column of the file holds (typeof: integer, real, text, blob).
QStringList storageClasses(sqlite3* db, const QString& table, const QString& column)
{
    // Both names go in through one arg() call, so a column whose own name contains %2 is not
    // substituted a second time. Nulls are left out, so a column of nothing but nulls gives an
    // empty list, as an empty table does. The whole table is scanned.
    RawStatement q(db, QStringLiteral("SELECT DISTINCT typeof(%1) FROM %2 WHERE %1 IS NOT NULL")
                           .arg(quoteName(column), quoteName(table)));
    QStringList classes;
    while (q.step())
        classes << q.column(0).toString();
    return classes;
}

// AUTOINCREMENT's count for table, 0 when the file keeps none.
qint64 sequenceOf(sqlite3* db, const QString& table)
{
    // SQLite makes sqlite_sequence only with the first AUTOINCREMENT table. In a file without one,
    // the SELECT below could not even be prepared, hence this look first.
    RawStatement has(db, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'sqlite_sequence'"));
    has.step();
    if (has.column(0).toLongLong() == 0)
        return 0;
    RawStatement q(db, QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name = ?"));
    q.bind(1, table);
    return q.step() ? q.column(0).toLongLong() : 0;
}

} // namespace

const SqliteCopySide& SqliteCopySide::instance()
{
    static const SqliteCopySide side;
    return side;
}

void SqliteCopySide::prepareBulkLoad(const QSqlDatabase& db) const
{
    const Engine& engine = EngineOf(db);
    engine.execute(db, QStringLiteral("PRAGMA journal_mode = OFF"));
    engine.execute(db, QStringLiteral("PRAGMA synchronous = OFF"));
}

// The file's tables in the order they were made, its own (sqlite_...) and the program's
// change logs left out (a server keeps no such log), and its change history, which stays with
// the file (the copy is the first entry of the target's).
QVector<StoredTable> SqliteCopySide::tables(const QSqlDatabase& db) const
{
    sqlite3* handle = handleOf(db);
    QVector<StoredTable> tables;
    // The underscore is escaped because LIKE takes a bare one for any character: a user's table
    // named sqlite1data would otherwise be left out as well.
    RawStatement list(handle, QStringLiteral(
        "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' "
        "ESCAPE '\\' AND name NOT IN ('tolvarin_maplog', 'tolvarin_recordlog', 'tolvarin_history') ORDER BY rowid"));
    while (list.step()) {
        StoredTable t;
        t.name = list.column(0).toString();
        tables << t;
    }
    for (StoredTable& t : tables) {
        // Of table_info's columns, 1 is the name, 2 the declared type and 5 the column's place in
        // the primary key, counted from 1, with 0 for a column outside it.
        RawStatement info(handle, QStringLiteral("PRAGMA table_info(%1)").arg(quoteName(t.name)));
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

QVector<CopySide::Values> SqliteCopySide::rows(const QSqlDatabase& db, const StoredTable& t,
                                               const QStringList& columns) const
{
    QString order;
    if (t.key >= 0) {
        order = QStringLiteral(" ORDER BY ") + quoteName(t.columns.at(t.key));
    } else {
        // A real column named rowid hides the alias of that name, so the first alias no column has
        // taken is used: a table with its own rowid column is sorted by _rowid_. With all three
        // taken, the rows come in no stated order.
        for (const char* alias : {"rowid", "_rowid_", "oid"}) {
            if (storesql::indexOfName(t.columns, QLatin1String(alias)) < 0) {
                order = QStringLiteral(" ORDER BY ") + QLatin1String(alias);
                break;
            }
        }
    }
    // With no columns asked for, NULL is selected so that each record still yields a row, an empty
    // one; insertRows() turns each of these into a row of defaults.
    RawStatement select(handleOf(db), QStringLiteral("SELECT %1 FROM %2%3")
                                          .arg(columns.isEmpty() ? QStringLiteral("NULL") : storesql::quoteNames(columns),
                                               quoteName(t.name), order));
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

ColumnKind SqliteCopySide::kindOf(const QSqlDatabase& db, const StoredTable& t, int column) const
{
    // The order of the tests decides, as in SQLite: FLOATING POINT contains INT and so counts as
    // Integer, before FLOA is looked for. DATETIME and DECIMAL(10,2) match none of the names and
    // come out as Numeric.
    const QString type = t.types.at(column).toUpper();
    if (type.contains(QLatin1String("INT")))
        return ColumnKind::Integer;
    if (type.contains(QLatin1String("CHAR")) || type.contains(QLatin1String("CLOB")) || type.contains(QLatin1String("TEXT")))
        return ColumnKind::Text;
    if (type.contains(QLatin1String("REAL")) || type.contains(QLatin1String("FLOA")) || type.contains(QLatin1String("DOUB")))
        return ColumnKind::Real;
    if (!type.isEmpty() && !type.contains(QLatin1String("BLOB")))
        return ColumnKind::Numeric;
    // Only a column with no declared type, or a BLOB one, gets here. Integers and reals together
    // make Numeric, nothing but nulls makes Text, and text beside integers, or beside blobs, is
    // refused.
    const QStringList held = storageClasses(handleOf(db), t.name, t.columns.at(column));
    if (held.isEmpty() || held == QStringList{QStringLiteral("text")})
        return ColumnKind::Text;
    if (held == QStringList{QStringLiteral("blob")})
        return ColumnKind::Blob;
    if (!held.contains(QStringLiteral("text")) && !held.contains(QStringLiteral("blob")))
        return ColumnKind::Numeric;
    throw StoreError(QStringLiteral("表“%1”的“%2”列中既有文字或二进制数据又有数字,服务器的一列只能存一种,"
                                    "无法原样复制。")
                         .arg(t.name, t.columns.at(column)));
}

qint64 SqliteCopySide::numberingUsed(const QSqlDatabase& db, const StoredTable& t) const
{
    // Needs a table whose key was found (t.key >= 0). If row 9 was deleted and 7 is now the
    // highest, AUTOINCREMENT's count still says 9, and 9 is returned. On an empty table max()
    // gives null, which reads as 0.
    sqlite3* handle = handleOf(db);
    RawStatement highest(handle, QStringLiteral("SELECT max(%1) FROM %2")
                                     .arg(quoteName(t.columns.at(t.key)), quoteName(t.name)));
    highest.step();
    return std::max(highest.column(0).toLongLong(), sequenceOf(handle, t.name));
}

QString SqliteCopySide::typeOf(ColumnKind kind) const
{
    // There is no default case, so a compiler that checks switches can point out a kind added
    // later. Text leaves the switch for the return below.
    switch (kind) {
    case ColumnKind::Integer:
        return QStringLiteral("INTEGER");
    case ColumnKind::Real:
        return QStringLiteral("REAL");
    case ColumnKind::Numeric:
        return QStringLiteral("NUMERIC");
    case ColumnKind::Blob:
        return QStringLiteral("BLOB");
    case ColumnKind::Text:
        break;
    }
    return QStringLiteral("TEXT");
}

QString SqliteCopySide::whyNoTable(const QString& name) const
{
    // Case is ignored because SQLite reserves the prefix in any case. An empty answer means the
    // name can be used.
    if (name.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive))
        return QStringLiteral("表“%1”的名称以 sqlite_ 开头,SQLite 不允许这样的表名。").arg(name);
    return QString();
}

void SqliteCopySide::insertRows(const QSqlDatabase& db, const QString& table,
                                const QStringList& columns, const QVector<Values>& rows) const
{
    QStringList marks;
    for (qsizetype c = 0; c < columns.size(); ++c)
        marks << QStringLiteral("?");
    // One statement serves all the rows. Each row must hold one value per column, in the order of
    // columns, since the binding below goes by the row's own length. No transaction is begun here;
    // outside one, SQLite commits each row by itself.
    RawStatement insert(handleOf(db), columns.isEmpty()
                                          ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(quoteName(table))
                                          : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                                .arg(quoteName(table), storesql::quoteNames(columns),
                                                     marks.join(QLatin1Char(','))));
    for (const Values& row : rows) {
        for (qsizetype c = 0; c < row.size(); ++c)
            insert.bind(int(c + 1), row.at(c));
        insert.step();
        // A statement that has been stepped takes no new values until it is reset.
        insert.reset();
    }
}

void SqliteCopySide::carryNumbering(const QSqlDatabase& db, const QString& table,
                                    const QString& keyColumn, qint64 used) const
{
    Q_UNUSED(keyColumn); // a table has one rowid
    sqlite3* handle = handleOf(db);
    RawStatement autoincrement(handle, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = ? "
                                                      "AND sql LIKE '%AUTOINCREMENT%'"));
    autoincrement.bind(1, table);
    autoincrement.step();
    // The count is only ever raised. Inserting rows with their keys has already moved it to the
    // highest of them, say 7; a used of 9 lifts it to 9, so that the next new row gets 10 and no
    // number is given twice.
    if (autoincrement.column(0).toLongLong() == 0 || used <= sequenceOf(handle, table))
        return;
    RawStatement update(handle, QStringLiteral("UPDATE sqlite_sequence SET seq = ? WHERE name = ?"));
    update.bind(1, QVariant(used));
    update.bind(2, table);
    update.step();
    // A table that has had no row yet has no line in sqlite_sequence, so the UPDATE changes
    // nothing and the line is added. The number of changes must be read before any other write on
    // this handle replaces it.
    if (sqlite3_changes(handle) == 0) {
        RawStatement add(handle, QStringLiteral("INSERT INTO sqlite_sequence (name, seq) VALUES (?, ?)"));
        add.bind(1, table);
        add.bind(2, QVariant(used));
        add.step();
    }
}
