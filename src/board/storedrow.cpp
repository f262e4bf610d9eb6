// Reading stored tblMap rows for the board: key indexes, stored numbers, placeable rows.
#include "storedrow.h"

#include "store/catalogue.h"

namespace {
constexpr int kMaxIndex = 32767;
}

int indexFromRemainder(const QString& remainder)
{
    const QString digits = remainder.trimmed();
    if (digits.isEmpty() || digits.size() > 10)
        return -1;
    for (QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return -1;
    }
    const qint64 value = digits.toLongLong();
    return value <= kMaxIndex ? int(value) : -1;
}

bool isPlaceable(const StoredMapRow& row)
{
    float probe = 0.0f;
    return !row.itemName.isNull() && storedSingle(row.left, &probe) && storedSingle(row.top, &probe)
           && storedSingle(row.width, &probe) && storedSingle(row.height, &probe);
}

bool categoryAndIndexOf(const QString& key, int* categoryPosition, int* index)
{
    for (const Category& category : Catalogue()) {
        if (!key.contains(category.arrayName))
            continue;
        QString remainder = key;
        remainder.remove(category.arrayName);
        const int i = indexFromRemainder(remainder);
        if (i < 0)
            continue;
        *categoryPosition = category.position;
        *index = i;
        return true;
    }
    return false;
}
