// The map picture's tiles kept as drawn smoothed: each drawn once into an image of its device
// pixels, then copied to the device at whole pixels.
#include "scaledtiles.h"

#include <QPainter>
#include <QPaintDevice>

#include <cmath>

namespace {

// Fractions of a pixel told apart: a pan by whole pixels moves a tile by them exactly, but for
// the last bits of its arithmetic.
constexpr double kFractions = 65536.0;

} // namespace

ScaledTiles::ScaledTiles(qint64 mostBytes) : mDrawn(qsizetype(mostBytes / 1024)) {}

void ScaledTiles::draw(QPainter* painter, qint64 tile, const QRectF& target, const QImage& image)
{
    const QTransform device = painter->deviceTransform();
    const QTransform world = painter->worldTransform();
    // What the painter does after its world (a widget's place in its window): a move by whole
    // pixels is the one kind a tile drawn in device pixels can be copied through.
    bool wholePixels = device.type() <= QTransform::TxScale && world.type() <= QTransform::TxScale
                       && painter->device()->devicePixelRatio() == 1.0;
    QPointF step;
    if (wholePixels) {
        const QTransform after = world.inverted() * device;
        step = QPointF(std::round(after.dx()), std::round(after.dy()));
        wholePixels = after.type() <= QTransform::TxTranslate && std::abs(after.dx() - step.x()) < 1e-6
                      && std::abs(after.dy() - step.y()) < 1e-6;
    }
    if (!wholePixels) {
        painter->drawImage(target, image);
        return;
    }
    const QRectF onDevice = device.mapRect(target);
    const QRect pixels(QPoint(int(std::floor(onDevice.left())), int(std::floor(onDevice.top()))),
                       QPoint(int(std::ceil(onDevice.right())) - 1, int(std::ceil(onDevice.bottom())) - 1));
    if (pixels.isEmpty())
        return;
    const bool antialiased = painter->testRenderHint(QPainter::Antialiasing);
    const Key key{tile,
                  onDevice.width(),
                  onDevice.height(),
                  qint64(std::llround((onDevice.left() - pixels.left()) * kFractions)),
                  qint64(std::llround((onDevice.top() - pixels.top()) * kFractions)),
                  antialiased};
    const QImage* drawn = mDrawn.object(key);
    if (!drawn) {
        auto* made = new QImage(pixels.size(), QImage::Format_ARGB32_Premultiplied);
        made->fill(Qt::transparent);
        QPainter p(made);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.setRenderHint(QPainter::Antialiasing, antialiased);
        p.setTransform(QTransform(device.m11(), 0, 0, device.m22(), device.dx() - pixels.left(),
                                  device.dy() - pixels.top()));
        p.drawImage(target, image);
        p.end();
        drawn = made;
        const qsizetype cost = qsizetype(std::max<qint64>(1, made->sizeInBytes() / 1024));
        if (!mDrawn.insert(key, made, cost)) {
            // Larger than all that is kept: drawn as it is.
            painter->drawImage(target, image);
            return;
        }
    }
    painter->save();
    painter->setWorldTransform(QTransform());
    painter->drawImage(QPointF(pixels.topLeft()) - step, *drawn);
    painter->restore();
}
