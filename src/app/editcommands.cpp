// Undo, redo and restore through the change history, and the map and forms followed after.
#include "editcommands.h"

#include "base/seams.h"
#include "board/board.h"
#include "board/currentdbmapstore.h"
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
    return step(history::ChangeKind::Undo);
}

bool EditCommands::redo()
{
    return step(history::ChangeKind::Redo);
}

// This desk's next undo or redo step, found again in the history each time: another desk's
// work, or this desk's own on another run, may have changed what the next step is.
bool EditCommands::step(history::ChangeKind kind)
{
    history::DeskSteps steps;
    try {
        steps = history::ReadDeskSteps(gCurrentDb().connectionName(), history::CurrentIdentity());
    } catch (const StoreError& e) {
        MsgBox(e.message());
        return false;
    }
    const bool undoing = kind == history::ChangeKind::Undo;
    const auto change = undoing ? steps.undo : steps.redo;
    if (!change) {
        MsgBox(undoing ? QStringLiteral("没有可以撤销的修改。") : QStringLiteral("没有可以重做的修改。"));
        return false;
    }
    return invert(change, kind);
}

bool EditCommands::restore(qint64 change)
{
    return invert(change, history::ChangeKind::Restore);
}

bool EditCommands::invert(qint64 change, history::ChangeKind kind)
{
    history::Inversion done;
    try {
        // tblMap's rows through the board's store, the table's one writer.
        CurrentDbMapStore sharedRows(gCurrentDb);
        MapStore& mapRows = mBoard ? mBoard->mapStore() : sharedRows;
        done = history::InvertChange(gCurrentDb().connectionName(), change, kind, mapRows);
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
