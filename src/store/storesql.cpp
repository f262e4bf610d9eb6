// The store's small helpers: the open connection by name, values as a driver binds them, and
// names quoted and unquoted.
#include "storesql.h"

#include "engines.h"
#include "storeerror.h"

#include <QSqlError>

namespace storesql {

// Helpers that the store's other code calls before it touches a connection or builds SQL text. A
// connection name is turned into an open handle or a StoreError, so callers need not test the
// result. Values go through one conversion before binding. Names pass between two forms: as
// written in a statement, and bare as the lookup compares them. Apart from reopening a dropped
// server connection, the functions keep no state and change nothing.
QSqlDatabase database(const QString& connectionName)
{
    if (!QSqlDatabase::contains(connectionName))
        throw StoreError(QStringLiteral("数据库连接“%1”不存在。").arg(connectionName));
    // The false stops Qt from opening a closed connection by itself, so the branch below decides
    // what a closed one means.
    QSqlDatabase db = QSqlDatabase::database(connectionName, false);
    if (!db.isOpen()) {
        // A null result marks a connection that has nothing to reopen it with; being closed is
        // then an error.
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
    // Has to come before the switch: converting a typed null float or integer gives 0, which would
    // be stored as a real value.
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
        // Int is not listed because it goes through unchanged below, as text, doubles and blobs
        // do.
        return QVariant(value.toLongLong());
    default:
        return value;
    }
}

QString quoteName(const QString& name)
{
    QString inner = name;
    // Doubled before the outer quotes go on, or those would be doubled too: a"b becomes "a""b".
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
    // A lone quote character is both first and last; without this check it would be stripped to an
    // empty name.
    if (s.size() >= 2) {
        const QChar first = s.front();
        const QChar last = s.back();
        if ((first == QLatin1Char('[') && last == QLatin1Char(']'))
            || (first == QLatin1Char('`') && last == QLatin1Char('`')))
            return s.mid(1, s.size() - 2);
        if (first == QLatin1Char('"') && last == QLatin1Char('"')) {
            QString inner = s.mid(1, s.size() - 2);
            // Undoes quoteName's doubling, so a""b inside the quotes comes back as a"b. The
            // bracket and backtick forms above are returned without any such step.
            inner.replace(QStringLiteral("\"\""), QStringLiteral("\""));
            return inner;
        }
    }
    return s;
}

int indexOfName(const QStringList& names, const QString& name)
{
    // Only the sought name is unquoted; the list must already hold bare names. The first match
    // wins.
    const QString bare = unquoteName(name);
    for (int i = 0; i < names.size(); ++i) {
        if (names.at(i).compare(bare, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

} // namespace storesql
