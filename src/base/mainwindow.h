// Where other windows find the main window (to centre over it) without depending on frmMain.
#pragma once

class QWidget;

QWidget* MainWindow();
void setMainWindow(QWidget* w);
