// What the board can read from a stored tblMap row: the element index its key names, and
// whether its caption and geometry can be placed.
#pragma once

#include "mapstore.h"

#include <QString>
#include <QVariant>

// The element index a key's remainder (the key without its array name) gives: decimal digits
// only, blanks around allowed. -1 when the remainder is no number at all or lies outside
// 0..kMaxIndex.
int indexFromRemainder(const QString& remainder);

// A key as the board writes it: an array name followed by decimal digits and nothing else.
// Such a key contains no other array name (each begins with "usr", which the digits cannot
// hold, and none begins another), so it is the one category's and its digits are the rest:
// position and index are what testing every array name would give (index -1 when the digits
// are no index). False for any other key.
bool plainKey(const QString& key, int* position, int* index);

// True when the row's caption has a value and its four geometry values can be converted.
bool isPlaceable(const StoredMapRow& row);

// The category position and element index a key names: the first category of the catalogue
// whose array name it contains, with a readable index (a plain key read as plainKey reads
// it). False when it names none.
bool categoryAndIndexOf(const QString& key, int* categoryPosition, int* index);
