// One category's array of icon controls, indexed from 0 (16-bit): element 0 is the
// template, the highest element the toolbox icon, those between are map icons.
#pragma once

#include "store/catalogue.h" // Category, kMaxIndex

#include <QString>
#include <bitset>
#include <memory>
#include <stdexcept>
#include <vector>

class IconLayer;
class usrItem;

// What a failing toolkit operation raises (Load of an existing element, Item of a missing one).
class ToolkitError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class IconArray {
public:
    // Elements are painted and raise their events through layer (none: they are not shown).
    IconArray(const Category& category, IconLayer* layer);
    ~IconArray();

    QString Name() const;
    const Category& category() const;

    // Element i; throws ToolkitError when it is not loaded. An element, once loaded, stays at
    // the same address for the life of the array.
    usrItem* Item(int i) const;
    bool exists(int i) const;
    // New element i, a hidden copy of element 0 (its text, picture, MoveStop, Enabled);
    // throws ToolkitError when it exists or i is outside 0..32767. Element 0 itself is
    // created by the board from the form data.
    usrItem* Load(int i);
    // One past the highest index ever loaded.
    int upperBound() const;
    // The highest loaded index (the toolbox icon), -1 when empty.
    int highest() const;

private:
    // Elements live in blocks of kBlock, made as the first of their indexes is loaded: an
    // element never moves, and a full array costs a few hundred allocations, not 32,768.
    static constexpr int kBlock = 256;
    struct Block;
    usrItem* slot(int i) const;

    const Category& mCategory;
    IconLayer* mLayer;
    std::vector<std::unique_ptr<Block>> mBlocks;
    int mUpperBound = 0; // one past the highest index loaded
};
