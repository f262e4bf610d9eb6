// Reading the stored icons' places through MapStore.
#include "storedplaces.h"

#include "mapstore.h"

#include "store/catalogue.h"

std::vector<IconPlace> StoredIconPlaces(MapStore& store)
{
    std::vector<IconPlace> places;
    store.readTypedMapRows([&](TypedMapRow& row) {
        int position = -1;
        int index = -1;
        if (!CategoryAndIndexOf(row.ctlName, &position, &index) || !row.geometryRead || !row.hasItemName)
            return;
        // The icons the board places: neither a template's row nor the last index's.
        if (index < 1 || index >= kMaxIndex)
            return;
        places.push_back(IconPlace{row.ctlName, row.itemName, row.left, row.top, row.width, row.height});
    });
    return places;
}
