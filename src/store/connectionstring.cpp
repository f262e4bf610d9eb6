// The connection string of a database and the Data Source it names.
#include "connection.h"

#include "engines.h"

#include <QRegularExpression>

QString DataSourceOf(const QString& connectionString)
{
    static const QRegularExpression key(QStringLiteral("(?:^|;)\\s*Data Source\\s*="),
                                        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = key.match(connectionString);
    if (!m.hasMatch())
        return QString();
    const QString rest = connectionString.mid(m.capturedEnd());
    if (rest.startsWith(QLatin1Char('\''))) {
        // The path stands between single quotes and may itself hold a quote; it ends at the
        // quote that is followed by ";" or by the end of the text.
        qsizetype end = rest.indexOf(QStringLiteral("';"), 1);
        if (end < 0)
            end = rest.endsWith(QLatin1Char('\'')) ? rest.size() - 1 : rest.size();
        return rest.mid(1, end - 1);
    }
    const qsizetype end = rest.indexOf(QLatin1Char(';'));
    return (end < 0 ? rest : rest.left(end)).trimmed();
}

QString ConnectionStringFor(const QString& dataSource)
{
    return AddressesOf(dataSource).connectionString(dataSource);
}
