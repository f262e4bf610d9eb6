// Keeping map icons and their tblMap rows in step with the records a form renames or deletes.
#pragma once

#include <QString>

class usrItem;

// The two parts of the data control's icon link "arrayName|index"; "|0" from the menu.
struct IconLink {
    QString arrayName;
    QString indexText;
};
// Splits an icon link text at its first "|"; without one the whole text is the array name.
IconLink IconLinkOf(const QString& linkText);

// The icon of the main window whose array name and index are given; nullptr when none.
usrItem* FindLinkedIcon(const QString& arrayName, const QString& indexText);

// With formTag (the form's Tag, the caption of the icon it was opened from) not empty:
// renames the linked icon and its tblMap row, sets formTag to newName and returns true.
// With formTag empty (opened from the menu): false, nothing changes.
// Throws what the store throws; the caller undoes and reports.
bool SyncIconName(const IconLink& link, QString& formTag, const QString& newName);

// Renames the first icon with that array name and index, then its tblMap row; nothing when
// there is no such icon.
void RenameIcon(const QString& arrayName, const QString& indexText, const QString& newName);

// Whether the record named recordName may be deleted. From the menu (formTag empty) a name
// some icon bears is refused with a message; from an icon whose name it is, the linked icon's
// tblMap row is deleted and the icon hidden first. Throws what the store throws.
bool CheckDeleteAllowed(const IconLink& link, const QString& formTag, const QString& recordName);

// The linked icon's caption and visibility when it was taken, to put back when a command's
// writes are rolled back. Without a linked icon it puts back nothing.
class LinkedIconSnapshot {
public:
    LinkedIconSnapshot() = default;
    explicit LinkedIconSnapshot(const IconLink& link);

    void restoreCaption() const;
    void restoreVisibility() const;

private:
    usrItem* mIcon = nullptr; // icons are never removed while the program runs
    QString mCaption;
    bool mVisible = false;
};
