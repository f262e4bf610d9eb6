// The main window's board, for the program's named edge that looks it up.
#include "boardregistry.h"

namespace {
Board* sBoard = nullptr;
} // namespace

Board* gBoard() { return sBoard; }
void setBoard(Board* board) { sBoard = board; }
