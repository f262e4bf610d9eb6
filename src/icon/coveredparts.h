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
    // The parts of mapArea (map twips, where the corners of the icons looked for can be) of
    // the icons filed in grid, shown on the scene at scale and shift, their boxes' pixels found
    // by pixelsOf. Without a use where the pixels do not grow with the corner (a view that
    // rotates or mirrors).
    CoveredParts(const IconGrid& grid, const QRectF& mapArea, double mapScale, const QPointF& mapShift,
                 const IconPainter::BoxPixels& pixelsOf);

    // Marks the parts of which coverage now covers every box.
    void look(const Coverage& coverage);
    // Whether an icon with its corner at (left, top) map twips stands in a marked part.
    bool covers(float left, float top) const
    {
        if (mMarked == 0)
            return false;
        const double x = std::floor(double(left) * mInversePart) - mFirstX;
        const double y = std::floor(double(top) * mInversePart) - mFirstY;
        if (!(x >= 0 && x < double(mColumns) && y >= 0 && y < double(mRows)))
            return false;
        return mCovered[size_t(y) * size_t(mColumns) + size_t(x)] != 0;
    }

private:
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
    std::vector<char> mCovered; // row by row
    std::vector<IconGrid::Corners> mExtents; // of the corners filed in each part
};
