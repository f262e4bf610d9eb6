// Transactions and savepoints on one connection, rolled back unless committed.
#include "transaction.h"

#include "changehistory.h"
#include "engine.h"
#include "storesql.h"

#include <QHash>
#include <QSqlDatabase>
#include <QSqlQuery>

namespace {
// Open Transactions per connection, so an inner one becomes a savepoint.
QHash<QString, int>& transactionDepth()
{
    static QHash<QString, int> depth;
    return depth;
}
} // namespace

Transaction::Transaction(const QString& connectionName)
    : mConnectionName(connectionName)
    , mLevel(transactionDepth().value(connectionName))
{
    const QSqlDatabase db = storesql::database(mConnectionName);
    const Engine& engine = EngineOf(db);
    const QString begin = mLevel == 0 ? engine.beginTransaction()
                                      : QStringLiteral("SAVEPOINT tolvarin_t%1").arg(mLevel);
    engine.execute(db, begin);
    transactionDepth()[mConnectionName] = mLevel + 1;
}

Transaction::~Transaction()
{
    if (mDone)
        return;
    transactionDepth()[mConnectionName] = mLevel;
    history::AfterRollback(mConnectionName, mLevel);
    if (!QSqlDatabase::contains(mConnectionName))
        return;
    QSqlDatabase db = QSqlDatabase::database(mConnectionName, false);
    if (!db.isOpen())
        return;
    // The failures are ignored on purpose: this runs while a failure unwinds and must not
    // throw over it, and a rollback that fails has nothing left to undo (the engine has
    // already ended the transaction itself, after a full disk for instance, or the connection
    // is gone). It goes through the engine, which may hold a part of the transaction itself.
    const Engine& engine = EngineOf(db);
    const auto attempt = [&](const QString& statement) {
        try {
            engine.execute(db, statement);
        } catch (const std::exception&) {
        }
    };
    if (mLevel == 0) {
        attempt(QStringLiteral("ROLLBACK"));
    } else {
        attempt(QStringLiteral("ROLLBACK TO tolvarin_t%1").arg(mLevel));
        attempt(QStringLiteral("RELEASE tolvarin_t%1").arg(mLevel));
    }
}

void Transaction::commit()
{
    const QString end = mLevel == 0 ? QStringLiteral("COMMIT")
                                    : QStringLiteral("RELEASE tolvarin_t%1").arg(mLevel);
    const QSqlDatabase db = storesql::database(mConnectionName);
    if (mLevel == 0)
        history::BeforeCommit(db);
    EngineOf(db).execute(db, end);
    mDone = true;
    transactionDepth()[mConnectionName] = mLevel;
}

int OpenTransactions(const QString& connectionName)
{
    return transactionDepth().value(connectionName);
}

void LockMapKeys(const QString& connectionName)
{
    const QSqlDatabase db = storesql::database(connectionName);
    EngineOf(db).lockMapKeys(db);
}
