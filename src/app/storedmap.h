// The map as the database holds it, for what is written without a window: the placed icons
// read through the board's store, and the printed map of them.
#pragma once

#include "mapsheet.h"

#include "store/exchange/categorytable.h"
#include "store/mappicturestore.h"

#include <vector>

class MapStore;

// Every stored icon the map shows: rows of a category, of an index from 1 to 32766, whose
// caption and geometry can be read, in the store's order. Throws StoreError.
std::vector<IconPlace> StoredIconPlaces(MapStore& store);

// The whole map of the database on connectionName (its own picture or the built-in one) with
// the given icons, also those beyond the picture's edge, positions turned into map twips
// (picMap's corner 0, 0). Throws StoreError.
MapSheet StoredMapSheet(const QString& connectionName, const std::vector<IconPlace>& icons, const QString& title,
                        const QString& databaseName);
