// What the record forms work with, handed down by the window that shows them.
#pragma once

#include "store/currentdb.h"

class Board;
class MapStore;
class QWidget;

struct RecordDesk {
    SharedDatabase database;      // the shared database the commands write in
    MapStore* mapStore = nullptr; // where the icons' tblMap rows are kept (the board's store)
    Board* board = nullptr;       // the icons kept in step, the map followed; nullptr: none shown
    QWidget* window = nullptr;    // the main window a form is centred over; nullptr: none
};
