// Reading the stored icons' places through MapStore.
#include "storedplaces.h"

#include "mapstore.h"

#include "store/catalogue.h"

namespace {

// The element index at the end of a key, -1 when there is none.
int keyIndex(const QString& key, const Category& category)
{
    bool ok = false;
    const int index = key.mid(category.arrayName.size()).toInt(&ok);
    return ok && key.startsWith(category.arrayName) ? index : -1;
}

} // namespace

std::vector<IconPlace> StoredIconPlaces(MapStore& store)
{
    std::vector<IconPlace> places;
    store.readTypedMapRows([&](TypedMapRow& row) {
        const Category* category = CategoryInKey(row.ctlName);
        if (!category || !row.geometryRead || !row.hasItemName)
            return;
        const int index = keyIndex(row.ctlName, *category);
        if (index < 1 || index > 32766)
            return;
        places.push_back(IconPlace{row.ctlName, row.itemName, row.left, row.top, row.width, row.height});
    });
    return places;
}
