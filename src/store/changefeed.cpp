// The change feed's interface: its one out-of-line member anchors the class and its signals;
// and the feed of a connection's engine.
#include "changefeed.h"

#include "catalogue.h"
#include "engine.h"
#include "storesql.h"

ChangeFeed::~ChangeFeed() = default;

void ChangeFeed::tellRecords(const QHash<QString, QList<qint64>>& keysByTable)
{
    for (const Category& category : Catalogue()) {
        const auto it = keysByTable.constFind(category.displayName);
        if (it != keysByTable.cend() && !it->isEmpty())
            emit recordsChanged(category.displayName, *it);
    }
}

void ChangeFeed::setState(State state)
{
    if (state == mState)
        return;
    mState = state;
    emit stateChanged(state);
}

std::unique_ptr<ChangeFeed> MakeChangeFeed(const QString& connectionName)
{
    return EngineOf(storesql::database(connectionName)).makeChangeFeed(connectionName);
}
