// The main window as other windows see it: an owner to centre over.
#include "mainwindow.h"

#include <QPointer>
#include <QWidget>

namespace {
QPointer<QWidget> gMainWindow;
std::function<void(const QString&)> gHistoryOperation;
}

QWidget* MainWindow()
{
    return gMainWindow.data();
}

void setMainWindow(QWidget* w)
{
    gMainWindow = w;
}

void setHistoryOperation(std::function<void(const QString& building)> operation)
{
    gHistoryOperation = std::move(operation);
}

void ShowHistoryOf(const QString& building)
{
    if (gHistoryOperation)
        gHistoryOperation(building);
}
