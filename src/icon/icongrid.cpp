// The icon layer's index: cells of icons by their top-left corner, with constant-time removal.
#include "icongrid.h"

#include "usritem.h"

#include <cmath>
#include <limits>
#include <utility>

namespace {

// The corners of an empty cell: any corner widens them to itself.
constexpr IconGrid::Corners kNoCorners{std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(),
                                       -std::numeric_limits<float>::infinity(),
                                       -std::numeric_limits<float>::infinity()};

void widen(IconGrid::Corners* corners, float left, float top)
{
    corners->left = std::min(corners->left, left);
    corners->top = std::min(corners->top, top);
    corners->right = std::max(corners->right, left);
    corners->bottom = std::max(corners->bottom, top);
}

} // namespace

IconGrid::IconGrid()
    : mNear(size_t(kFirstNearCount * kFirstNearCount)), mNearCorners(mNear.size(), kNoCorners)
{
}

void IconGrid::clear()
{
    ++mRevision;
    for (Cell& c : mNear) {
        c.icons.clear();
        c.filed.clear();
    }
    std::fill(mNearCorners.begin(), mNearCorners.end(), kNoCorners);
    mFar.clear();
    mSize = 0;
}

bool IconGrid::sameCell(float left, float top, float otherLeft, float otherTop)
{
    return cellOf(left) == cellOf(otherLeft) && cellOf(top) == cellOf(otherTop);
}

void IconGrid::movedInCell(usrItem* icon, float left, float top)
{
    ++mRevision;
    const qint64 cx = cellOf(left);
    const qint64 cy = cellOf(top);
    if (isNear(cx, cy))
        widen(&mNearCorners[nearIndex(cx, cy)], left, top);
    Filed& filed = filedOf(icon);
    filed.left = left;
    filed.top = top;
}

void IconGrid::restacked(usrItem* icon)
{
    filedOf(icon).z = icon->mZ;
}

IconGrid::Cell& IconGrid::cell(qint64 cx, qint64 cy)
{
    if (isNear(cx, cy))
        return mNear[nearIndex(cx, cy)];
    return mFar[keyOf(cx, cy)];
}

IconGrid::Filed& IconGrid::filedOf(const usrItem* icon)
{
    // Filed under its corner as it was filed (a move in the cell keeps the cell).
    Cell& c = cell(cellOf(icon->mLeft), cellOf(icon->mTop));
    Q_ASSERT(icon->mCellSlot < c.icons.size() && c.icons[icon->mCellSlot] == icon);
    return c.filed[icon->mCellSlot];
}

void IconGrid::growTowards(qint64 cx, qint64 cy)
{
    // Grown by half again on the side that needs it, so that a map filed icon by icon from its
    // middle outwards grows a few times only.
    const auto span = [](qint64 first, qint64 count, qint64 c, qint64* newFirst, qint64* newCount) {
        *newFirst = first;
        *newCount = count;
        if (c < first) {
            *newFirst = std::min(c, first - count / 2);
            *newCount = count + (first - *newFirst);
        } else if (c >= first + count) {
            *newCount = std::max(c - first + 1, count + count / 2);
        }
    };
    qint64 firstX, columns, firstY, rows;
    span(mFirstX, mColumns, cx, &firstX, &columns);
    span(mFirstY, mRows, cy, &firstY, &rows);
    if (columns * rows > kMostNearCells) {
        // Only as far as the cell itself, then.
        firstX = std::min(mFirstX, cx);
        columns = std::max(mFirstX + mColumns, cx + 1) - firstX;
        firstY = std::min(mFirstY, cy);
        rows = std::max(mFirstY + mRows, cy + 1) - firstY;
        if (columns * rows > kMostNearCells)
            return;
    }
    std::vector<Cell> grown(size_t(columns * rows));
    std::vector<Corners> grownCorners(grown.size(), kNoCorners);
    for (qint64 y = 0; y < mRows; ++y) {
        for (qint64 x = 0; x < mColumns; ++x) {
            const size_t to = size_t((mFirstY + y - firstY) * columns + (mFirstX + x - firstX));
            std::swap(grown[to], mNear[size_t(y * mColumns + x)]);
            grownCorners[to] = mNearCorners[size_t(y * mColumns + x)];
        }
    }
    mNear.swap(grown);
    mNearCorners.swap(grownCorners);
    mFirstX = firstX;
    mFirstY = firstY;
    mColumns = columns;
    mRows = rows;
    // Cells of the table now at hand move over, their icons keeping their slots.
    for (auto it = mFar.begin(); it != mFar.end();) {
        const qint64 x = it->first >> 32;
        const qint64 y = qint32(quint32(it->first));
        if (isNear(x, y)) {
            std::swap(mNear[nearIndex(x, y)], it->second);
            for (const Filed& filed : mNear[nearIndex(x, y)].filed)
                widen(&mNearCorners[nearIndex(x, y)], filed.left, filed.top);
            it = mFar.erase(it);
        } else {
            ++it;
        }
    }
}

void IconGrid::insert(usrItem* icon, float left, float top)
{
    ++mRevision;
    const qint64 cx = cellOf(left);
    const qint64 cy = cellOf(top);
    if (!isNear(cx, cy))
        growTowards(cx, cy);
    if (isNear(cx, cy))
        widen(&mNearCorners[nearIndex(cx, cy)], left, top);
    Cell& c = cell(cx, cy);
    icon->mCellSlot = std::uint32_t(c.icons.size());
    c.icons.push_back(icon);
    c.filed.push_back({left, top, icon->mZ, icon->mSequence});
    ++mSize;
}

void IconGrid::remove(usrItem* icon, float left, float top)
{
    Cell& c = cell(cellOf(left), cellOf(top));
    std::vector<usrItem*>& icons = c.icons;
    ++mRevision;
    const std::uint32_t slot = icon->mCellSlot;
    Q_ASSERT(slot < icons.size() && icons[slot] == icon);
    // The last icon of the cell takes the place of the one that goes.
    usrItem* last = icons.back();
    icons[slot] = last;
    c.filed[slot] = c.filed.back();
    last->mCellSlot = slot;
    icons.pop_back(); // an emptied cell stays: icons come and go at the toolbox slots
    c.filed.pop_back();
    --mSize;
    // The corners of a cell only widen while it holds icons (what they take in still holds
    // those that stay); an emptied one starts again.
    const qint64 cx = cellOf(left);
    const qint64 cy = cellOf(top);
    if (icons.empty() && isNear(cx, cy))
        mNearCorners[nearIndex(cx, cy)] = kNoCorners;
}
