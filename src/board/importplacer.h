// Placing the icons of imported records: each record with a map position gets an icon of its
// category (a new key claimed through the store, as a release from the toolbox does), or its
// icon moves there when the category already shows one of that name.
#pragma once

#include "mapstore.h"

#include "store/catalogue.h"

#include <QHash>
#include <QPointF>
#include <QVector>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>

struct Category;

class ImportIconPlacer {
public:
    // Reads the stored rows once. freeHere(category, index): whether an index is unused in
    // this copy (a running board's loaded elements are not); every index is when empty.
    // firstFree: per category, the lowest index to try. Throws StoreError.
    explicit ImportIconPlacer(MapStore& store, std::function<bool(int category, int index)> freeHere = {},
                              std::array<int, kCategoryCount> firstFree = {});

    // Stores the icon of each of names at its place (left, top in twips), all of category:
    // a name the category shows already moves there, the others get new keys claimed at once
    // (MapStore::claimMapRows). A name given twice stands at its last place. Throws
    // StoreError, also when the category has too few free indexes left (no new key is then
    // claimed).
    void place(const Category& category, const QStringList& names, const QVector<QPointF>& places);

    // The keys written, in order.
    QStringList keys() const { return mKeys; }

private:
    MapStore& mStore;
    std::function<bool(int, int)> mFreeHere;
    std::array<int, kCategoryCount> mNext{};
    // Per category: caption to its stored row as last read or written.
    std::array<QHash<QString, MapRow>, kCategoryCount> mByCaption;
    QStringList mKeys;
};
