// Helpers shared by the store's tests: a connection string for a file, and statements run
// directly on one of the layer's connections, bypassing the layer.
#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

inline QString connectionStringFor(const QString& path)
{
    return QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source='") + path
        + QStringLiteral("';Persist Security Info=False;Mode=Share Deny None;");
}

// Runs statement directly on a connection, bypassing the layer; returns the first value.
inline QVariant rawValue(const QString& connectionName, const QString& statement,
                         const QVariantList& params = {})
{
    QSqlQuery q(QSqlDatabase::database(connectionName));
    q.prepare(statement);
    for (const QVariant& p : params)
        q.addBindValue(p);
    if (!q.exec() || !q.next())
        return QVariant();
    const QVariant v = q.value(0);
    q.finish();
    return v;
}

inline bool rawExec(const QString& connectionName, const QString& statement,
                    const QVariantList& params = {})
{
    QSqlQuery q(QSqlDatabase::database(connectionName));
    q.prepare(statement);
    for (const QVariant& p : params)
        q.addBindValue(p);
    const bool ok = q.exec();
    q.finish();
    return ok;
}
