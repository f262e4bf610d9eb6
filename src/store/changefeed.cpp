// The change feed's interface: its one out-of-line member anchors the class and its signals;
// and the feed of a connection's engine.
#include "changefeed.h"

#include "engine.h"
#include "storesql.h"

ChangeFeed::~ChangeFeed() = default;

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
