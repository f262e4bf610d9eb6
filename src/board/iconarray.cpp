// One category's array of icon controls: loading elements as copies of the lowest one.
#include "iconarray.h"

#include "icon/usritem.h"
#include "store/catalogue.h"

#include <QGraphicsScene>

namespace {
constexpr int kMaxIndex = 32767;
}

IconArray::IconArray(const Category& category, QGraphicsScene* scene)
    : mCategory(category), mScene(scene)
{
}

IconArray::~IconArray() = default;

QString IconArray::Name() const { return mCategory.arrayName; }
const Category& IconArray::category() const { return mCategory; }

bool IconArray::exists(int i) const
{
    return i >= 0 && i < int(mItems.size()) && mItems[size_t(i)] != nullptr;
}

usrItem* IconArray::Item(int i) const
{
    if (!exists(i))
        throw ToolkitError(QStringLiteral("Control array element '%1' of %2 doesn't exist")
                               .arg(i).arg(Name()).toStdString());
    return mItems[size_t(i)];
}

usrItem* IconArray::Load(int i)
{
    if (i < 0 || i > kMaxIndex)
        throw ToolkitError(QStringLiteral("Index %1 of %2 is out of range").arg(i).arg(Name())
                               .toStdString());
    if (exists(i))
        throw ToolkitError(QStringLiteral("Element %1 of %2 is already loaded").arg(i).arg(Name())
                               .toStdString());

    usrItem* lowest = nullptr;
    for (usrItem* item : mItems) {
        if (item) {
            lowest = item;
            break;
        }
    }

    auto* item = new usrItem;
    item->setVisible(false);
    item->setExtender(Name(), i);
    if (lowest) {
        // A new element starts with the lowest element's properties (the picture shared).
        usrItem::PropertyBag bag = lowest->WriteProperties();
        item->ReadProperties(bag);
        item->setLeft(lowest->Left());
        item->setTop(lowest->Top());
        item->setZValue(lowest->zValue());
    } else {
        item->InitProperties();
    }
    if (mScene)
        mScene->addItem(item);
    if (i >= int(mItems.size()))
        mItems.resize(size_t(i) + 1, nullptr);
    mItems[size_t(i)] = item;
    return item;
}

int IconArray::upperBound() const { return int(mItems.size()); }
int IconArray::highest() const { return int(mItems.size()) - 1; }
