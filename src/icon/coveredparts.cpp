// The covered parts of the map: squares of the layer's grid cells, and along their edges the
// cells themselves, looked at against the pixels the walk has covered so far.
#include "coveredparts.h"

#include "coverage.h"
#include "icongrid.h"

#include <algorithm>
#include <limits>

namespace {

// Parts looked at, at most: enough to tell a crowded map's middle from its edges, few enough
// that looking costs little beside the walk.
constexpr double kMostParts = 4096;
// Sizes of part whose extents are kept: a zoom in steps goes back and forth between a few.
constexpr size_t kSizesKept = 4;
// Cells looked at one by one, at most: beyond, a map zoomed out far past its icons.
constexpr qint64 kMostCells = qint64(1) << 20;

constexpr IconGrid::Corners kNoCorners{std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(),
                                       -std::numeric_limits<float>::infinity(),
                                       -std::numeric_limits<float>::infinity()};

qint64 floorDiv(qint64 a, qint64 b)
{
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

// The extents of every part of a size over the grid's cells at hand.
CoveredParts::Extents extentsOf(const IconGrid& grid, double part)
{
    CoveredParts::Extents made;
    made.part = part;
    const qint64 cellsPerPart = qint64(part / IconGrid::kCellTwips);
    qint64 x0, y0, x1, y1;
    grid.cellsAtHand(&x0, &y0, &x1, &y1);
    made.firstX = floorDiv(x0, cellsPerPart);
    made.firstY = floorDiv(y0, cellsPerPart);
    made.columns = floorDiv(x1, cellsPerPart) - made.firstX + 1;
    made.rows = floorDiv(y1, cellsPerPart) - made.firstY + 1;
    made.corners.assign(size_t(made.columns * made.rows), kNoCorners);
    const double inverse = 1.0 / part;
    grid.forEachFilledCell(x0, y0, x1, y1, [&made, inverse](const IconGrid::Corners& corners) {
        const qint64 x = qint64(std::floor(double(corners.left) * inverse)) - made.firstX;
        const qint64 y = qint64(std::floor(double(corners.top) * inverse)) - made.firstY;
        IconGrid::Corners& e = made.corners[size_t(y * made.columns + x)];
        e.left = std::min(e.left, corners.left);
        e.top = std::min(e.top, corners.top);
        e.right = std::max(e.right, corners.right);
        e.bottom = std::max(e.bottom, corners.bottom);
    });
    return made;
}

const CoveredParts::Extents& keptExtents(const IconGrid& grid, CoveredParts::Kept* kept, double part)
{
    if (kept->revision != grid.revision()) {
        kept->sizes.clear();
        kept->revision = grid.revision();
    }
    auto found = std::find_if(kept->sizes.begin(), kept->sizes.end(),
                              [part](const CoveredParts::Extents& e) { return e.part == part; });
    if (found == kept->sizes.end()) {
        if (kept->sizes.size() >= kSizesKept)
            kept->sizes.erase(kept->sizes.begin());
        kept->sizes.push_back(extentsOf(grid, part));
    } else {
        std::rotate(found, found + 1, kept->sizes.end());
    }
    return kept->sizes.back();
}

} // namespace

CoveredParts::CoveredParts(const IconGrid& grid, Kept* kept, const QRectF& mapArea, double mapScale,
                           const QPointF& mapShift, const IconPainter::BoxPixels& pixelsOf)
    : mGrid(grid), mPixelsOf(pixelsOf), mScale(mapScale), mShift(mapShift)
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
    const double firstX = std::floor(mapArea.left() / part);
    const double firstY = std::floor(mapArea.top() / part);
    const int columns = int(std::floor(mapArea.right() / part) - firstX + 1);
    const int rows = int(std::floor(mapArea.bottom() / part) - firstY + 1);
    // The icons of the parts must all be in cells at hand.
    const qint64 cellsPerPart = qint64(part / IconGrid::kCellTwips);
    const qint64 x0 = qint64(firstX) * cellsPerPart;
    const qint64 y0 = qint64(firstY) * cellsPerPart;
    qint64 nearX0, nearY0, nearX1, nearY1;
    grid.cellsAtHand(&nearX0, &nearY0, &nearX1, &nearY1);
    if (grid.hasFarCells()
        && !(x0 >= nearX0 && y0 >= nearY0 && x0 + columns * cellsPerPart - 1 <= nearX1
             && y0 + rows * cellsPerPart - 1 <= nearY1))
        return;
    mPart = part;
    mInversePart = 1.0 / part;
    mFirstX = firstX;
    mFirstY = firstY;
    mColumns = columns;
    mRows = rows;
    // Where the part's icons stand, not the whole part: a part at the edge of the icons is
    // covered once their boxes are, though nothing covers the empty rest of it.
    const Extents& all = keptExtents(grid, kept, part);
    mExtents.assign(size_t(mColumns) * size_t(mRows), kNoCorners);
    for (int y = 0; y < mRows; ++y) {
        const qint64 ay = qint64(mFirstY) + y - all.firstY;
        if (ay < 0 || ay >= all.rows)
            continue;
        for (int x = 0; x < mColumns; ++x) {
            const qint64 ax = qint64(mFirstX) + x - all.firstX;
            if (ax < 0 || ax >= all.columns)
                continue;
            const IconGrid::Corners& e = all.corners[size_t(ay * all.columns + ax)];
            mExtents[size_t(y) * size_t(mColumns) + size_t(x)] = e;
            if (e.left <= e.right)
                ++mFilled;
        }
    }
    mCovered.assign(size_t(mColumns) * size_t(mRows), kOpen);
    mCellsPerPart = int(cellsPerPart);
    mFirstCellX = double(x0);
    mFirstCellY = double(y0);
    mCellColumns = mColumns * mCellsPerPart;
}

