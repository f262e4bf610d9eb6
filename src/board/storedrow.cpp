// Reading stored tblMap rows for the board: the one reader of keys (the plain form the board
// writes, and any other that names a category), stored numbers, placeable rows.
#include "storedrow.h"

#include "iconarray.h"

#include "store/catalogue.h"

namespace {

// The element index decimal digits spell: -1 when there are more than ten or their value lies
// outside 0..kMaxIndex. *allDigits tells whether digits are all decimal digits (and not none).
int indexOfDigits(QStringView digits, bool* allDigits)
{
    *allDigits = !digits.isEmpty();
    qint64 value = 0;
    for (QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            *allDigits = false;
            return -1;
        }
        if (value <= kMaxIndex)
            value = value * 10 + (c.unicode() - '0');
    }
    return digits.size() <= 10 && value <= kMaxIndex ? int(value) : -1;
}

} // namespace

int indexFromRemainder(const QString& remainder)
{
    bool allDigits = false;
    const int index = indexOfDigits(QStringView(remainder).trimmed(), &allDigits);
    return allDigits ? index : -1;
}

bool plainKey(const QString& key, int* position, int* index)
{
    for (const Category& category : Catalogue()) {
        // (The names differ by their fourth letter or later; the first test is the cheap one.)
        if (key.size() <= 3 || category.arrayName.at(3) != key.at(3)
            || !key.startsWith(category.arrayName))
            continue;
        bool allDigits = false;
        const int i = indexOfDigits(QStringView(key).mid(category.arrayName.size()), &allDigits);
        if (!allDigits)
            return false;
        *position = category.position;
        *index = i;
        return true;
    }
    return false;
}

bool isPlaceable(const StoredMapRow& row)
{
    float probe = 0.0f;
    return !row.itemName.isNull() && storedSingle(row.left, &probe) && storedSingle(row.top, &probe)
           && storedSingle(row.width, &probe) && storedSingle(row.height, &probe);
}

bool categoryAndIndexOf(const QString& key, int* categoryPosition, int* index)
{
    int position = -1;
    int i = -1;
    if (plainKey(key, &position, &i)) {
        // It names that one category only, as every key the board writes.
        if (i < 0)
            return false;
        *categoryPosition = position;
        *index = i;
        return true;
    }
    for (const Category& category : Catalogue()) {
        if (!key.contains(category.arrayName))
            continue;
        QString remainder = key;
        remainder.remove(category.arrayName);
        i = indexFromRemainder(remainder);
        if (i < 0)
            continue;
        *categoryPosition = category.position;
        *index = i;
        return true;
    }
    return false;
}
