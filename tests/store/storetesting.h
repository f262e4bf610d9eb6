// Helpers shared by the store's tests: a connection string for a file or a server,
// statements run directly on one of the layer's connections, bypassing the recordset layer
// (written once in the program's dialect, each engine runs them in its own), and another
// program's lock on a file.
#pragma once

#include "store/connection.h"
#include "store/engine.h"
#include "store/storeerror.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QTest>
#include <QVariant>

inline QString connectionStringFor(const QString& dataSource)
{
    return ConnectionStringFor(dataSource);
}

// Runs statement directly on a connection's engine; returns the first value, or an invalid
// value when there is no row or the statement fails.
inline QVariant rawValue(const QString& connectionName, const QString& statement,
                         const QVariantList& params = {})
{
    const QSqlDatabase db = QSqlDatabase::database(connectionName, false);
    try {
        const StatementResult result = EngineOf(db).execute(db, statement, params);
        if (result.rows.isEmpty() || result.rows.first().isEmpty())
            return QVariant();
        return result.rows.first().first();
    } catch (const StoreError&) {
        return QVariant();
    }
}

// The first value of every row statement yields (none when it fails).
inline QVariantList rawColumn(const QString& connectionName, const QString& statement,
                              const QVariantList& params = {})
{
    const QSqlDatabase db = QSqlDatabase::database(connectionName, false);
    QVariantList values;
    try {
        for (const QVector<QVariant>& row : EngineOf(db).execute(db, statement, params).rows)
            values << row.value(0);
    } catch (const StoreError&) {
    }
    return values;
}

// Runs statement as rawExec does and returns the engine's error message, or the empty text
// when it succeeds.
inline QString rawError(const QString& connectionName, const QString& statement,
                        const QVariantList& params = {})
{
    const QSqlDatabase db = QSqlDatabase::database(connectionName, false);
    try {
        EngineOf(db).execute(db, statement, params);
        return QString();
    } catch (const StoreError& e) {
        return e.message();
    }
}

inline bool rawExec(const QString& connectionName, const QString& statement,
                    const QVariantList& params = {})
{
    const QSqlDatabase db = QSqlDatabase::database(connectionName, false);
    try {
        EngineOf(db).execute(db, statement, params);
        return true;
    } catch (const StoreError&) {
        return false;
    }
}

// Another program's connection holding an exclusive lock on a database file until released.
struct LockHolder {
    explicit LockHolder(const QString& path)
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "holder");
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QVERIFY(QSqlQuery(db).exec("BEGIN EXCLUSIVE"));
    }
    ~LockHolder()
    {
        release();
        QSqlDatabase::removeDatabase("holder");
    }
    void release()
    {
        QSqlDatabase db = QSqlDatabase::database("holder", false);
        if (db.isOpen()) {
            QSqlQuery(db).exec("ROLLBACK");
            db.close();
        }
    }
};
