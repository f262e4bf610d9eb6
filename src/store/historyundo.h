// Undoing a change of the history: the inverse written as a new change, refused when a row of
// it changed since; and which change this desk's undo and redo would take.
#pragma once

#include "changehistory.h"
#include "maprowwriter.h"

#include <QString>
#include <QStringList>

namespace history {

struct Inversion {
    bool done = false;
    QString refusal;     // when not done: why, naming who changed the row since and when
    qint64 change = 0;   // the change the inverse was written as
    QStringList mapKeys; // the tblMap keys it wrote (CtlName)
    QStringList tables;  // the category tables it wrote
};

// Writes the inverse of change (its rows in reverse order: an insert deleted, a delete
// inserted again with its key, an update's columns put back) as one new change of kind
// (Undo, Redo or Restore) that names change, in one transaction; tblMap's rows through
// mapRows, the category tables' through their keys. Refused, with nothing written, when a
// later change (of any desk, or another program) wrote one of its rows, when a row is no
// longer there, or when the change is a conversion's or copy's summary. Throws StoreError
// when the database fails; nothing is then written.
Inversion InvertChange(const QString& connectionName, qint64 change, ChangeKind kind, MapRowWriter& mapRows);

// What this desk's 撤销 and 重做 would invert (0: nothing), worked out from the history, so
// that they hold after a restart too: the desk's changes replayed in order, an edit pushed
// onto the undo steps (and the redo steps emptied), an undo moving its change onto the redo
// steps, a redo moving it back.
struct DeskSteps {
    qint64 undo = 0;
    qint64 redo = 0;
};
DeskSteps ReadDeskSteps(const QString& connectionName, const Identity& who);

} // namespace history
