// Keeping a window above all others through the window manager's stay-on-top hint.
#include "topmost.h"

#include <QWidget>

void SetTopMost(QWidget* window, int mode)
{
    if (!window || (mode != -1 && mode != -2))
        return;
    const bool onTop = mode == -1;
    if (window->windowFlags().testFlag(Qt::WindowStaysOnTopHint) == onTop)
        return;
    // Changing a flag hides a shown window; it is shown again where it was.
    const bool shown = window->isVisible();
    window->setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
    if (shown)
        window->show();
}
