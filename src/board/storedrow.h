// What the board can read from a stored tblMap row: the element index its key names, and
// whether its caption and geometry can be placed.
#pragma once

#include "mapstore.h"

#include <QString>
#include <QVariant>

// The element index a key's remainder (the key without its array name) gives: decimal digits
// only, blanks around allowed. -1 when the remainder is no number at all or lies outside
// 0..32767.
int indexFromRemainder(const QString& remainder);

// True when the row's caption has a value and its four geometry values can be converted.
bool isPlaceable(const StoredMapRow& row);

// The category position and element index a key names: the first category of the catalogue
// whose array name it contains, with a readable index. False when it names none.
bool categoryAndIndexOf(const QString& key, int* categoryPosition, int* index);
