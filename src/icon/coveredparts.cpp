// The covered parts of the map: squares of the layer's grid cells, looked at against the
// pixels the walk has covered so far.
#include "coveredparts.h"

#include "coverage.h"
#include "icongrid.h"
#include <limits>

namespace {

// Parts looked at, at most: enough to tell a crowded map's middle from its edges, few enough
// that looking costs little beside the walk.
constexpr double kMostParts = 4096;

} // namespace

CoveredParts::CoveredParts(const IconGrid& grid, const QRectF& mapArea, double mapScale, const QPointF& mapShift,
                           const IconPainter::BoxPixels& pixelsOf)
    : mPixelsOf(pixelsOf), mScale(mapScale), mShift(mapShift)
{
    if (!pixelsOf.growsWithCorner() || !(mapScale > 0) || !mapArea.isValid()
        || !std::isfinite(mapArea.width() * mapArea.height()))
        return;
    // Squares of a power of two grid cells, as small as their number allows.
    double part = IconGrid::kCellTwips;
    const auto count = [&mapArea](double side) {
        return (std::floor(mapArea.right() / side) - std::floor(mapArea.left() / side) + 1)
               * (std::floor(mapArea.bottom() / side) - std::floor(mapArea.top() / side) + 1);
    };
    for (int doubled = 0; count(part) > kMostParts; ++doubled) {
        if (doubled == 60)
            return;
        part *= 2;
    }
    mPart = part;
    mInversePart = 1.0 / part;
    mFirstX = std::floor(mapArea.left() / part);
    mFirstY = std::floor(mapArea.top() / part);
    mColumns = int(std::floor(mapArea.right() / part) - mFirstX + 1);
    mRows = int(std::floor(mapArea.bottom() / part) - mFirstY + 1);
    // Where the part's icons stand, not the whole part: a part at the edge of the icons is
    // covered once their boxes are, though nothing covers the empty rest of it.
    const qint64 cellsPerPart = qint64(part / IconGrid::kCellTwips);
    const qint64 x0 = qint64(mFirstX) * cellsPerPart;
    const qint64 y0 = qint64(mFirstY) * cellsPerPart;
    mExtents.assign(size_t(mColumns) * size_t(mRows),
                    IconGrid::Corners{std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(),
                                      -std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()});
    const bool known = grid.forEachFilledCell(x0, y0, x0 + mColumns * cellsPerPart - 1, y0 + mRows * cellsPerPart - 1,
                                              [this](const IconGrid::Corners& corners) {
                                                  const double x = std::floor(double(corners.left) * mInversePart) - mFirstX;
                                                  const double y = std::floor(double(corners.top) * mInversePart) - mFirstY;
                                                  IconGrid::Corners& e = mExtents[size_t(y) * size_t(mColumns) + size_t(x)];
                                                  e.left = std::min(e.left, corners.left);
                                                  e.top = std::min(e.top, corners.top);
                                                  e.right = std::max(e.right, corners.right);
                                                  e.bottom = std::max(e.bottom, corners.bottom);
                                              });
    if (!known) {
        mColumns = mRows = 0;
        return;
    }
    mCovered.assign(size_t(mColumns) * size_t(mRows), 0);
}

void CoveredParts::look(const Coverage& coverage)
{
    for (int y = 0; y < mRows; ++y) {
        for (int x = 0; x < mColumns; ++x) {
            char& covered = mCovered[size_t(y) * size_t(mColumns) + size_t(x)];
            if (covered)
                continue;
            const IconGrid::Corners& e = mExtents[size_t(y) * size_t(mColumns) + size_t(x)];
            if (!(e.left <= e.right))
                continue;
            // Every corner filed there lies between the extreme ones, and its box's pixels
            // between theirs: the arithmetic is the paint's, each step keeping the order.
            const QRect first = mPixelsOf(float(double(e.left) * mScale + mShift.x()),
                                          float(double(e.top) * mScale + mShift.y()));
            const QRect last = mPixelsOf(float(double(e.right) * mScale + mShift.x()),
                                         float(double(e.bottom) * mScale + mShift.y()));
            if (coverage.coversAll(first.united(last))) {
                covered = 1;
                ++mMarked;
            }
        }
    }
}
