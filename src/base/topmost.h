// Keeping a window above all others (record forms, about box).
#pragma once

class QWidget;

// Mode -1 puts the window in the topmost band, -2 takes it out; any other mode does nothing.
void SetTopMost(QWidget* window, int mode);
