// What the board can read from a stored tblMap row: whether its caption and geometry can be
// placed (its key is read by the catalogue's CategoryAndIndexOf).
#pragma once

#include "mapstore.h"

#include <QString>
#include <QVariant>

// True when the row's caption has a value and its four geometry values can be converted.
bool isPlaceable(const StoredMapRow& row);
