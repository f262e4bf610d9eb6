// The placed icons as the exchange formats see them, read through the board's store: what the
// tables' exports and prints give each record as its building's map position.
#pragma once

#include "store/exchange/categorytable.h"

#include <vector>

class MapStore;

// Every stored icon the map shows: rows of a category, of an index from 1 below kMaxIndex, whose
// caption and geometry can be read, in the store's order. Throws StoreError.
std::vector<IconPlace> StoredIconPlaces(MapStore& store);
