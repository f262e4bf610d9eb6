// Twips (1/1440 inch) to pixels and back, for widgets placed at design positions.
#pragma once

#include <QRect>

class QWidget;

inline constexpr double kTwipsPerInch = 1440.0;

// Pixels per twip on the widget's screen (1/15 at 96 dpi); the primary screen when null.
double pixelsPerTwip(const QWidget* w = nullptr);
int twipsToPixels(double twips, const QWidget* w = nullptr);
double pixelsToTwips(int pixels, const QWidget* w = nullptr);
QRect twipsRect(double left, double top, double width, double height, const QWidget* w = nullptr);
