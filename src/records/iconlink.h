// The map icon a record form is linked to, and what to put back on it when a command fails.
#pragma once

#include <QString>

class Board;
class usrItem;

// The two parts of the data control's icon link "arrayName|index"; "|0" from the menu.
struct IconLink {
    QString arrayName;
    QString indexText;
};
// Splits an icon link text at its first "|"; without one the whole text is the array name.
IconLink IconLinkOf(const QString& linkText);

// The icon of board whose array name and index are given; nullptr when none (or no board).
usrItem* FindLinkedIcon(Board* board, const QString& arrayName, const QString& indexText);

// The linked icon's caption and visibility when it was taken, to put back when a command's
// writes are rolled back. Without a linked icon it puts back nothing.
class LinkedIconSnapshot {
public:
    LinkedIconSnapshot() = default;
    LinkedIconSnapshot(Board* board, const IconLink& link);

    void restoreCaption() const;
    void restoreVisibility() const;

private:
    usrItem* mIcon = nullptr; // icons are never removed while the program runs
    QString mCaption;
    bool mVisible = false;
};
