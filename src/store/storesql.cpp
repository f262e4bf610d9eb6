// Running statements for the store and reporting what the driver said.
#include "storesql.h"

#include "store/sqlite/changelog.h"
#include "store/sqlite/filepresence.h"
#include "connection.h"
#include "engines.h"
#include "failuretext.h"
#include "storeerror.h"

#include <QSqlError>

namespace storesql {

QSqlDatabase database(const QString& connectionName)
{
    if (!QSqlDatabase::contains(connectionName))
        throw StoreError(QStringLiteral("数据库连接“%1”不存在。").arg(connectionName));
    QSqlDatabase db = QSqlDatabase::database(connectionName, false);
    if (!db.isOpen()) {
        const ClaimedAddresses* server = ClaimsOfConnection(db);
        if (!server)
            throw StoreError(QStringLiteral("数据库连接“%1”已关闭。").arg(connectionName));
        // The server dropped it (it was stopped or restarted): the next use opens it again.
        server->reopen(connectionName);
    }
    return db;
}

QVariant bindable(const QVariant& value)
{
    if (value.isNull())
        return QVariant();
    switch (value.typeId()) {
    case QMetaType::Float: // the driver would bind it as text
        return QVariant(double(value.toFloat()));
    case QMetaType::Bool:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        return QVariant(value.toLongLong());
    default:
        return value;
    }
}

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

QSqlQuery run(const QSqlDatabase& db, const QString& statement, const QVariantList& params)
{
    // A file whose folder went away would take the write into the file it still holds open,
    // out of everyone's sight, or lose it: refused, and said, until the file is back.
    if (writes(statement) && DatabaseFileGone(db))
        throw StoreError(DatabaseFileGoneMessage(db.databaseName()));
    QSqlQuery query(db);
    query.setForwardOnly(true);
    const auto attempt = [&] {
        if (!query.prepare(statement))
            return false;
        for (const QVariant& value : params)
            query.addBindValue(bindable(value));
        return query.exec();
    };
    if (attempt())
        return query;
    // The file's change log dropped by another program while its triggers stay: every write
    // of tblMap would fail for good. Placing must not hang on the following, so the log is
    // made again, in the same transaction, and the statement run once more.
    if (!ClaimsOfConnection(db) && IsMissingChangeLog(query.lastError())) {
        try {
            RepairChangeLog(db);
        } catch (const StoreError&) {
            failed(db, query, statement);
        }
        if (attempt())
            return query;
    }
    failed(db, query, statement);
}

void runAgain(const QSqlDatabase& db, QSqlQuery& query, const QString& statement,
              const QVariantList& params)
{
    for (qsizetype i = 0; i < params.size(); ++i)
        query.bindValue(int(i), bindable(params.at(i)));
    if (!query.exec())
        failed(db, query, statement);
}

QString quoteName(const QString& name)
{
    QString inner = name;
    inner.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + inner + QLatin1Char('"');
}

QString quoteNames(const QStringList& names)
{
    QStringList quoted;
    quoted.reserve(names.size());
    for (const QString& name : names)
        quoted << quoteName(name);
    return quoted.join(QLatin1Char(','));
}

QString unquoteName(const QString& name)
{
    const QString s = name.trimmed();
    if (s.size() >= 2) {
        const QChar first = s.front();
        const QChar last = s.back();
        if ((first == QLatin1Char('[') && last == QLatin1Char(']'))
            || (first == QLatin1Char('`') && last == QLatin1Char('`')))
            return s.mid(1, s.size() - 2);
        if (first == QLatin1Char('"') && last == QLatin1Char('"')) {
            QString inner = s.mid(1, s.size() - 2);
            inner.replace(QStringLiteral("\"\""), QStringLiteral("\""));
            return inner;
        }
    }
    return s;
}

int indexOfName(const QStringList& names, const QString& name)
{
    const QString bare = unquoteName(name);
    for (int i = 0; i < names.size(); ++i) {
        if (names.at(i).compare(bare, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

} // namespace storesql
