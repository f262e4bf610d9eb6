// The first frame prepared while the window manager puts the window on the screen.
#include "firstpaint.h"

#include <QImage>
#include <QPainter>
#include <QTimer>
#include <QWidget>
#include <QWindow>

void PaintAheadOfFirstFrame(QWidget* widget, std::function<QRect()> part)
{
    // A window just shown waits some milliseconds for the window manager before its first
    // paint, the user's thread idle meanwhile.
    QTimer::singleShot(0, widget, [widget, part = std::move(part)] {
        const QWindow* window = widget->window()->windowHandle();
        const QRect area = part() & widget->rect();
        if (!window || window->isExposed() || area.isEmpty())
            return;
        // The format the window's own backing store paints in, whose glyph caches it shares.
        QImage image(area.size() * widget->devicePixelRatio(), QImage::Format_RGB32);
        image.setDevicePixelRatio(widget->devicePixelRatio());
        QPainter painter(&image);
        widget->render(&painter, QPoint(), QRegion(area), QWidget::DrawWindowBackground);
    });
}
