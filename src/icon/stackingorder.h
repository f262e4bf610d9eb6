// The shown icons of one band in stacking order, back to front, each beside its corner, so
// that painting a wide area walks them in order without sorting and without visiting icons.
#pragma once

#include <QtGlobal>
#include <cstdint>
#include <vector>

class usrItem;

class StackingOrder {
public:
    struct Entry {
        float left;
        float top;
        usrItem* icon; // nullptr where an icon has left
    };

    // Whether a stacks behind b: lower z, or equal z and joined its layer earlier.
    static bool behind(const usrItem* a, const usrItem* b);

    // Empties the order, and fills it with icons that stack back to front in that order.
    void clear();
    void assign(const std::vector<usrItem*>& backToFront);

    // Puts icon at its place. An icon in front of all is appended at once; any other waits
    // until the order is next read.
    void add(usrItem* icon);
    void remove(usrItem* icon);
    // The icon's corner changed.
    void moved(usrItem* icon);

    // Every added icon once, back to front (and some empty entries).
    const std::vector<Entry>& entries();
    // The place of an icon in entries(), until the order next changes.
    static size_t slotOf(const usrItem* icon);
    qsizetype size() const { return mCount; }

private:
    void placeWaiting();
    void compact();
    void setFront(const usrItem* icon);
    bool inFrontOfAll(const usrItem* icon) const;

    std::vector<Entry> mEntries;
    std::vector<usrItem*> mWaiting;
    // Where the last appended icon stacked: every entry stacks behind it, also once it left.
    bool mHasFront = false;
    qreal mFrontZ = 0;
    std::uint32_t mFrontSequence = 0;
    qsizetype mCount = 0;
    qsizetype mEmpty = 0;
};
