// The map as the database holds it, for what is written without a window: the printed map of
// the placed icons (StoredIconPlaces, read through the board's store).
#pragma once

#include "mapsheet.h"

#include "board/storedplaces.h"
#include "store/exchange/categorytable.h"
#include "store/mappicturestore.h"

#include <vector>

// The whole map of the database on connectionName (its own picture or the built-in one) with
// the given icons, also those beyond the picture's edge, positions turned into map twips
// (picMap's corner 0, 0). Throws StoreError.
MapSheet StoredMapSheet(const QString& connectionName, const std::vector<IconPlace>& icons, const QString& title,
                        const QString& databaseName);
