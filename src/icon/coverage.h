// Which device pixels of an area are already covered, for painting opaque boxes front to back
// and leaving out every box that nothing of would show.
#pragma once

#include <QRect>
#include <QtGlobal>
#include <vector>

class Coverage {
public:
    // Nothing of area is covered yet.
    explicit Coverage(const QRect& area);

    // True when every pixel of rect that lies in the area is covered (also when none does).
    bool covers(const QRect& rect);
    // The same, without remembering rect for the next time.
    bool coversAll(const QRect& rect) const;
    // Marks the pixels of rect that lie in the area as covered.
    void add(const QRect& rect);
    // True once every pixel of the area is covered.
    bool full() const { return mUncovered == 0; }

private:
    // Blocks of kBlockRows rows by one word of pixels: a block whose pixels are all covered has
    // its bit set, so that a box over covered blocks is answered without its rows. On a crowded
    // map nearly every box tested is covered, most of them over full blocks only.
    static constexpr int kBlockRows = 8;

    enum class Answer { ByBlocks, Known, ByRows, Uncovered };
    Answer look(const QRect& rect) const;

    bool coveredBits(const QRect& r) const;
    // The rows of r (inside the area) in one block row: covered? Full blocks are not looked at.
    bool coveredInBlockRow(const QRect& r, int blockRow, int w0, int w1) const;
    bool blockFull(int blockRow, int word) const
    {
        return (mBlockFull[size_t(blockRow) * size_t(mBlockWords) + size_t(word / 64)] >> (word % 64)) & 1u;
    }
    void markFullBlocks(const QRect& r);
    // Rectangles known to be covered, for icons that stand exactly on one another: a
    // rectangle met again is answered without looking at its bits.
    bool known(const QRect& rect) const;
    void remember(const QRect& rect);
    size_t slotOf(const QRect& rect) const;

    QRect mArea;
    std::vector<QRect> mKnown; // open addressing; a null rectangle is an empty slot
    qsizetype mKnownCount = 0;
    int mKnownShift = 64;
    int mWordsPerRow = 0;
    qint64 mUncovered = 0;
    std::vector<quint64> mBits; // one bit per pixel, row by row
    quint64 mLastWordBits = 0;  // the bits of a row's last word that lie in the area
    int mBlockWords = 0;        // words of mBlockFull per block row
    std::vector<quint64> mBlockFull; // one bit per block, block row by block row
};
