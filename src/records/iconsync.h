// Keeping map icons and their tblMap rows in step with the records a form renames or deletes.
#pragma once

#include "iconlink.h"
#include "recorddesk.h"

#include "store/storeerror.h"

#include <QString>

// A rename the store refused because another copy renamed or deleted the icon's row since
// this copy read it: nothing was written. key is the icon's tblMap key.
class RenameRefused : public StoreError {
public:
    RenameRefused(const QString& message, const QString& key)
        : StoreError(message), mKey(key)
    {
    }
    QString key() const { return mKey; }

private:
    QString mKey;
};

// With formTag (the form's Tag, the caption of the icon it was opened from) not empty:
// renames the linked icon of desk's board and its tblMap row, sets formTag to newName and
// returns true. With formTag empty (opened from the menu): false, nothing changes.
// Throws what the store throws (RenameRefused when the row changed since it was read); the
// caller undoes and reports.
bool SyncIconName(const RecordDesk& desk, const IconLink& link, QString& formTag, const QString& newName);

// Renames the first icon with that array name and index, then its tblMap row, when the row
// still has the caption the icon shows; nothing when there is no such icon. Throws
// RenameRefused when another copy renamed or deleted the row since (nothing is written).
void RenameIcon(const RecordDesk& desk, const QString& arrayName, const QString& indexText,
                const QString& newName);

// Whether the record named recordName may be deleted. From the menu (formTag empty) a name
// some icon bears is refused with a message; from an icon whose name it is, the linked icon's
// tblMap row is deleted and the icon hidden first. Throws what the store throws.
bool CheckDeleteAllowed(const RecordDesk& desk, const IconLink& link, const QString& formTag,
                        const QString& recordName);
