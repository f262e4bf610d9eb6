// Statements on a server database, and a lock held as another copy's claim holds it, through
// connections of the store's own: apart from the headers, which every test includes, so that
// the store's engine types stay out of the tests' own names.
#include "tempdatabase.h"

#include "store/connection.h"
#include "store/engine.h"
#include "store/storeerror.h"

#include <QSemaphore>
#include <QThread>

QList<QVariantList> runServerSql(const QString& address, const QString& statement,
                                 const QVariantList& params)
{
    QList<QVariantList> rows;
    QString name;
    QString failure;
    try {
        const ClaimedAddresses* server = EngineClaiming(address);
        if (!server)
            throw StoreError(QStringLiteral("“%1”不是数据库服务器的地址。").arg(address));
        name = server->open(address, false);
        const QSqlDatabase db = QSqlDatabase::database(name, false);
        for (const QVector<QVariant>& row : EngineOf(db).execute(db, statement, params).rows)
            rows << QVariantList(row.begin(), row.end());
    } catch (const StoreError& e) {
        failure = e.message();
    }
    if (!name.isEmpty())
        CloseConnection(name);
    if (!failure.isEmpty())
        qFatal("%s: %s", qPrintable(statement), qPrintable(failure));
    return rows;
}

void holdMapKeysLock(const QString& path, const QString& statement, int holdMs, QSemaphore& locked)
{
    QString name;
    try {
        name = OpenConnection(ConnectionStringFor(path));
        const QSqlDatabase db = QSqlDatabase::database(name, false);
        const Engine& engine = EngineOf(db);
        engine.execute(db, engine.beginTransaction());
        engine.lockMapKeys(db);
        engine.execute(db, statement);
        locked.release();
        QThread::msleep(static_cast<unsigned long>(holdMs));
        engine.execute(db, QStringLiteral("COMMIT"));
    } catch (const StoreError& e) {
        qFatal("holding the lock: %s", qPrintable(e.message()));
    }
    CloseConnection(name);
}
