// The main window as other windows see it: an owner to centre over.
#include "mainwindow.h"

#include <QPointer>
#include <QWidget>

namespace {
QPointer<QWidget> gMainWindow;
}

QWidget* MainWindow()
{
    return gMainWindow.data();
}

void setMainWindow(QWidget* w)
{
    gMainWindow = w;
}
