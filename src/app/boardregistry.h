// The main window's board as the program's named edge knows it; the layers below are handed
// the board instead of looking it up.
#pragma once

class Board;

// The main window's board (set by the main window), or nullptr.
Board* gBoard();
void setBoard(Board* board);
