// The ten categories of building, in toolbox and menu order.
#include "catalogue.h"

namespace {

Category makeCategory(int position, const char* arrayName, const char* displayName,
                      const char* nameColumn, const char* menuEntry, int toolboxTop)
{
    const QString column = QString::fromUtf8(nameColumn);
    const QString display = QString::fromUtf8(displayName);
    return Category{position,
                    QString::fromUtf8(arrayName),
                    display,
                    column,
                    QLatin1Char('[') + column + QLatin1Char(']'),
                    QStringLiteral("frm") + display,
                    QString::fromUtf8(menuEntry),
                    toolboxTop};
}

} // namespace

const std::array<Category, kCategoryCount>& Catalogue()
{
    // "usrShool" is spelled so on purpose: the name is part of every key stored in tblMap.
    static const std::array<Category, kCategoryCount> catalogue = {
        makeCategory(0, "usrHotel", "酒店宾馆", "名称", "mnuHotel", 1320),
        makeCategory(1, "usrFactory", "企业工厂", "企业名称", "mnuFactory", 2115),
        makeCategory(2, "usrGov", "行政区", "名称", "mnuGov", 2925),
        makeCategory(3, "usrShool", "学校", "名称", "mnuShool", 3720),
        makeCategory(4, "usrHospital", "医院", "名称", "mnuHospital", 4515),
        makeCategory(5, "usrBank", "银行网点", "名称", "mnuBank", 5325),
        makeCategory(6, "usrPost", "邮政网点", "名称", "mnuPost", 6120),
        makeCategory(7, "usrHouse", "住宅区", "小区名称", "mnuHouse", 6915),
        makeCategory(8, "usrMine", "矿产资源", "矿区名称", "mnuMine", 7725),
        makeCategory(9, "usrMarket", "大型商场", "名称", "mnuMarket", 8520),
    };
    return catalogue;
}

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

int IndexFromRemainder(const QString& remainder)
{
    bool allDigits = false;
    const int index = indexOfDigits(QStringView(remainder).trimmed(), &allDigits);
    return allDigits ? index : -1;
}

bool PlainMapKey(const QString& key, int* position, int* index)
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

bool CategoryAndIndexOf(const QString& key, int* position, int* index)
{
    int k = -1;
    int i = -1;
    if (PlainMapKey(key, &k, &i)) {
        // It names that one category only, as every key the board writes.
        if (i < 0)
            return false;
        *position = k;
        *index = i;
        return true;
    }
    for (const Category& category : Catalogue()) {
        if (!key.contains(category.arrayName))
            continue;
        QString remainder = key;
        remainder.remove(category.arrayName);
        i = IndexFromRemainder(remainder);
        if (i < 0)
            continue;
        *position = category.position;
        *index = i;
        return true;
    }
    return false;
}

const Category* CategoryOfKey(const QString& key)
{
    int position = -1;
    int index = -1;
    return CategoryAndIndexOf(key, &position, &index) ? &Catalogue()[size_t(position)] : nullptr;
}

const Category* CategoryByArrayName(const QString& name)
{
    for (const Category& category : Catalogue()) {
        if (category.arrayName == name)
            return &category;
    }
    return nullptr;
}
