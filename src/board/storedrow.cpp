// Reading stored tblMap rows for the board: placeable rows.
#include "storedrow.h"

bool isPlaceable(const StoredMapRow& row)
{
    float probe = 0.0f;
    return !row.itemName.isNull() && storedSingle(row.left, &probe) && storedSingle(row.top, &probe)
           && storedSingle(row.width, &probe) && storedSingle(row.height, &probe);
}
