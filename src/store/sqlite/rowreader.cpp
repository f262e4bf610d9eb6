// Reading a query's rows: the first through the driver, the rest from the SQLite statement,
// converted as the driver converts them.
#include "rowreader_p.h"

#include "store/failuretext.h"
#include "store/storeerror.h"

#include <QSqlError>
#include <QSqlResult>
#include <sqlite3.h>

sqlite3_stmt* statementHandle(const QSqlQuery& query)
{
    const QVariant handle = query.result() ? query.result()->handle() : QVariant();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3_stmt*") != 0)
        return nullptr;
    return *static_cast<sqlite3_stmt* const*>(handle.constData());
}

namespace {

// One column of the statement's current row, as the Qt SQLite driver gives it.
QVariant columnVariant(sqlite3_stmt* stmt, int i, QSql::NumericalPrecisionPolicy precision)
{
    switch (sqlite3_column_type(stmt, i)) {
    case SQLITE_BLOB:
        return QByteArray(static_cast<const char*>(sqlite3_column_blob(stmt, i)),
                          sqlite3_column_bytes(stmt, i));
    case SQLITE_INTEGER:
        return QVariant(qint64(sqlite3_column_int64(stmt, i)));
    case SQLITE_FLOAT:
        switch (precision) {
        case QSql::LowPrecisionInt32:
            return QVariant(sqlite3_column_int(stmt, i));
        case QSql::LowPrecisionInt64:
            return QVariant(qint64(sqlite3_column_int64(stmt, i)));
        case QSql::LowPrecisionDouble:
        case QSql::HighPrecision:
        default:
            return QVariant(sqlite3_column_double(stmt, i));
        }
    case SQLITE_NULL:
        return QVariant(QMetaType::fromType<QString>());
    default: {
        // The file's own UTF-8, decoded here: SQLite's own decoding into UTF-16 is slower.
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
        return QString::fromUtf8(text, sqlite3_column_bytes(stmt, i));
    }
    }
}

// The row stmt stands on.
Row statementRow(sqlite3_stmt* stmt, int hidden, int width, QSql::NumericalPrecisionPolicy precision)
{
    Row row;
    row.values.reserve(width);
    for (int i = 0; i < width; ++i)
        row.values.append(columnVariant(stmt, i + hidden, precision));
    if (hidden)
        row.rowid = sqlite3_column_int64(stmt, 0);
    return row;
}

void readRemainingRows(sqlite3_stmt* stmt, int hidden, int width,
                       QSql::NumericalPrecisionPolicy precision, QVector<Row>* rows,
                       const QString& statement)
{
    for (;;) {
        int res = sqlite3_step(stmt);
        if (res == SQLITE_DONE)
            return;
        if (res != SQLITE_ROW) {
            // A plain SQLITE_ERROR names its real code only once the statement is reset.
            if (res == SQLITE_ERROR)
                res = sqlite3_reset(stmt);
            sqlite3* db = sqlite3_db_handle(stmt);
            const QString why = QString(static_cast<const QChar*>(sqlite3_errmsg16(db)));
            if (res != SQLITE_ERROR)
                sqlite3_reset(stmt);
            throw StoreError(SqliteReadFailureMessage(res, why, statement));
        }
        rows->append(statementRow(stmt, hidden, width, precision));
    }
}

// The row the query stands on.
Row currentRow(const QSqlQuery& query, int hidden, int width)
{
    Row row;
    row.values.reserve(width);
    for (int i = 0; i < width; ++i)
        row.values.append(query.value(i + hidden));
    if (hidden)
        row.rowid = query.value(0).toLongLong();
    return row;
}

} // namespace

void readStatementRows(sqlite3_stmt* stmt, int hidden, int width, QSql::NumericalPrecisionPolicy precision,
                       const QString& statement, QVector<Row>* rows)
{
    rows->append(statementRow(stmt, hidden, width, precision));
    readRemainingRows(stmt, hidden, width, precision, rows, statement);
}

void readAllRows(QSqlQuery& query, int hidden, int width, const QString& statement,
                 QVector<Row>* rows)
{
    if (query.next()) {
        // The driver has already stepped to the first row; it is read through the query.
        rows->append(currentRow(query, hidden, width));
        // The rest are read from the statement itself, converted as the driver converts
        // them: going through the driver's row cache copies every value twice more, which
        // made opening a large table several times slower than the read itself.
        sqlite3_stmt* stmt = statementHandle(query);
        if (stmt) {
            readRemainingRows(stmt, hidden, width, query.numericalPrecisionPolicy(), rows,
                              statement);
        } else {
            while (query.next())
                rows->append(currentRow(query, hidden, width));
        }
    }
    if (query.lastError().isValid())
        throw StoreError(SqliteReadFailureMessage(query.lastError().nativeErrorCode().toInt(),
                                                  query.lastError().text(), statement));
    query.finish(); // no read lock may outlive the fetch
}
