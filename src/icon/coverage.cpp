// A bit per pixel of the painted area; boxes are tested and marked a row of 64-bit words at a time.
#include "coverage.h"

#include <algorithm>
#include <bit>

namespace {

// The most rectangles remembered: beyond, a map whose icons seldom stand on one another
// would only fill the table.
constexpr qsizetype kMostKnown = qsizetype(1) << 15;

// Bits from..to-1 of a word set, 0 <= from < to <= 64.
quint64 bitsBetween(int from, int to)
{
    const quint64 upTo = to >= 64 ? ~quint64(0) : (quint64(1) << to) - 1;
    return upTo & ~((quint64(1) << from) - 1);
}

// The words a row of pixels x0..x1-1 (x0 < x1) lies in, the first and the last, with the bits
// it takes of each; it takes every bit of the words between.
struct WordSpan {
    int first;
    int last;
    quint64 firstBits;
    quint64 lastBits;
};

WordSpan wordSpan(int x0, int x1)
{
    const int w0 = x0 / 64;
    const int w1 = (x1 - 1) / 64;
    return {w0, w1, bitsBetween(x0 % 64, w0 == w1 ? x1 - w0 * 64 : 64), bitsBetween(0, x1 - w1 * 64)};
}

} // namespace

Coverage::Coverage(const QRect& area) : mArea(area)
{
    if (mArea.isEmpty())
        return;
    mWordsPerRow = (mArea.width() + 63) / 64;
    mBits.assign(size_t(mWordsPerRow) * size_t(mArea.height()), 0);
    mUncovered = qint64(mArea.width()) * mArea.height();
    mLastWordBits = bitsBetween(0, mArea.width() - (mWordsPerRow - 1) * 64);
    mBlockWords = (mWordsPerRow + 63) / 64;
    mBlockFull.assign(size_t(mBlockWords) * size_t((mArea.height() + kBlockRows - 1) / kBlockRows), 0);
}

size_t Coverage::slotOf(const QRect& rect) const
{
    // The high bits of a Fibonacci product of all four numbers: every bit takes part.
    const quint64 corner = (quint64(quint32(rect.x())) << 32) | quint32(rect.y());
    const quint64 size = (quint64(quint32(rect.width())) << 32) | quint32(rect.height());
    return size_t(((corner ^ (size * 0xC2B2AE3D27D4EB4Full)) * 0x9E3779B97F4A7C15ull) >> mKnownShift);
}

bool Coverage::known(const QRect& rect) const
{
    if (mKnown.empty())
        return false;
    const size_t mask = mKnown.size() - 1;
    for (size_t i = slotOf(rect);; i = (i + 1) & mask) {
        if (mKnown[i] == rect)
            return true;
        if (mKnown[i].isNull())
            return false;
    }
}

void Coverage::remember(const QRect& rect)
{
    if (mKnownCount >= kMostKnown || rect.isEmpty())
        return;
    if (qsizetype(mKnown.size()) < 2 * (mKnownCount + 1)) {
        std::vector<QRect> old(std::max<size_t>(1024, mKnown.size() * 2));
        old.swap(mKnown);
        mKnownShift = 64 - std::countr_zero(mKnown.size());
        mKnownCount = 0;
        for (const QRect& r : old) {
            if (!r.isNull())
                remember(r);
        }
    }
    const size_t mask = mKnown.size() - 1;
    for (size_t i = slotOf(rect);; i = (i + 1) & mask) {
        if (mKnown[i] == rect)
            return;
        if (mKnown[i].isNull()) {
            mKnown[i] = rect;
            ++mKnownCount;
            return;
        }
    }
}

bool Coverage::covers(const QRect& rect)
{
    const Answer answer = look(rect);
    // A box answered by its rows is remembered: icons standing exactly on one another are
    // then answered at once.
    if (answer == Answer::ByRows)
        remember(rect);
    return answer != Answer::Uncovered;
}

bool Coverage::coversAll(const QRect& rect) const
{
    return look(rect) != Answer::Uncovered;
}

