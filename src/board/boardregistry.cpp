// The board of the main window, for the program's named edge that looks it up.
#include "board.h"

namespace {
Board* sBoard = nullptr;
} // namespace

Board* gBoard() { return sBoard; }
void setBoard(Board* board) { sBoard = board; }
