// The building finder.
#pragma once

class Board;
class MapStore;
class QWidget;

// Shows frmMapFind modeless, loading it when it is not loaded; else only brings it forward.
// It lists store's rows, follows board (when given) and is centred over window.
void ShowMapFind(MapStore& store, Board* board, QWidget* window);
QWidget* LoadedMapFind();
