// The icon layer's index: cells of icons by their top-left corner, with constant-time removal.
#include "icongrid.h"

#include "usritem.h"

#include <cmath>

IconGrid::IconGrid() : mNear(size_t(kNearCount * kNearCount)) {}

void IconGrid::clear()
{
    for (std::vector<usrItem*>& icons : mNear)
        icons.clear();
    mFar.clear();
    mSize = 0;
}

bool IconGrid::sameCell(float left, float top, float otherLeft, float otherTop)
{
    return cellOf(left) == cellOf(otherLeft) && cellOf(top) == cellOf(otherTop);
}

std::vector<usrItem*>& IconGrid::cell(qint64 cx, qint64 cy)
{
    if (isNear(cx, cy))
        return mNear[nearIndex(cx, cy)];
    return mFar[keyOf(cx, cy)];
}

void IconGrid::insert(usrItem* icon, float left, float top)
{
    std::vector<usrItem*>& icons = cell(cellOf(left), cellOf(top));
    icon->mCellSlot = std::uint32_t(icons.size());
    icons.push_back(icon);
    ++mSize;
}

void IconGrid::remove(usrItem* icon, float left, float top)
{
    std::vector<usrItem*>& icons = cell(cellOf(left), cellOf(top));
    const std::uint32_t slot = icon->mCellSlot;
    Q_ASSERT(slot < icons.size() && icons[slot] == icon);
    // The last icon of the cell takes the place of the one that goes.
    usrItem* last = icons.back();
    icons[slot] = last;
    last->mCellSlot = slot;
    icons.pop_back(); // an emptied cell stays: icons come and go at the toolbox slots
    --mSize;
}
