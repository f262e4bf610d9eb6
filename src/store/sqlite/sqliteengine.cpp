// The SQLite engine: statements through Qt's driver, rows read from the SQLite statement,
// tables and their column affinities from the schema, written back by rowid.
#include "sqliteengine_p.h"

#include "rawsqlite.h"
#include "rowreader_p.h"
#include "sqlitecopyside_p.h"
#include "sqlitechangefeed.h"
#include "sqlitehistory_p.h"
#include "store/connection.h"
#include "store/failuretext.h"
#include "store/storeerror.h"
#include "sqliterun.h"
#include "store/storesql.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <sqlite3.h>

#include <memory>

namespace {

// SQLite's rules for the affinity of a declared column type.
Affinity affinityOf(const QString& declaredType)
{
    const QString t = declaredType.toUpper();
    if (t.contains(QLatin1String("INT")))
        return Affinity::Numeric;
    if (t.contains(QLatin1String("CHAR")) || t.contains(QLatin1String("CLOB"))
        || t.contains(QLatin1String("TEXT")))
        return Affinity::Text;
    if (t.isEmpty() || t.contains(QLatin1String("BLOB")))
        return Affinity::Blob;
    return Affinity::Numeric; // REAL, FLOA, DOUB, NUMERIC, DECIMAL, ...
}

// A value bound as the driver binds it (after storesql::bindable's widening): no value as
// null, whole numbers as integers, reals as reals, bytes as a blob, the rest as text.
void bindValue(sqlite3_stmt* stmt, int index, const QVariant& given)
{
    const QVariant value = storesql::bindable(given);
    switch (value.typeId()) {
    case QMetaType::UnknownType:
        sqlite3_bind_null(stmt, index);
        return;
    case QMetaType::Int:
    case QMetaType::LongLong:
        sqlite3_bind_int64(stmt, index, value.toLongLong());
        return;
    case QMetaType::Double:
        sqlite3_bind_double(stmt, index, value.toDouble());
        return;
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        sqlite3_bind_blob(stmt, index, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
        return;
    }
    default: {
        const QByteArray text = value.toString().toUtf8();
        sqlite3_bind_text(stmt, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
    }
    }
}

// Qt's driver hands SQLite each '?' as a named marker (:0, :1, ...), and SQLite looks each name
// up among the ones before it, a cost that grows with the square of their number; Qt's binding
// of each value costs as much again. A read of that many values (the map's told rows, whose
// number changes from one read to the next, so that no kept statement serves) is prepared as
// written on the connection's own handle. Fewer values are cheaper through a kept statement.
constexpr qsizetype kManyMarkers = 100;

struct Finalize {
    void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
};

[[noreturn]] void refused(const QSqlDatabase& db, int code, sqlite3* handle, const QString& statement)
{
    const QString why = QString(static_cast<const QChar*>(sqlite3_errmsg16(handle)));
    if ((code & 0xff) == SQLITE_BUSY || (code & 0xff) == SQLITE_LOCKED)
        throw StoreError(storesql::lockedMessage(db.databaseName(), busyTimeoutMs()));
    throw StoreError(SqliteReadFailureMessage(code, why, statement));
}

// readRows for a select of many values; false where the connection has no SQLite handle.
bool readWithManyValues(const QSqlDatabase& db, const QString& statement, const QVariantList& params,
                        int hidden, const QString& shownStatement, QStringList* fieldNames,
                        QVector<Row>* rows)
{
    sqlite3* handle = SqliteHandleOf(db);
    if (!handle)
        return false;
    const QByteArray sql = statement.toUtf8();
    sqlite3_stmt* made = nullptr;
    const int prepared = sqlite3_prepare_v2(handle, sql.constData(), int(sql.size()), &made, nullptr);
    const std::unique_ptr<sqlite3_stmt, Finalize> stmt(made); // finalised, so no read lock stays
    if (prepared != SQLITE_OK)
        refused(db, prepared, handle, statement);
    if (sqlite3_bind_parameter_count(made) != params.size())
        throw StoreError(SqliteReadFailureMessage(SQLITE_RANGE, QStringLiteral("参数个数不符"), statement));
    for (qsizetype i = 0; i < params.size(); ++i)
        bindValue(made, int(i) + 1, params.at(i));
    const int total = sqlite3_column_count(made);
    for (int i = hidden; i < total; ++i) // named as the driver names them
        *fieldNames << QString::fromUtf8(sqlite3_column_name(made, i)).remove(QLatin1Char('"'));
    const int first = sqlite3_step(made);
    if (first == SQLITE_ROW)
        readStatementRows(made, hidden, total - hidden, db.numericalPrecisionPolicy(), shownStatement, rows);
    else if (first != SQLITE_DONE)
        refused(db, first == SQLITE_ERROR ? sqlite3_reset(made) : first, handle, shownStatement);
    return true;
}

} // namespace

const SqliteEngine& SqliteEngine::instance()
{
    static const SqliteEngine engine;
    return engine;
}

QString SqliteEngine::name() const
{
    return QStringLiteral("SQLite");
}

StatementResult SqliteEngine::execute(const QSqlDatabase& db, const QString& statement,
                                      const QVariantList& params) const
{
    auto query = storesql::run(db, statement, params);
    StatementResult result;
    if (query.isSelect()) {
        const int width = query.record().count();
        while (query.next()) {
            QVector<QVariant> row;
            row.reserve(width);
            for (int i = 0; i < width; ++i)
                row.append(query.value(i));
            result.rows.append(std::move(row));
        }
    }
    result.rowsAffected = query.numRowsAffected();
    result.lastInsertId = query.lastInsertId();
    query.finish();
    return result;
}

void SqliteEngine::insertRows(const QSqlDatabase& db, const QString& insert,
                              const QVector<QVariantList>& rows) const
{
    if (rows.isEmpty())
        return;
    QStringList markers;
    for (qsizetype i = 0; i < rows.first().size(); ++i)
        markers << QStringLiteral("?");
    const QString statement = insert + QStringLiteral(" Values (") + markers.join(QLatin1Char(',')) + QLatin1Char(')');
    // The first row as every statement runs (the checks of a write, the driver's messages),
    // the others through the same prepared statement, bound and stepped as a bulk load is.
    auto query = storesql::run(db, statement, rows.first());
    sqlite3_stmt* stmt = statementHandle(query.query());
    for (qsizetype r = 1; r < rows.size(); ++r) {
        if (!stmt) {
            storesql::runAgain(db, query, statement, rows.at(r));
            continue;
        }
        sqlite3_reset(stmt);
        const QVariantList& values = rows.at(r);
        for (qsizetype i = 0; i < values.size(); ++i)
            bindValue(stmt, int(i) + 1, values.at(i));
        int res = sqlite3_step(stmt);
        if (res != SQLITE_DONE && res != SQLITE_ROW) {
            // A plain SQLITE_ERROR names its real code only once the statement is reset.
            if (res == SQLITE_ERROR)
                res = sqlite3_reset(stmt);
            const QString why = QString(static_cast<const QChar*>(sqlite3_errmsg16(sqlite3_db_handle(stmt))));
            sqlite3_reset(stmt);
            if ((res & 0xff) == SQLITE_BUSY || (res & 0xff) == SQLITE_LOCKED)
                throw StoreError(storesql::lockedMessage(db.databaseName(), busyTimeoutMs()));
            throw StoreError(SqliteFailureMessage(res, why, statement));
        }
    }
    if (stmt)
        sqlite3_clear_bindings(stmt);
    query.finish();
}

void SqliteEngine::readRows(const QSqlDatabase& db, const QString& statement,
                            const QVariantList& params, int hidden,
                            const QString& shownStatement, QStringList* fieldNames,
                            QVector<Row>* rows) const
{
    if (params.size() > kManyMarkers
        && readWithManyValues(db, statement, params, hidden, shownStatement, fieldNames, rows))
        return;
    auto query = storesql::run(db, statement, params);
    const QSqlRecord record = query.record();
    const int total = record.count();
    for (int i = hidden; i < total; ++i)
        *fieldNames << record.fieldName(i);
    readAllRows(query.query(), hidden, total - hidden, shownStatement, rows);
}

bool SqliteEngine::findTable(const QSqlDatabase& db, const QString& nameAsWritten,
                             TableInfo* table) const
{
    auto info = storesql::run(
        db, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name = ? "
                           "COLLATE NOCASE"),
        {storesql::unquoteName(nameAsWritten)});
    if (!info.next())
        return false;
    table->name = info.value(0).toString();
    info.finish();
    table->key = QStringLiteral("rowid");
    table->columns.clear();
    auto columns = storesql::run(
        db, QStringLiteral("SELECT name, type FROM pragma_table_info(?)"), {table->name});
    while (columns.next())
        table->columns.append(
            {columns.value(0).toString(), affinityOf(columns.value(1).toString())});
    columns.finish();
    return true;
}

std::unique_ptr<ChangeFeed> SqliteEngine::makeChangeFeed(const QString& connectionName) const
{
    return std::make_unique<SqliteChangeFeed>(connectionName);
}

bool SqliteEngine::ensureChangeHistory(const QString& connectionName) const
{
    return EnsureSqliteChangeHistory(connectionName);
}

const CopySide& SqliteEngine::copySide() const
{
    return SqliteCopySide::instance();
}
