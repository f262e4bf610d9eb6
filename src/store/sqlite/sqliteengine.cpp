// The SQLite engine: statements through Qt's driver, rows read from the SQLite statement,
// tables and their column affinities from the schema, written back by rowid.
#include "sqliteengine_p.h"

#include "rowreader_p.h"
#include "sqlitecopyside_p.h"
#include "sqlitechangefeed.h"
#include "sqlitehistory_p.h"
#include "store/storesql.h"

#include <QSqlQuery>
#include <QSqlRecord>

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
    QSqlQuery query = storesql::run(db, statement, params);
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

void SqliteEngine::readRows(const QSqlDatabase& db, const QString& statement,
                            const QVariantList& params, int hidden,
                            const QString& shownStatement, QStringList* fieldNames,
                            QVector<Row>* rows) const
{
    QSqlQuery query = storesql::run(db, statement, params);
    const QSqlRecord record = query.record();
    const int total = record.count();
    for (int i = hidden; i < total; ++i)
        *fieldNames << record.fieldName(i);
    readAllRows(query, hidden, total - hidden, shownStatement, rows);
}

bool SqliteEngine::findTable(const QSqlDatabase& db, const QString& nameAsWritten,
                             TableInfo* table) const
{
    QSqlQuery info = storesql::run(
        db, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name = ? "
                           "COLLATE NOCASE"),
        {storesql::unquoteName(nameAsWritten)});
    if (!info.next())
        return false;
    table->name = info.value(0).toString();
    info.finish();
    table->key = QStringLiteral("rowid");
    table->columns.clear();
    QSqlQuery columns = storesql::run(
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
