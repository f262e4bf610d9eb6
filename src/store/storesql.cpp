// Running statements for the store and reporting what the driver said.
#include "storesql.h"

#include "pgconnection.h"
#include "storeerror.h"

#include <QSqlError>

namespace storesql {

QSqlDatabase database(const QString& connectionName)
{
    if (!QSqlDatabase::contains(connectionName))
        throw StoreError(QStringLiteral("数据库连接“%1”不存在。").arg(connectionName));
    QSqlDatabase db = QSqlDatabase::database(connectionName, false);
    if (!db.isOpen()) {
        if (!IsServerConnection(db))
            throw StoreError(QStringLiteral("数据库连接“%1”已关闭。").arg(connectionName));
        // The server dropped it (it was stopped or restarted): the next use opens it again.
        ReopenServerConnection(connectionName);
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

QSqlQuery run(const QSqlDatabase& db, const QString& statement, const QVariantList& params)
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.prepare(statement)) {
        const QString why = query.lastError().text();
        throw StoreError(QStringLiteral("语句无法执行:%1\n%2").arg(why, statement));
    }
    for (const QVariant& value : params)
        query.addBindValue(bindable(value));
    if (!query.exec()) {
        const QString why = query.lastError().text();
        throw StoreError(QStringLiteral("语句无法执行:%1\n%2").arg(why, statement));
    }
    return query;
}

QString quoteName(const QString& name)
{
    QString inner = name;
    inner.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + inner + QLatin1Char('"');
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