bool CoveredParts::coversAll(const Coverage& coverage, const IconGrid::Corners& e) const
{
    // Every corner filed there lies between the extreme ones, and its box's pixels between
    // theirs: the arithmetic is the paint's, each step keeping the order.
    const QRect first = mPixelsOf(float(double(e.left) * mScale + mShift.x()),
                                  float(double(e.top) * mScale + mShift.y()));
    const QRect last = mPixelsOf(float(double(e.right) * mScale + mShift.x()),
                                 float(double(e.bottom) * mScale + mShift.y()));
    return coverage.coversAll(first.united(last));
}

void CoveredParts::look(const Coverage& coverage)
{
    qsizetype whole = 0;
    std::vector<int> open;
    for (int i = 0; i < mColumns * mRows; ++i) {
        char& state = mCovered[size_t(i)];
        if (state == kCovered) {
            ++whole;
            continue;
        }
        const IconGrid::Corners& e = mExtents[size_t(i)];
        if (!(e.left <= e.right))
            continue;
        if (coversAll(coverage, e)) {
            if (state == kOpen)
                ++mMarked;
            state = kCovered;
            ++whole;
        } else {
            open.push_back(i);
        }
    }
    // Once most parts are covered, those left are mostly the edges of the icons' region,
    // where a part's outermost icons still show: its other cells may well be covered.
    if (mCellsPerPart < 2 || 2 * whole < mFilled
        || qint64(mCellColumns) * mRows * mCellsPerPart > kMostCells)
        return;
    if (mCellCovered.empty())
        mCellCovered.assign(size_t(mCellColumns) * size_t(mRows) * size_t(mCellsPerPart), 0);
    for (const int i : open) {
        char& state = mCovered[size_t(i)];
        const bool before = state != kOpen;
        if (lookAtCells(coverage, i % mColumns, i / mColumns))
            state = kCovered;
        if (!before && state != kOpen)
            ++mMarked;
    }
}

bool CoveredParts::lookAtCells(const Coverage& coverage, int x, int y)
{
    bool all = true;
    bool some = false;
    const qint64 cx0 = (qint64(mFirstX) + x) * mCellsPerPart;
    const qint64 cy0 = (qint64(mFirstY) + y) * mCellsPerPart;
    for (int j = 0; j < mCellsPerPart; ++j) {
        for (int i = 0; i < mCellsPerPart; ++i) {
            const IconGrid::Corners* corners = mGrid.filledCorners(cx0 + i, cy0 + j);
            if (!corners)
                continue;
            char& covered = mCellCovered[size_t(y * mCellsPerPart + j) * size_t(mCellColumns)
                                         + size_t(x * mCellsPerPart + i)];
            if (!covered && coversAll(coverage, *corners))
                covered = 1;
            all = all && covered;
            some = some || covered;
        }
    }
    if (some)
        mCovered[size_t(y) * size_t(mColumns) + size_t(x)] = kSomeCells;
    return all;
}
