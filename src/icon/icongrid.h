// The icon layer's index: shown icons filed by the cell of their top-left corner, so that the
// icons a rectangle can meet are found without looking at all the others.
#pragma once

#include <QRectF>
#include <QtGlobal>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <vector>

class usrItem;

class IconGrid {
public:
    // Cells are squares of this many twips; an icon box spans at most two in each direction.
    static constexpr double kCellTwips = 1024.0;

    IconGrid();

    // What a cell keeps of each icon beside it: its corner and its place in the stacking order
    // (StackingOrder::behind), so that the icons near a part are told apart without reading
    // them, which lie far apart in memory.
    struct Filed {
        float left;
        float top;
        qreal z;
        std::uint32_t sequence;
    };

    // Files nothing any more.
    void clear();
    // Files icon under the cell of (left, top), with its z-value and sequence as they are now;
    // remove() must be given the same corner.
    void insert(usrItem* icon, float left, float top);
    void remove(usrItem* icon, float left, float top);
    // Whether two corners lie in one cell (moving between them needs no refiling).
    static bool sameCell(float left, float top, float otherLeft, float otherTop);
    // A filed icon moved to (left, top) in its own cell: the cell's corners take it in.
    void movedInCell(usrItem* icon, float left, float top);
    // A filed icon's z-value changed (its corner did not).
    void restacked(usrItem* icon);
    qsizetype size() const { return mSize; }
    // Changes whenever an icon is filed, taken out or moved: what was worked out from the
    // filed corners holds while it stays.
    quint64 revision() const { return mRevision; }

    // How many icons forEachNear would visit; once more than enough, counting stops and more
    // than enough is told.
    qsizetype countNear(const QRectF& area, const QSizeF& boxSize, qsizetype enough) const
    {
        qsizetype n = 0;
        forEachCellNear(area, boxSize, [&n, enough](const Cell& cell) {
            n += qsizetype(cell.icons.size());
            return n <= enough;
        });
        return n;
    }

    // Calls visit(usrItem*) for every filed icon whose corner lies where a box of boxSize
    // there could meet area, and for some more around it: callers test the boxes themselves.
    template <typename Visit>
    void forEachNear(const QRectF& area, const QSizeF& boxSize, Visit&& visit) const
    {
        forEachCellNear(area, boxSize, [&visit](const Cell& cell) {
            for (usrItem* icon : cell.icons)
                visit(icon);
            return true;
        });
    }
    // The same, calling visit(usrItem*, const Filed&) with what the cell keeps of the icon.
    template <typename Visit>
    void forEachFiledNear(const QRectF& area, const QSizeF& boxSize, Visit&& visit) const
    {
        forEachCellNear(area, boxSize, [&visit](const Cell& cell) {
            for (size_t i = 0; i < cell.icons.size(); ++i)
                visit(cell.icons[i], cell.filed[i]);
            return true;
        });
    }

