// The first frame prepared while the window manager puts a new window on the screen: part of
// a widget painted once into an image of its own, so that the widget's first paint on the
// screen finds the glyphs of its text drawn and its pictures converted.
#pragma once

#include <QRect>
#include <functional>

class QWidget;

// Once the event loop runs, the part of widget that part() gives then, unless the widget's
// window is on the screen by that time (its own paint does the work then, once).
void PaintAheadOfFirstFrame(QWidget* widget, std::function<QRect()> part);
