// Bringing the board in step with the rows other copies wrote: placing, moving, renaming and
// hiding icons, holding back what the user has in hand.
#include "mapfollower.h"

#include "board.h"
#include "iconarray.h"
#include "mapstore.h"
#include "storedrow.h"

#include "icon/usritem.h"
#include "store/catalogue.h"
#include "store/changefeed.h"
#include "store/storeerror.h"

#include <QHash>

MapFollower::MapFollower(Board& board, MapStore& store, ChangeFeed& feed)
    : mBoard(board), mStore(store), mFeed(feed)
{
    connect(&mFeed, &ChangeFeed::mapKeysChanged, this, &MapFollower::followKeys);
    connect(&mFeed, &ChangeFeed::mapReset, this, &MapFollower::followAll);
}

MapFollower::~MapFollower() = default;

void MapFollower::followKeys(const QStringList& keys)
{
    QStringList wanted;
    QStringList told; // every key once, those of no category too: the finder lists them
    QSet<QString> seen;
    for (const QString& key : keys) {
        if (seen.contains(key))
            continue;
        seen.insert(key);
        told << key;
        int k = 0, index = 0;
        if (CategoryAndIndexOf(key, &k, &index))
            wanted << key;
    }
    if (wanted.isEmpty())
        return;
    std::vector<StoredMapRow> rows;
    try {
        rows = mStore.readMapRows(wanted);
    } catch (const StoreError&) {
        for (const QString& key : wanted)
            mHeld.insert(key);
        return;
    }
    // Of several rows of one key the first counts, as at loading.
    QHash<QString, const StoredMapRow*> firstOf;
    for (const StoredMapRow& row : rows) {
        if (!firstOf.contains(row.ctlName))
            firstOf.insert(row.ctlName, &row);
    }
    for (const QString& key : wanted) {
        int k = 0, index = 0;
        CategoryAndIndexOf(key, &k, &index);
        mHeld.remove(key);
        follow(k, index, key, firstOf.value(key, nullptr));
    }
    emit mBoard.mapFollowed(told);
}

void MapFollower::followAll()
{
    std::vector<StoredMapRow> rows;
    try {
        rows = mStore.readMapRows();
    } catch (const StoreError&) {
        return; // the next change tells again
    }
    QHash<QString, const StoredMapRow*> firstOf;
    QStringList keys;
    for (const StoredMapRow& row : rows) {
        int k = 0, index = 0;
        if (!firstOf.contains(row.ctlName) && CategoryAndIndexOf(row.ctlName, &k, &index)) {
            firstOf.insert(row.ctlName, &row);
            keys << row.ctlName;
        }
    }
    // Stored elements whose key has no row any more.
    for (int k = 0; k < kCategoryCount; ++k) {
        IconArray& a = mBoard.array(k);
        for (int index = 1; index < a.upperBound(); ++index) {
            const QString key = a.Name() + QString::number(index);
            if (mBoard.iconRole(k, index) == Board::IconRole::Stored && !firstOf.contains(key))
                follow(k, index, key, nullptr);
        }
    }
    for (const QString& key : keys) {
        int k = 0, index = 0;
        CategoryAndIndexOf(key, &k, &index);
        mHeld.remove(key);
        follow(k, index, key, firstOf.value(key));
    }
    emit mBoard.mapFollowed({});
}

void MapFollower::retryHeld()
{
    if (mHeld.isEmpty())
        return;
    const QStringList keys(mHeld.begin(), mHeld.end());
    mHeld.clear();
    followKeys(keys);
}

QStringList MapFollower::heldKeys() const
{
    return QStringList(mHeld.begin(), mHeld.end());
}

void MapFollower::follow(int categoryPosition, int index, const QString& key, const StoredMapRow* row)
{
    // The template's rows and the last index are never placed, as at loading.
    if (index <= 0 || index >= kMaxIndex)
        return;
    if (mBoard.isInHand(categoryPosition, index)) {
        mHeld.insert(key);
        return;
    }
    IconArray& a = mBoard.array(categoryPosition);
    const Board::IconRole role = mBoard.iconRole(categoryPosition, index);
    if (!row) {
        // Deleted elsewhere (or here): a stored icon vanishes.
        if (role == Board::IconRole::Stored && a.exists(index)) {
            a.Item(index)->setVisible(false);
            mBoard.setIconRole(categoryPosition, index, Board::IconRole::Spare);
        }
        return;
    }
    if (role == Board::IconRole::Spawned) {
        // Dropped here and not stored yet: its release claims another key, then this row shows.
        mHeld.insert(key);
        return;
    }
    if (!isPlaceable(*row))
        return;
    const int toolbox = a.highest();
    if (index >= toolbox) {
        if (index > toolbox)
            mBoard.handOnToolbox(categoryPosition, toolbox, index);
        mBoard.PlaceIcon(categoryPosition, index, row->itemName, row->left, row->top, row->width,
                         row->height);
        return;
    }
    usrItem* icon = a.Item(index);
    float left = 0, top = 0, width = 0, height = 0;
    storedSingle(row->left, &left);
    storedSingle(row->top, &top);
    storedSingle(row->width, &width);
    storedSingle(row->height, &height);
    const QString caption = row->itemName.toString();
    if (icon->Text() != caption)
        icon->setText(caption);
    if (icon->Left() != left)
        icon->setLeft(left);
    if (icon->Top() != top)
        icon->setTop(top);
    if (icon->Width() != width)
        icon->setWidth(width);
    if (icon->Height() != height)
        icon->setHeight(height);
    if (role != Board::IconRole::Stored || !icon->Visible()) {
        // An element that stood hidden (loaded for a gap, or given up here) comes to the front.
        icon->ZOrder();
        icon->setVisible(true);
    }
    mBoard.setIconRole(categoryPosition, index, Board::IconRole::Stored);
}
