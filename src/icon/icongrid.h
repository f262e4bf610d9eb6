// The icon layer's index: shown icons filed by the cell of their top-left corner, so that the
// icons a rectangle can meet are found without looking at all the others.
#pragma once

#include <QRectF>
#include <QtGlobal>
#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

class usrItem;

class IconGrid {
public:
    // Cells are squares of this many twips; an icon box spans at most two in each direction.
    static constexpr double kCellTwips = 1024.0;

    IconGrid();

    // Files nothing any more.
    void clear();
    // Files icon under the cell of (left, top); remove() must be given the same corner.
    void insert(usrItem* icon, float left, float top);
    void remove(usrItem* icon, float left, float top);
    // Whether two corners lie in one cell (moving between them needs no refiling).
    static bool sameCell(float left, float top, float otherLeft, float otherTop);
    qsizetype size() const { return mSize; }

    // How many icons forEachNear would visit.
    qsizetype countNear(const QRectF& area, const QSizeF& boxSize) const
    {
        qsizetype n = 0;
        forEachCellNear(area, boxSize, [&n](const std::vector<usrItem*>& icons) { n += qsizetype(icons.size()); });
        return n;
    }

    // Calls visit(usrItem*) for every filed icon whose corner lies where a box of boxSize
    // there could meet area, and for some more around it: callers test the boxes themselves.
    template <typename Visit>
    void forEachNear(const QRectF& area, const QSizeF& boxSize, Visit&& visit) const
    {
        forEachCellNear(area, boxSize, [&visit](const std::vector<usrItem*>& icons) {
            for (usrItem* icon : icons)
                visit(icon);
        });
    }

private:
    template <typename VisitCell>
    void forEachCellNear(const QRectF& area, const QSizeF& boxSize, VisitCell&& visitCell) const
    {
        const qint64 x0 = cellOf(area.left() - boxSize.width());
        const qint64 x1 = cellOf(area.right());
        const qint64 y0 = cellOf(area.top() - boxSize.height());
        const qint64 y1 = cellOf(area.bottom());
        // The cells of the screen's region are at hand; any others are looked up.
        for (qint64 cy = std::max(y0, kNearFirst); cy <= std::min(y1, kNearLast); ++cy) {
            for (qint64 cx = std::max(x0, kNearFirst); cx <= std::min(x1, kNearLast); ++cx)
                visitCell(mNear[nearIndex(cx, cy)]);
        }
        if (mFar.empty())
            return;
        // A small range is looked up cell by cell; a range with more cells than the table
        // holds (a whole large map) walks the table.
        const double cells = double(x1 - x0 + 1) * double(y1 - y0 + 1);
        if (cells < double(mFar.size())) {
            for (qint64 cy = y0; cy <= y1; ++cy) {
                for (qint64 cx = x0; cx <= x1; ++cx) {
                    if (isNear(cx, cy))
                        continue;
                    const auto found = mFar.find(keyOf(cx, cy));
                    if (found != mFar.end())
                        visitCell(found->second);
                }
            }
            return;
        }
        for (const auto& [key, icons] : mFar) {
            const qint64 cx = key >> 32;
            const qint64 cy = qint32(quint32(key));
            if (cx >= x0 && cx <= x1 && cy >= y0 && cy <= y1)
                visitCell(icons);
        }
    }

    // Cells kNearFirst to kNearLast in each direction (-8,192 to 122,880 twips) are kept in an
    // array; the rest, where an icon seldom goes, in a table.
    static constexpr qint64 kNearFirst = -8;
    static constexpr qint64 kNearLast = 119;
    static constexpr qint64 kNearCount = kNearLast - kNearFirst + 1;

    static qint64 cellOf(double twips)
    {
        // Any float a position can hold, infinities and NaN included, lands in some cell.
        constexpr double kLimit = 2.0e9;
        const double cell = std::floor(twips * (1.0 / kCellTwips));
        if (!(cell > -kLimit))
            return qint64(-kLimit);
        if (cell > kLimit)
            return qint64(kLimit);
        return qint64(cell);
    }
    static bool isNear(qint64 cx, qint64 cy)
    {
        return cx >= kNearFirst && cx <= kNearLast && cy >= kNearFirst && cy <= kNearLast;
    }
    static size_t nearIndex(qint64 cx, qint64 cy)
    {
        return size_t((cy - kNearFirst) * kNearCount + (cx - kNearFirst));
    }
    static qint64 keyOf(qint64 cx, qint64 cy) { return (cx << 32) | qint64(quint32(qint32(cy))); }
    std::vector<usrItem*>& cell(qint64 cx, qint64 cy);

    std::vector<std::vector<usrItem*>> mNear;
    std::unordered_map<qint64, std::vector<usrItem*>> mFar;
    qsizetype mSize = 0;
};
