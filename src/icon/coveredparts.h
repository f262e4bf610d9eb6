// Parts of the map every icon of which would be covered, for a paint that walks a crowded band
// front to back: once the boxes in front cover all that an icon standing anywhere in a part
// could show, the part's icons are left out without their pixels being looked at.
#pragma once

#include "icongrid.h"
#include "iconpainter.h"

#include <QPointF>
#include <QRectF>
#include <cmath>
#include <vector>

class Coverage;

class CoveredParts {
public:
    // Where the icons of each part stand, for a few sizes of part, worked out from the grid
    // once and kept from paint to paint while no icon is filed, taken out or moved.
    struct Extents {
        double part = 0; // twips on each side
        qint64 firstX = 0, firstY = 0;
        qint64 columns = 0, rows = 0;
        std::vector<IconGrid::Corners> corners; // row by row, over the grid's cells at hand
    };
    struct Kept {
        quint64 revision = 0;
        std::vector<Extents> sizes; // the latest used last
    };

    // The parts of mapArea (map twips, where the corners of the icons looked for can be) of
    // the icons filed in grid, shown on the scene at scale and shift, their boxes' pixels found
    // by pixelsOf; kept is what the band keeps between its paints. Without a use where the
    // pixels do not grow with the corner (a view that rotates or mirrors).
    CoveredParts(const IconGrid& grid, Kept* kept, const QRectF& mapArea, double mapScale, const QPointF& mapShift,
                 const IconPainter::BoxPixels& pixelsOf);

    // Marks the parts of which coverage now covers every box; in a part still showing
    // something, once most parts are covered, the grid's cells of which it covers every box.
    void look(const Coverage& coverage);
    // Whether an icon with its corner at (left, top) map twips stands in a marked part or cell.
    bool covers(float left, float top) const
    {
        if (mMarked == 0)
            return false;
        const double x = std::floor(double(left) * mInversePart) - mFirstX;
        const double y = std::floor(double(top) * mInversePart) - mFirstY;
        if (!(x >= 0 && x < double(mColumns) && y >= 0 && y < double(mRows)))
            return false;
        const char state = mCovered[size_t(y) * size_t(mColumns) + size_t(x)];
        if (state != kSomeCells)
            return state == kCovered;
        // The cell as the grid files it.
        const double cx = std::floor(double(left) * (1.0 / IconGrid::kCellTwips)) - mFirstCellX;
        const double cy = std::floor(double(top) * (1.0 / IconGrid::kCellTwips)) - mFirstCellY;
        return mCellCovered[size_t(cy) * size_t(mCellColumns) + size_t(cx)] != 0;
    }

    // Once cells are looked at: calls visit(icons) with the icons filed in every cell not
    // marked, and returns true. (Every icon filed in the parts and not among them stands in
    // a marked part or cell.)
    template <typename Visit>
    bool forEachOpenCell(Visit&& visit) const
    {
        if (mCellCovered.empty())
            return false;
        for (int y = 0; y < mRows; ++y) {
            for (int x = 0; x < mColumns; ++x) {
                const size_t part = size_t(y) * size_t(mColumns) + size_t(x);
                if (mCovered[part] == kCovered || !(mExtents[part].left <= mExtents[part].right))
                    continue;
                for (int j = 0; j < mCellsPerPart; ++j) {
                    for (int i = 0; i < mCellsPerPart; ++i) {
                        const size_t cell = size_t(y * mCellsPerPart + j) * size_t(mCellColumns)
                                            + size_t(x * mCellsPerPart + i);
                        const std::vector<usrItem*>* icons = mGrid.cellIcons(
                            (qint64(mFirstX) + x) * mCellsPerPart + i, (qint64(mFirstY) + y) * mCellsPerPart + j);
                        if (icons && !icons->empty() && !mCellCovered[cell])
                            visit(*icons);
                    }
                }
            }
        }
        return true;
    }

private:
    enum : char { kOpen = 0, kCovered = 1, kSomeCells = 2 };

    // Whether coverage covers every box with its corner between those of e.
    bool coversAll(const Coverage& coverage, const IconGrid::Corners& e) const;
    // Marks the cells of part (x, y) that coverage covers; true once all that hold icons are.
    bool lookAtCells(const Coverage& coverage, int x, int y);

    const IconGrid& mGrid;
    const IconPainter::BoxPixels& mPixelsOf;
    double mScale;
    QPointF mShift;
    double mPart = 0;        // twips on each side
    double mInversePart = 0;
    double mFirstX = 0;
    double mFirstY = 0;
    int mColumns = 0;
    int mRows = 0;
    qsizetype mMarked = 0;
    qsizetype mFilled = 0;   // parts holding icons
    std::vector<char> mCovered; // row by row
    std::vector<IconGrid::Corners> mExtents; // of the corners filed in each part
    // The grid's cells over the parts, once some are looked at one by one.
    int mCellsPerPart = 1;
    double mFirstCellX = 0;
    double mFirstCellY = 0;
    int mCellColumns = 0;
    std::vector<char> mCellCovered; // row by row
};
