// Placing imported records' icons through the board's store.
#include "importplacer.h"

#include "icon/usritem.h"
#include "store/catalogue.h"
#include "store/storeerror.h"

namespace {

constexpr int kLastMapIndex = kMaxIndex - 1; // kMaxIndex has no successor to hand the toolbox to

} // namespace

ImportIconPlacer::ImportIconPlacer(MapStore& store, std::function<bool(int, int)> freeHere,
                                   std::array<int, kCategoryCount> firstFree)
    : mStore(store), mFreeHere(std::move(freeHere))
{
    for (int c = 0; c < kCategoryCount; ++c)
        mNext[c] = std::max(1, firstFree[c]);
    for (const StoredMapRow& row : mStore.readMapRows()) {
        int position = -1;
        int index = -1;
        if (!CategoryAndIndexOf(row.ctlName, &position, &index))
            continue; // it names no icon: an import never takes its row
        // Only a row the board shows is a name's place: a template's row (index 0) or the
        // last index's is never placed, so moving it would put the name where no one sees it.
        if (index < 1 || index > kLastMapIndex)
            continue;
        mNext[position] = std::max(mNext[position], index + 1);
        const QString caption = row.itemName.toString();
        MapRow read{row.ctlName, caption};
        const bool geometry = storedSingle(row.top, &read.top) && storedSingle(row.left, &read.left)
            && storedSingle(row.height, &read.height) && storedSingle(row.width, &read.width);
        if (geometry && !row.itemName.isNull() && !mByCaption[position].contains(caption))
            mByCaption[position].insert(caption, read);
    }
}

void ImportIconPlacer::place(const Category& category, const QString& name, float left, float top)
{
    const QSizeF size = usrItem::designSize();
    MapRow row{QString(), name, top, left, float(size.height()), float(size.width())};
    if (const auto known = mByCaption[category.position].constFind(name); known != mByCaption[category.position].cend()) {
        MapRow moved = *known;
        if (mStore.moveMapRow(moved, top, left, {}) == MapStore::MoveResult::Moved) {
            moved.top = top;
            moved.left = left;
            mByCaption[category.position].insert(name, moved);
            mKeys << moved.ctlName;
            return;
        }
    }
    const int position = category.position;
    const int index = mStore.claimMapRow(
        mNext[position], kLastMapIndex,
        [this, position](int i) { return !mFreeHere || mFreeHere(position, i); },
        [&](int i) {
            MapRow claimed = row;
            claimed.ctlName = category.arrayName + QString::number(i);
            return claimed;
        });
    if (index < 0)
        throw StoreError(QStringLiteral("“%1”在地图上已经没有空的图标序号，“%2”放不上去。").arg(category.displayName, name));
    mNext[position] = index + 1;
    const QString key = category.arrayName + QString::number(index);
    row.ctlName = key;
    mByCaption[position].insert(name, row);
    mKeys << key;
}
