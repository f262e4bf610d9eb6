// Keeping map icons and their tblMap rows in step with the records a form renames or deletes.
#pragma once

#include <QString>

class RecordForm;
class usrItem;

// The two parts of the data control's icon link "arrayName|index".
struct IconLink {
    QString arrayName;
    QString indexText;
};
IconLink IconLinkOf(const RecordForm& form);

// The icon of the main window whose array name and index are given; nullptr when none.
usrItem* FindLinkedIcon(const QString& arrayName, const QString& indexText);

// On a form opened from an icon: renames the icon and its tblMap row, sets the form's Tag
// to newName and returns true. On a form opened from the menu: false, nothing changes.
// Throws what the store throws; the caller undoes and reports.
bool SyncIconName(RecordForm& form, const QString& newName);

// Renames the first icon with that array name and index, then its tblMap row; nothing when
// there is no such icon.
void RenameIcon(const QString& arrayName, const QString& indexText, const QString& newName);

// Whether the record named recordName may be deleted. From the menu a name some icon bears
// is refused with a message; from an icon whose name it is, the linked icon's tblMap row is
// deleted and the icon hidden first. Throws what the store throws.
bool CheckDeleteAllowed(RecordForm& form, const QString& recordName);
