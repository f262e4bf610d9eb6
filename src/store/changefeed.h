// The change feed: what other connections (other copies of the program on the same database)
// committed to tblMap, told to this copy so that it can bring its map and finder in step.
#pragma once

#include <QObject>
#include <QHash>
#include <QList>
#include <QStringList>
#include <memory>

// Each engine notices commits in its own way (the SQLite file by polling a counter the
// library keeps, a server by its own notifications); a listener sees only the two signals.
// A listener reads the rows of the keys it is told for what they hold now, so a key told
// twice, or told for a change this copy made itself, does no harm.
class ChangeFeed : public QObject {
    Q_OBJECT
public:
    // Whether the database can be reached and is followed: Lost while the file is gone (its
    // folder moved or unmounted) or the server does not answer; the feed tries again by
    // itself and is Following once it can, telling mapReset() for what it missed.
    enum class State { Following, Lost };

    using QObject::QObject;
    ~ChangeFeed() override;

    State state() const { return mState; }

    // Starts following. What is committed after start() returns is told; a listener that
    // reads the rows after calling it misses nothing. Throws StoreError when the database
    // cannot be reached at all.
    virtual void start() = 0;
    // Stops telling; start() may follow again.
    virtual void stop() = 0;
    // Looks now instead of waiting for the engine's next notice, and tells what it finds
    // before it returns. Never throws: a look that fails is made again later.
    virtual void checkNow() = 0;

signals:
    // The tblMap rows of these keys were added, changed or deleted since the last telling.
    void mapKeysChanged(const QStringList& keys);
    // Rows of tblMap changed but the feed cannot say which: every row may have changed.
    void mapReset();
    // Rows of the category table (as the catalogue names it) with these keys ([编号]) were
    // added, changed or deleted by another connection since the last telling.
    void recordsChanged(const QString& table, const QList<qint64>& keys);
    // Rows of the category tables changed but the feed cannot say which.
    void recordsReset();
    // state() became another.
    void stateChanged(ChangeFeed::State state);

protected:
    // For the engines: sets state() and tells it when it changes.
    void setState(State state);
    // Tells recordsChanged() once for each table, in the catalogue's order.
    void tellRecords(const QHash<QString, QList<qint64>>& keysByTable);

private:
    State mState = State::Following;
};

// Marks a look of a feed as running for as long as it lives: a listener may let events run
// while it is told, and a look must not start inside another (the feed tests the flag first).
class LookRunning {
public:
    explicit LookRunning(bool& flag) : mFlag(flag) { mFlag = true; }
    ~LookRunning() { mFlag = false; }
    LookRunning(const LookRunning&) = delete;
    LookRunning& operator=(const LookRunning&) = delete;

private:
    bool& mFlag;
};

// The feed of the engine behind the open connection connectionName: the file's (SQLite) or
// the server's (PostgreSQL). Touches nothing until it is started.
std::unique_ptr<ChangeFeed> MakeChangeFeed(const QString& connectionName);
