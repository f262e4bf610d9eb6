// The building finder.
#pragma once

class QWidget;

// Shows frmMapFind modeless, loading it when it is not loaded; else only brings it forward.
void ShowMapFind();
QWidget* LoadedMapFind();
