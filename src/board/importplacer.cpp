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
    // Index 0 is the template's, so the search starts at 1 even when firstFree is left at its
    // default of 0.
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
        // Done before the geometry is looked at, so a row that cannot be read still keeps its
        // index from being tried. With rows at 3 and 7 the next index tried is 8; the gap from 4
        // to 6 is not gone back to.
        mNext[position] = std::max(mNext[position], index + 1);
        const QString caption = row.itemName.toString();
        MapRow read{row.ctlName, caption};
        // moveMapRow compares each of these values with the stored row, so a row with an
        // unreadable one cannot serve as what was read.
        const bool geometry = storedSingle(row.top, &read.top) && storedSingle(row.left, &read.left)
            && storedSingle(row.height, &read.height) && storedSingle(row.width, &read.width);
        // Of several rows with one caption the first read stays, as insert would replace it with
        // the later one.
        if (geometry && !row.itemName.isNull() && !mByCaption[position].contains(caption))
            mByCaption[position].insert(caption, read);
    }
}

void ImportIconPlacer::place(const Category& category, const QStringList& names, const QVector<QPointF>& places)
{
    const int position = category.position;
    QHash<QString, MapRow>& byCaption = mByCaption[position];
    QHash<QString, qsizetype> lastOf;
    lastOf.reserve(names.size());
    byCaption.reserve(byCaption.size() + names.size());
    // A repeated insert overwrites, so each name ends at its last position: A, B, A gives A at 2
    // and B at 1, and the loop below skips position 0.
    for (qsizetype i = 0; i < names.size(); ++i)
        lastOf.insert(names.at(i), i);
    const QSizeF size = usrItem::designSize();
    // One place for each name, so moved and newly claimed keys come out in the order of names; a
    // skipped repeat leaves its place empty.
    QStringList keys(names.size());
    std::vector<MapRow> fresh;
    std::vector<qsizetype> freshAt;
    fresh.reserve(size_t(names.size()));
    freshAt.reserve(size_t(names.size()));
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QString& name = names.at(i);
        if (lastOf.value(name) != i)
            continue;
        const float left = float(places.at(i).x());
        const float top = float(places.at(i).y());
        if (const auto known = byCaption.find(name); known != byCaption.end()) {
            // When the row was changed or deleted elsewhere, the name falls through to a new key,
            // and its entry in byCaption is replaced once that is claimed.
            if (mStore.moveMapRow(*known, top, left, {}) == MapStore::MoveResult::Moved) {
                // The remembered row must match the stored one, or a later call placing the same
                // name would be told that another copy changed it.
                known->top = top;
                known->left = left;
                keys[i] = known->ctlName;
                continue;
            }
        }
        fresh.push_back(MapRow{QString(), name, top, left, float(size.height()), float(size.width())});
        // Kept in step with fresh: fresh[n] came from names[freshAt[n]], which is how its key
        // finds its place below.
        freshAt.push_back(i);
    }
    if (!fresh.empty()) {
        const std::vector<int> indexes = mStore.claimMapRows(
            category.arrayName, fresh, mNext[position], kLastMapIndex,
            [this, position](int i) { return !mFreeHere || mFreeHere(position, i); });
        // Past this check indexes has one entry for each fresh row, and so at least one, which the
        // loop and back() below rely on.
        if (indexes.size() != fresh.size())
            throw StoreError(QStringLiteral("“%1”在地图上的空图标序号不够放下 %2 个图标。").arg(category.displayName).arg(fresh.size()));
        for (size_t n = 0; n < fresh.size(); ++n) {
            MapRow& row = fresh[n];
            row.ctlName = category.arrayName + QString::number(indexes[n]);
            byCaption.insert(row.itemName, row);
            keys[freshAt[n]] = row.ctlName;
        }
        // The indexes rise, so the last is the highest: after 8, 9 and 12 the next call starts at
        // 13.
        mNext[position] = indexes.back() + 1;
    }
    for (const QString& key : keys) {
        if (!key.isEmpty())
            mKeys << key;
    }
}
