// A band's stacking order: appended to as icons come to the front, merged when one goes
// elsewhere, compacted when many have left.
#include "stackingorder.h"

#include "usritem.h"

#include <algorithm>

namespace {
// Slot value of an icon that sits in mWaiting. Every other slot is an index into mEntries, and
// remove and moved tell the two cases apart by it.
constexpr std::uint32_t kWaiting = 0xffffffffu;
}

// The sequence decides only between equal z: z 3 with sequence 9 is behind z 4 with sequence 1,
// but in front of z 3 with sequence 8.
bool StackingOrder::behind(const usrItem* a, const usrItem* b)
{
    return a->mZ != b->mZ ? a->mZ < b->mZ : a->mSequence < b->mSequence;
}

void StackingOrder::setFront(const usrItem* icon)
{
    mHasFront = icon != nullptr;
    if (icon) {
        mFrontZ = icon->mZ;
        mFrontSequence = icon->mSequence;
    }
}

// Compares with the remembered values and not with the last entry, whose icon may have left and be
// nullptr.
bool StackingOrder::inFrontOfAll(const usrItem* icon) const
{
    if (!mHasFront)
        return true;
    return icon->mZ != mFrontZ ? icon->mZ > mFrontZ : icon->mSequence > mFrontSequence;
}

void StackingOrder::add(usrItem* icon)
{
    ++mCount;
    // Once one icon waits, later ones wait too, even one in front of all, until entries() merges
    // them in.
    if (mWaiting.empty() && inFrontOfAll(icon)) {
        // The usual case: an icon brought to the front, or loaded in order.
        icon->mOrderSlot = std::uint32_t(mEntries.size());
        mEntries.push_back({icon->mLeft, icon->mTop, icon});
        setFront(icon);
        return;
    }
    icon->mOrderSlot = kWaiting;
    mWaiting.push_back(icon);
}

void StackingOrder::remove(usrItem* icon)
{
    --mCount;
    if (icon->mOrderSlot == kWaiting) {
        // The icon must have been added before: erase needs a position that find really found.
        mWaiting.erase(std::find(mWaiting.begin(), mWaiting.end(), icon));
        return;
    }
    // The entry is emptied and not erased, so the slots of the icons after it stay right. With
    // 1024 icons left, the 1025th empty entry triggers compact.
    mEntries[icon->mOrderSlot].icon = nullptr;
    ++mEmpty;
    if (mEmpty > 1024 && mEmpty > mCount)
        compact();
}

void StackingOrder::moved(usrItem* icon)
{
    // A waiting icon has no entry to update; placeWaiting reads its corner when it merges.
    if (icon->mOrderSlot == kWaiting)
        return;
    Entry& entry = mEntries[icon->mOrderSlot];
    entry.left = icon->mLeft;
    entry.top = icon->mTop;
}

// Read entries() first: an icon still waiting gives kWaiting here, which is no index.
size_t StackingOrder::slotOf(const usrItem* icon)
{
    return icon->mOrderSlot;
}

const std::vector<StackingOrder::Entry>& StackingOrder::entries()
{
    if (!mWaiting.empty())
        placeWaiting();
    return mEntries;
}

// Merges the sorted waiting icons into the entries in one pass, dropping empty ones: z 1, 4 with
// 2, 5 waiting gives 1, 2, 4, 5. It compares current z-values, so a listed icon's z must not
// change without taking it out and adding it again.
void StackingOrder::placeWaiting()
{
    std::sort(mWaiting.begin(), mWaiting.end(), behind);
    std::vector<Entry> merged;
    merged.reserve(size_t(mCount));
    auto waiting = mWaiting.begin();
    for (const Entry& entry : mEntries) {
        if (!entry.icon)
            continue;
        for (; waiting != mWaiting.end() && behind(*waiting, entry.icon); ++waiting)
            merged.push_back({(*waiting)->mLeft, (*waiting)->mTop, *waiting});
        merged.push_back(entry);
    }
    for (; waiting != mWaiting.end(); ++waiting)
        merged.push_back({(*waiting)->mLeft, (*waiting)->mTop, *waiting});
    mWaiting.clear();
    mEntries.swap(merged);
    mEmpty = 0;
    for (size_t i = 0; i < mEntries.size(); ++i)
        mEntries[i].icon->mOrderSlot = std::uint32_t(i);
    // The front is taken afresh from the icons still here, so it may drop below one that has left.
    setFront(mEntries.empty() ? nullptr : mEntries.back().icon);
}

// Works in place: kept never passes the entry being read, so nothing unread is overwritten. The
// order and the remembered front stay as they are.
void StackingOrder::compact()
{
    size_t kept = 0;
    for (const Entry& entry : mEntries) {
        if (entry.icon) {
            entry.icon->mOrderSlot = std::uint32_t(kept);
            mEntries[kept++] = entry;
        }
    }
    mEntries.resize(kept);
    mEmpty = 0;
}

void StackingOrder::clear()
{
    mEntries.clear();
    mWaiting.clear();
    mHasFront = false;
    mCount = 0;
    mEmpty = 0;
}

// The caller's order is taken as it is, neither sorted nor checked.
void StackingOrder::assign(const std::vector<usrItem*>& backToFront)
{
    clear();
    // Room for the icons a session then brings to the front: the first of them would
    // otherwise copy the whole order (at a large map, megabytes on the first press).
    mEntries.reserve(backToFront.size() + backToFront.size() / 8 + 64);
    for (usrItem* icon : backToFront) {
        icon->mOrderSlot = std::uint32_t(mEntries.size());
        mEntries.push_back({icon->mLeft, icon->mTop, icon});
    }
    mCount = qsizetype(mEntries.size());
    setFront(mEntries.empty() ? nullptr : mEntries.back().icon);
}
