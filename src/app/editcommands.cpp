// Undo, redo and restore through the change history, and the map and forms followed after.
#include "editcommands.h"

#include "base/seams.h"
#include "board/board.h"
#include "board/mapfollower.h"
#include "records/recordform.h"
#include "records/recordforms.h"
#include "store/catalogue.h"
#include "store/currentdb.h"
#include "store/datacontrol.h"
#include "store/historyundo.h"
#include "store/storeerror.h"

EditCommands::EditCommands(Board* board, QObject* parent) : QObject(parent), mBoard(board) {}

bool EditCommands::undo()
{
    history::DeskSteps steps;
    try {
        steps = history::ReadDeskSteps(gCurrentDb().connectionName(), history::CurrentIdentity());
    } catch (const StoreError& e) {
        MsgBox(e.message());
        return false;
    }
    if (!steps.undo) {
        MsgBox(QStringLiteral("没有可以撤销的修改。"));
        return false;
    }
    return invert(steps.undo, history::ChangeKind::Undo);
}

bool EditCommands::redo()
{
    history::DeskSteps steps;
    try {
        steps = history::ReadDeskSteps(gCurrentDb().connectionName(), history::CurrentIdentity());
    } catch (const StoreError& e) {
        MsgBox(e.message());
        return false;
    }
    if (!steps.redo) {
        MsgBox(QStringLiteral("没有可以重做的修改。"));
        return false;
    }
    return invert(steps.redo, history::ChangeKind::Redo);
}

bool EditCommands::restore(qint64 change)
{
    return invert(change, history::ChangeKind::Restore);
}

bool EditCommands::invert(qint64 change, history::ChangeKind kind)
{
    history::Inversion done;
    try {
        done = history::InvertChange(gCurrentDb().connectionName(), change, kind);
    } catch (const StoreError& e) {
        MsgBox(e.message());
        return false;
    }
    if (!done.done) {
        MsgBox(done.refusal);
        return false;
    }
    bringInStep(done);
    emit changed();
    return true;
}

void EditCommands::bringInStep(const history::Inversion& done)
{
    // This copy's own commit is not told by its feed: the keys are followed here.
    if (mBoard && mBoard->follower() && !done.mapKeys.isEmpty())
        mBoard->follower()->followKeys(done.mapKeys);
    for (const Category& category : Catalogue()) {
        if (!done.tables.contains(category.displayName, Qt::CaseInsensitive))
            continue;
        if (auto* form = qobject_cast<RecordForm*>(LoadedCategoryForm(category))) {
            if (DataControl* data = form->dataControl())
                data->Refresh();
        }
    }
}
