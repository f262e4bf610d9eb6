// Where other windows find the main window (to centre over it) without depending on frmMain.
#pragma once

#include <QString>

#include <functional>

class QWidget;

QWidget* MainWindow();
void setMainWindow(QWidget* w);

// Opens the history window on the changes of one building (a part of its name or key; empty:
// every change). The main window installs what does it; without one nothing happens.
void setHistoryOperation(std::function<void(const QString& building)> operation);
void ShowHistoryOf(const QString& building);
