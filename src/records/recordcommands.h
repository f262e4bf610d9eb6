// The record form's commands without its widgets: add, update and delete on the data
// control's records, keeping the linked icon and its tblMap row in step.
#pragma once

#include "recorddesk.h"

#include <QString>
#include <functional>

class DataControl;
class Recordset;

// Each command writes in one transaction on the shared connection, so a failure leaves no
// half-done change: the transaction rolls back, the icon and the Tag are put back, and the
// reason is shown in a message box (through the Dialogs seam). A rename another copy made
// since the icon was read is not overwritten: the update is refused and said, and the icon
// shows the row as it now is. The view hands over what the
// user typed before it calls a command, and shows the current record afterwards.
class RecordCommands {
public:
    // dataControl: the form's datPrimaryRS, whose Tag is the icon link (not owned; it outlives
    // the commands). deletePrompt: the delete question before the name and "的信息?". desk:
    // the shared database written in, the board whose icons are kept in step and its store.
    RecordCommands(DataControl& dataControl, const QString& deletePrompt, RecordDesk desk);

    // The form's Tag: the caption of the icon the form was opened from, empty when opened from
    // the menu. A successful update on a form opened from an icon replaces it by the new name.
    QString Tag() const { return mTag; }
    void setTag(const QString& tag) { mTag = tag; }

    // The data control's open recordset, or nullptr.
    Recordset* recordset() const;

    // cmdAdd: starts a new blank record; without open records says so in a message box.
    void addRecord();

    // cmdUpdate with newName, the name box's text (an empty text is an empty name, never NULL).
    // Opened from an icon: renames the icon and its tblMap row, then writes every pending
    // change of the records; true once committed. Opened from the menu: false, nothing written.
    // On failure (false) a record set that took the write as done is reloaded from the table.
    bool updateRecord(const QString& newName);

    // cmdDelete: asks the delete question with nameBox(), stops on No; reads nameBox() again
    // and asks CheckDeleteAllowed, which may refuse (with its message) or first remove the
    // linked icon and its row; then deletes the current record and makes the next one current,
    // or the one before when the last went. True when the record was deleted. On failure
    // (false) the icon shows again and a record set that took the delete is reloaded.
    bool deleteRecord(const std::function<QString()>& nameBox);

    // Keeps the edit the records hold unwritten when the form closes (answered 是). Opened from
    // an icon: written as updateRecord writes it, the icon and its row renamed to newName.
    // Opened from the menu: the current record written as a move writes it, through the data
    // control's own connection. True once written or when nothing was pending. False when the
    // write failed: updateRecord has shown why; a failed move-write's reason goes to
    // *moveFailure for the data control's error event. The edit is kept either way.
    bool keepEdit(const QString& newName, QString* moveFailure);

private:
    QString connectionName() const;
    void showStored(const std::exception& failure) const;

    DataControl& mDataControl;
    QString mDeletePrompt;
    RecordDesk mDesk;
    QString mTag;
};