    // The cell of a position, as icons are filed.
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
    // The corners filed in a cell lie within these (which may reach further than they do now).
    struct Corners {
        float left, top, right, bottom;
    };
    // The corners filed in cell (cx, cy), or nullptr where it holds no icon or is not at hand.
    const Corners* filledCorners(qint64 cx, qint64 cy) const
    {
        if (!isNear(cx, cy) || mNear[nearIndex(cx, cy)].icons.empty())
            return nullptr;
        return &mNearCorners[nearIndex(cx, cy)];
    }
    // The icons filed in cell (cx, cy), or nullptr where it is not at hand.
    const std::vector<usrItem*>* cellIcons(qint64 cx, qint64 cy) const
    {
        return isNear(cx, cy) ? &mNear[nearIndex(cx, cy)].icons : nullptr;
    }
    // The cells at hand, first and last in each direction.
    void cellsAtHand(qint64* x0, qint64* y0, qint64* x1, qint64* y1) const
    {
        *x0 = mFirstX;
        *y0 = mFirstY;
        *x1 = mFirstX + mColumns - 1;
        *y1 = mFirstY + mRows - 1;
    }
    // Whether some icon is filed in a cell not at hand.
    bool hasFarCells() const { return !mFar.empty(); }
    // Calls visit(corners) for every cell from (x0, y0) to (x1, y1) that holds an icon, and
    // returns true; false (with nothing visited) when some of those cells are not at hand and
    // the table holds any.
    template <typename Visit>
    bool forEachFilledCell(qint64 x0, qint64 y0, qint64 x1, qint64 y1, Visit&& visit) const
    {
        if (!mFar.empty() && !(x0 >= mFirstX && x1 < mFirstX + mColumns && y0 >= mFirstY && y1 < mFirstY + mRows))
            return false;
        for (qint64 cy = std::max(y0, mFirstY); cy <= std::min(y1, mFirstY + mRows - 1); ++cy) {
            for (qint64 cx = std::max(x0, mFirstX); cx <= std::min(x1, mFirstX + mColumns - 1); ++cx) {
                if (!mNear[nearIndex(cx, cy)].icons.empty())
                    visit(mNearCorners[nearIndex(cx, cy)]);
            }
        }
        return true;
    }

private:
    // A cell's icons, and beside each (at the same slot) what is kept of it.
    struct Cell {
        std::vector<usrItem*> icons;
        std::vector<Filed> filed;
    };

    // visitCell(const Cell&) returns false to stop.
    template <typename VisitCell>
    void forEachCellNear(const QRectF& area, const QSizeF& boxSize, VisitCell&& visitCell) const
    {
        const qint64 x0 = cellOf(area.left() - boxSize.width());
        const qint64 x1 = cellOf(area.right());
        const qint64 y0 = cellOf(area.top() - boxSize.height());
        const qint64 y1 = cellOf(area.bottom());
        // The cells of the icons' region are at hand; any others are looked up.
        for (qint64 cy = std::max(y0, mFirstY); cy <= std::min(y1, mFirstY + mRows - 1); ++cy) {
            for (qint64 cx = std::max(x0, mFirstX); cx <= std::min(x1, mFirstX + mColumns - 1); ++cx)
                if (!visitCell(mNear[nearIndex(cx, cy)]))
                    return;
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
                    if (found != mFar.end() && !visitCell(found->second))
                        return;
                }
            }
            return;
        }
        for (const auto& [key, icons] : mFar) {
            const qint64 cx = key >> 32;
            const qint64 cy = qint32(quint32(key));
            if (cx >= x0 && cx <= x1 && cy >= y0 && cy <= y1 && !visitCell(icons))
                return;
        }
    }

    // The cells at hand: at first -8 to 119 in each direction (-8,192 to 122,880 twips, a
    // screen's region), grown to take in where icons are filed, up to kMostNearCells; the rest,
    // where an icon seldom goes, in a table.
    static constexpr qint64 kFirstNear = -8;
    static constexpr qint64 kFirstNearCount = 128;
    static constexpr qint64 kMostNearCells = qint64(1) << 18;

    bool isNear(qint64 cx, qint64 cy) const
    {
        return cx >= mFirstX && cx < mFirstX + mColumns && cy >= mFirstY && cy < mFirstY + mRows;
    }
    size_t nearIndex(qint64 cx, qint64 cy) const { return size_t((cy - mFirstY) * mColumns + (cx - mFirstX)); }
    static qint64 keyOf(qint64 cx, qint64 cy) { return (cx << 32) | qint64(quint32(qint32(cy))); }
    Cell& cell(qint64 cx, qint64 cy);
    Filed& filedOf(const usrItem* icon);
    // Takes cell (cx, cy) into the cells at hand if they can grow so far.
    void growTowards(qint64 cx, qint64 cy);

    qint64 mFirstX = kFirstNear;
    qint64 mFirstY = kFirstNear;
    qint64 mColumns = kFirstNearCount;
    qint64 mRows = kFirstNearCount;
    std::vector<Cell> mNear;           // row by row
    std::vector<Corners> mNearCorners; // beside them
    std::unordered_map<qint64, Cell> mFar;
    qsizetype mSize = 0;
    quint64 mRevision = 0;
};
