// Running the store's statements on a database file through Qt's SQLite driver: a write to a
// file whose path leads nowhere refused, a dropped change log made again, and what the driver
// said turned into a StoreError.
#include "sqliterun.h"

#include "changelog.h"
#include "statementcache.h"
#include "filepresence.h"
#include "store/connection.h"
#include "store/failuretext.h"
#include "store/storeerror.h"
#include "store/storesql.h"

#include <QSqlError>
#include <sqlite3.h>

#include <optional>
#include <utility>

namespace storesql {

bool isBusy(const QSqlError& error)
{
    // SQLITE_BUSY (5) and SQLITE_LOCKED (6), plain or extended.
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok);
    if (ok)
        return (code & 0xff) == 5 || (code & 0xff) == 6;
    // Without a code, SQLite's own words; a trigger's message may say "locked" too.
    return error.databaseText().contains(QLatin1String("database is locked"), Qt::CaseInsensitive)
        || error.databaseText().contains(QLatin1String("database table is locked"), Qt::CaseInsensitive);
}

QString lockedMessage(const QString& path, int timeoutMs)
{
    return QStringLiteral("数据库文件“%1”正被其他程序锁定,等待 %2 秒后仍无法使用。")
        .arg(path)
        .arg(timeoutMs / 1000.0);
}

namespace {

[[noreturn]] void failed(const QSqlDatabase& db, const QSqlQuery& query, const QString& statement)
{
    const QSqlError error = query.lastError();
    // A lock held past the wait is named as such; its driver text says only "locked".
    if (isBusy(error))
        throw StoreError(lockedMessage(db.databaseName(), busyTimeoutMs()));
    throw StoreError(StatementFailureMessage(error, statement));
}

// True for a statement that changes the database or opens a write transaction.
bool writes(const QString& statement)
{
    static const QLatin1String kWords[] = {QLatin1String("INSERT"), QLatin1String("UPDATE"),
                                           QLatin1String("DELETE"), QLatin1String("REPLACE"),
                                           QLatin1String("BEGIN")};
    const QString head = statement.trimmed().left(8);
    for (const QLatin1String& word : kWords) {
        if (head.startsWith(word, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

} // namespace

FileQuery::FileQuery(QSqlQuery&& query, const QSqlDatabase& db, const QString& statement,
                     quint64 generation, qsizetype values)
    : QSqlQuery(std::move(query)),
      mConnection(generation ? db.connectionName() : QString()),
      mStatement(statement),
      mGeneration(generation),
      mValues(values)
{
}

FileQuery::FileQuery(FileQuery&& other) noexcept
    : QSqlQuery(std::move(other.query())),
      mConnection(std::exchange(other.mConnection, QString())),
      mStatement(std::move(other.mStatement)),
      mGeneration(other.mGeneration),
      mValues(other.mValues)
{
}

FileQuery::~FileQuery()
{
    if (!mConnection.isEmpty())
        StatementCache::give(mConnection, mStatement, mGeneration, mValues, std::move(query()));
}

FileQuery run(const QSqlDatabase& db, const QString& statement, const QVariantList& params)
{
    // A file whose folder went away would take the write into the file it still holds open,
    // out of everyone's sight, or lose it: refused, and said, until the file is back.
    if (writes(statement) && DatabaseFileGone(db))
        throw StoreError(DatabaseFileGoneMessage(db.databaseName()));
    const StatementCache::Use use = StatementCache::useOf(statement);
    if (use == StatementCache::Use::ChangesSchema)
        StatementCache::forget(db.connectionName());
    const bool keep = use == StatementCache::Use::Kept;
    const quint64 generation = keep ? StatementCache::generation(db) : 0;
    std::optional<QSqlQuery> kept = keep ? StatementCache::take(db, statement, params.size()) : std::nullopt;
    QSqlQuery query = kept ? std::move(*kept) : QSqlQuery(db);
    bool prepared = kept.has_value();
    const auto attempt = [&] {
        if (!prepared) {
            query.setForwardOnly(true);
            if (!query.prepare(statement))
                return false;
            prepared = true;
        }
        for (qsizetype i = 0; i < params.size(); ++i)
            query.bindValue(int(i), bindable(params.at(i)));
        return query.exec();
    };
    const auto ran = [&] {
        return FileQuery(std::move(query), db, statement, generation, params.size());
    };
    if (attempt())
        return ran();
    // The file's change log dropped by another program while its triggers stay: every write
    // of tblMap would fail for good. Placing must not hang on the following, so the log is
    // made again, in the same transaction, and the statement prepared and run once more.
    if (IsMissingChangeLog(query.lastError())) {
        try {
            RepairChangeLog(db);
        } catch (const StoreError&) {
            failed(db, query, statement);
        }
        query = QSqlQuery(db);
        prepared = false;
        if (attempt())
            return ran();
    }
    // The schema kept changing under the statement while SQLite prepared it again.
    if ((query.lastError().nativeErrorCode().toInt() & 0xff) == SQLITE_SCHEMA)
        StatementCache::forget(db.connectionName());
    failed(db, query, statement);
}

void runAgain(const QSqlDatabase& db, FileQuery& query, const QString& statement,
              const QVariantList& params)
{
    for (qsizetype i = 0; i < params.size(); ++i)
        query.query().bindValue(int(i), bindable(params.at(i)));
    if (!query.query().exec())
        failed(db, query.query(), statement);
}

} // namespace storesql
