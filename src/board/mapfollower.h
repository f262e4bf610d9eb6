// Following other copies: the change feed's keys are read back from the store and the map's
// elements brought in step with their rows, without touching the icon the user holds.
#pragma once

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

class Board;
class ChangeFeed;
class MapStore;
struct StoredMapRow;

class MapFollower : public QObject {
    Q_OBJECT
public:
    // Follows feed on board, reading rows from store; all three outlive it.
    MapFollower(Board& board, MapStore& store, ChangeFeed& feed);
    ~MapFollower() override;

    ChangeFeed& feed() const { return mFeed; }

    // Brings the elements the keys name in step with the rows of those keys as they are
    // now: a new row is placed (the toolbox icon handed on where its index needs it), a
    // changed row moves or renames its icon, a key without a row hides its icon. The element
    // in hand, and an icon spawned here whose first release is still to come, are left alone
    // and their keys held for retryHeld(). Keys of index 0 or 32767, or of no category, are
    // never placed. A failed read holds every key.
    void followKeys(const QStringList& keys);
    // The same for every stored row and every stored element (when the feed cannot say
    // which keys changed).
    void followAll();
    // Follows the held keys again (after a release).
    void retryHeld();
    QStringList heldKeys() const;

private:
    // Brings element index of the category in step with row (nullptr: the key has none).
    void follow(int categoryPosition, int index, const QString& key, const StoredMapRow* row);

    Board& mBoard;
    MapStore& mStore;
    ChangeFeed& mFeed;
    QSet<QString> mHeld;
};
