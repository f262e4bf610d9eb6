// The record commands: one transaction each, the linked icon kept in step and put back on failure.
#include "recordcommands.h"

#include "iconsync.h"

#include "base/banner.h"
#include "base/seams.h"
#include "board/board.h"
#include "board/mapfollower.h"
#include "store/datacontrol.h"
#include "store/recordset.h"
#include "store/storeerror.h"
#include "store/transaction.h"

namespace {

// A text the store must keep as text: an empty box stands for an empty name, never NULL.
QString nonNullText(const QString& text)
{
    return text.isNull() ? QStringLiteral("") : text;
}

QString reasonOf(const std::exception& e)
{
    if (auto* store = dynamic_cast<const StoreError*>(&e))
        return store->message();
    return QString::fromLocal8Bit(e.what());
}

} // namespace

RecordCommands::RecordCommands(DataControl& dataControl, const QString& deletePrompt, RecordDesk desk)
    : mDataControl(dataControl)
    , mDeletePrompt(deletePrompt)
    , mDesk(std::move(desk))
{
}

QString RecordCommands::connectionName() const
{
    if (!mDesk.database)
        throw StoreError(QStringLiteral("没有打开的数据库。"));
    return mDesk.database().connectionName();
}

void RecordCommands::showStored(const std::exception& failure) const
{
    // A rename refused for another copy's change: the icon shows the row as it now is.
    const auto* refused = dynamic_cast<const RenameRefused*>(&failure);
    if (refused && mDesk.board && mDesk.board->follower())
        mDesk.board->follower()->followKeys({refused->key()});
}

Recordset* RecordCommands::recordset() const
{
    Recordset* rs = mDataControl.recordset();
    return rs && rs->State() != 0 ? rs : nullptr;
}

void RecordCommands::addRecord()
{
    try {
        Recordset* rs = recordset();
        if (!rs)
            throw StoreError(QStringLiteral("窗口里没有打开的记录。"));
        rs->AddNew();
    } catch (const StoreError& e) {
        MsgBox(e.message());
    }
}

bool RecordCommands::updateRecord(const QString& newName)
{
    const QString name = nonNullText(newName);
    const IconLink link = IconLinkOf(mDataControl.Tag());
    // What a failure must put back: the icon's caption and the form's Tag.
    const QString oldTag = mTag;
    const LinkedIconSnapshot icon = mTag.isEmpty() ? LinkedIconSnapshot() : LinkedIconSnapshot(mDesk.board, link);
    bool recordWritten = false;
    try {
        // The icon's row and the record are written in one transaction on the shared
        // connection, so a refused record leaves the row as it was.
        Transaction transaction(connectionName());
        if (!SyncIconName(mDesk, link, mTag, name))
            return false;
        Recordset* rs = recordset();
        if (!rs)
            throw StoreError(QStringLiteral("窗口里没有可以写入的记录。"));
        rs->UpdateBatch(connectionName());
        recordWritten = true;
        transaction.commit();
        return true;
    } catch (const std::exception& e) {
        icon.restoreCaption();
        showStored(e);
        mTag = oldTag;
        // The recordset took the write as done; reload what the table really holds.
        if (recordWritten)
            mDataControl.Refresh();
        MsgBox(reasonOf(e));
        return false;
    }
}

bool RecordCommands::deleteRecord(const std::function<QString()>& nameBox)
{
    const QString question = mDeletePrompt + nonNullText(nameBox()) + QStringLiteral("的信息?");
    if (MsgBox(question, MsgButtons::YesNoQuestion, AppBanner()) != MsgAnswer::Yes)
        return false;
    const QString name = nonNullText(nameBox());

    const IconLink link = IconLinkOf(mDataControl.Tag());
    const LinkedIconSnapshot icon(mDesk.board, link);
    bool recordRemoved = false;
    try {
        Transaction transaction(connectionName());
        if (!CheckDeleteAllowed(mDesk, link, mTag, name))
            return false;
        Recordset* rs = recordset();
        if (!rs || rs->currentVisibleRow() < 0)
            throw StoreError(QStringLiteral("没有当前记录,无法删除。"));
        rs->Delete(connectionName());
        recordRemoved = true;
        transaction.commit();
    } catch (const std::exception& e) {
        icon.restoreVisibility();
        if (recordRemoved)
            mDataControl.Refresh();
        MsgBox(reasonOf(e));
        return false;
    }

    // The next record becomes current, or the one before when the last went; with none
    // left there is no current record and nothing to report.
    if (recordset()) {
        mDataControl.moveNext();
        if (recordset() && recordset()->eof() && recordset()->RecordCount() > 0)
            mDataControl.moveLast();
    }
    return true;
}

bool RecordCommands::keepEdit(const QString& newName, QString* moveFailure)
{
    if (!mTag.isEmpty())
        return updateRecord(newName);
    Recordset* rs = recordset();
    if (!rs || !rs->editPending())
        return true;
    try {
        rs->Update();
        return true;
    } catch (const StoreError& e) {
        if (moveFailure)
            *moveFailure = e.message();
        return false;
    }
}
