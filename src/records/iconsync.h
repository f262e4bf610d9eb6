// Keeping map icons and their tblMap rows in step with the records a form renames or deletes.
#pragma once

#include "iconlink.h"

#include <QString>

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
