// Twips to pixels on the screen a widget stands on.
#include "twips.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <cmath>

double pixelsPerTwip(const QWidget* w)
{
    const QScreen* screen = w ? w->screen() : QGuiApplication::primaryScreen();
    // The horizontal dpi serves tops and heights too; without a screen, 96 gives 1/15 pixel per
    // twip.
    const double dpi = screen ? screen->logicalDotsPerInchX() : 96.0;
    return dpi / kTwipsPerInch;
}

int twipsToPixels(double twips, const QWidget* w)
{
    return static_cast<int>(std::lround(twips * pixelsPerTwip(w)));
}

double pixelsToTwips(int pixels, const QWidget* w)
{
    return pixels / pixelsPerTwip(w);
}

QRect twipsRect(double left, double top, double width, double height, const QWidget* w)
{
    // Each value is rounded alone, so a right edge can be a pixel off: at 96 dpi, left 20 and
    // width 20 give 1 + 1, while 40 twips give 3.
    return QRect(twipsToPixels(left, w), twipsToPixels(top, w), twipsToPixels(width, w),
                 twipsToPixels(height, w));
}
