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
    // Marks the pixels of rect that lie in the area as covered.
    void add(const QRect& rect);
    // True once every pixel of the area is covered.
    bool full() const { return mUncovered == 0; }

private:
    bool coveredBits(const QRect& r) const;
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
};
