// Showing the one building finder.
#include "mapfind.h"

#include "frmmapfind.h"

#include "base/topmost.h"
#include "board/board.h"

#include <QPointer>

namespace {
QPointer<frmMapFind> sLoaded;
}

void ShowMapFind(MapStore& store, Board* board, QWidget* window)
{
    if (frmMapFind* loaded = qobject_cast<frmMapFind*>(LoadedMapFind())) {
        // Some window managers let a tool window be minimised all the same; forward means back.
        loaded->setWindowState(loaded->windowState() & ~Qt::WindowMinimized);
        loaded->show();
        loaded->raise();
        loaded->activateWindow();
        loaded->selectFindText();
        return;
    }
    auto* form = new frmMapFind(store, board, window);
    form->setAttribute(Qt::WA_DeleteOnClose);
    if (!form->Form_Load()) {
        // The user has been told why; a finder that cannot read the map is not shown.
        form->Form_Unload();
        delete form;
        return;
    }
    sLoaded = form;
    // While it is open the list follows what other copies change.
    if (board)
        QObject::connect(board, &Board::mapFollowed, form, &frmMapFind::followStore);
    // Record forms are kept above all other windows; in the same band the finder opens above
    // them and is brought forward above them, instead of hidden beneath.
    SetTopMost(form, -1);
    form->show();
    form->raise();
    form->activateWindow();
    form->selectFindText();
}

QWidget* LoadedMapFind()
{
    if (sLoaded && !sLoaded->isUnloaded())
        return sLoaded.data();
    return nullptr;
}
