// Showing the one building finder.
#include "mapfind.h"

#include "frmmapfind.h"

#include "base/mainwindow.h"
#include "board/board.h"
#include "board/currentdbmapstore.h"
#include "base/topmost.h"

#include <QPointer>

namespace {
QPointer<frmMapFind> sLoaded;
}

void ShowMapFind()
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
    // The program's named edge: the main window's board, or the shared database's rows
    // without one.
    static CurrentDbMapStore sDatabaseRows;
    Board* board = gBoard();
    auto* form = new frmMapFind(board ? board->mapStore() : sDatabaseRows, board, MainWindow());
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
