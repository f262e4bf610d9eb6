// 编辑 → 撤销 and 重做: this desk's last changes inverted through the history (so they hold
// after a restart too), and a change of the history window restored; the map and the open
// forms brought in step afterwards.
#pragma once

#include "store/changehistory.h"

#include <QObject>

class Board;
namespace history {
struct Inversion;
}

class EditCommands : public QObject {
    Q_OBJECT
public:
    explicit EditCommands(Board* board, QObject* parent = nullptr);

    // Inverts this desk's last change not undone yet (撤销) or the last one undone (重做).
    // A refusal (the row changed since, naming who and when) is shown; nothing to do says so.
    // True when something was written.
    bool undo();
    bool redo();
    // Writes the inverse of change (a deleted building brought back, a move put back, an
    // overwritten value restored) as this desk's change; a refusal is shown.
    bool restore(qint64 change);

signals:
    // A change was written: the history window reads again.
    void changed();

private:
    bool step(history::ChangeKind kind);
    bool invert(qint64 change, history::ChangeKind kind);
    void bringInStep(const history::Inversion& done);

    Board* mBoard = nullptr;
};
