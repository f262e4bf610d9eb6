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

const Category* CategoryInKey(const QString& key)
{
    for (const Category& category : Catalogue()) {
        if (key.contains(category.arrayName, Qt::CaseSensitive))
            return &category;
    }
    return nullptr;
}

const Category* CategoryByArrayName(const QString& name)
{
    for (const Category& category : Catalogue()) {
        if (category.arrayName == name)
            return &category;
    }
    return nullptr;
}