Coverage::Answer Coverage::look(const QRect& rect) const
{
    const QRect r = rect & mArea;
    if (r.isEmpty())
        return Answer::ByBlocks;
    // The blocks first: over full ones only, the box is covered.
    const int w0 = (r.left() - mArea.left()) / 64;
    const int w1 = (r.right() - mArea.left()) / 64;
    const int b0 = (r.top() - mArea.top()) / kBlockRows;
    const int b1 = (r.bottom() - mArea.top()) / kBlockRows;
    bool allFull = true;
    for (int b = b0; b <= b1 && allFull; ++b) {
        for (int w = w0; w <= w1 && allFull; ++w)
            allFull = blockFull(b, w);
    }
    if (allFull)
        return Answer::ByBlocks;
    if (known(rect))
        return Answer::Known;
    for (int b = b0; b <= b1; ++b) {
        if (!coveredInBlockRow(r, b, w0, w1))
            return Answer::Uncovered;
    }
    return Answer::ByRows;
}

bool Coverage::coveredInBlockRow(const QRect& r, int blockRow, int w0, int w1) const
{
    bool full = true;
    for (int w = w0; w <= w1 && full; ++w)
        full = blockFull(blockRow, w);
    if (full)
        return true;
    const int top = std::max(r.top(), mArea.top() + blockRow * kBlockRows);
    const int bottom = std::min(r.bottom(), mArea.top() + blockRow * kBlockRows + kBlockRows - 1);
    return coveredBits(QRect(QPoint(r.left(), top), QPoint(r.right(), bottom)));
}

bool Coverage::coveredBits(const QRect& r) const
{
    // r lies in the area.
    const auto [w0, w1, first, last] = wordSpan(r.left() - mArea.left(), r.right() + 1 - mArea.left());
    for (int y = r.top(); y <= r.bottom(); ++y) {
        const quint64* row = mBits.data() + size_t(y - mArea.top()) * size_t(mWordsPerRow);
        if ((row[w0] & first) != first)
            return false;
        if (w1 > w0) {
            for (int w = w0 + 1; w < w1; ++w) {
                if (row[w] != ~quint64(0))
                    return false;
            }
            if ((row[w1] & last) != last)
                return false;
        }
    }
    return true;
}

void Coverage::add(const QRect& rect)
{
    remember(rect);
    const QRect r = rect & mArea;
    if (r.isEmpty())
        return;
    const auto [w0, w1, first, last] = wordSpan(r.left() - mArea.left(), r.right() + 1 - mArea.left());
    for (int y = r.top(); y <= r.bottom(); ++y) {
        quint64* row = mBits.data() + size_t(y - mArea.top()) * size_t(mWordsPerRow);
        const auto mark = [this](quint64& word, quint64 bits) {
            mUncovered -= std::popcount(bits & ~word);
            word |= bits;
        };
        mark(row[w0], first);
        if (w1 > w0) {
            for (int w = w0 + 1; w < w1; ++w)
                mark(row[w], ~quint64(0));
            mark(row[w1], last);
        }
    }
    markFullBlocks(r);
}

void Coverage::markFullBlocks(const QRect& r)
{
    const int w0 = (r.left() - mArea.left()) / 64;
    const int w1 = (r.right() - mArea.left()) / 64;
    const int rows = mArea.height();
    for (int b = (r.top() - mArea.top()) / kBlockRows; b <= (r.bottom() - mArea.top()) / kBlockRows; ++b) {
        const int y0 = b * kBlockRows;
        const int y1 = std::min(rows, y0 + kBlockRows);
        for (int w = w0; w <= w1; ++w) {
            if (blockFull(b, w))
                continue;
            const quint64 want = w == mWordsPerRow - 1 ? mLastWordBits : ~quint64(0);
            bool full = true;
            for (int y = y0; y < y1 && full; ++y)
                full = (mBits[size_t(y) * size_t(mWordsPerRow) + size_t(w)] & want) == want;
            if (full)
                mBlockFull[size_t(b) * size_t(mBlockWords) + size_t(w / 64)] |= quint64(1) << (w % 64);
        }
    }
}
