// One category's array of icon controls, indexed from 0 (16-bit): element 0 is the
// template, the highest element the toolbox icon, those between are map icons.
#pragma once

#include <QString>
#include <stdexcept>
#include <vector>

struct Category;
class QGraphicsScene;
class usrItem;

// What a failing toolkit operation raises (Load of an existing element, Item of a missing one).
class ToolkitError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class IconArray {
public:
    IconArray(const Category& category, QGraphicsScene* scene);
    ~IconArray();

    QString Name() const;
    const Category& category() const;

    // Element i; throws ToolkitError when it is not loaded.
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

    // Called with the element's index by every element's events.
    // (The board connects these when it loads an element.)

private:
    const Category& mCategory;
    QGraphicsScene* mScene;
    std::vector<usrItem*> mItems; // scene owns the items; gaps are nullptr
};
