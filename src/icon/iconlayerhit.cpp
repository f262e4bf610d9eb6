// The icon layer's hit testing: the icon under a scene point, where painting its box fills
// pixels.
#include "iconband_p.h"

#include "iconpainter.h"

#include <QGraphicsScene>
#include <QGraphicsView>

#include <cmath>

namespace {

bool boxHolds(float left, float top, const QPointF& p)
{
    const QSizeF size = usrItem::designSize();
    return p.x() >= double(left) && p.x() < double(left) + size.width() && p.y() >= double(top)
           && p.y() < double(top) + size.height();
}

// The transform from the scene to the pixels of the view that shows it (the first view of
// the scene); false for a scene no view shows, whose boxes are hit as they stand.
bool pixelTransformOf(const QGraphicsScene* scene, QTransform* toPixels)
{
    if (!scene || scene->views().isEmpty())
        return false;
    *toPixels = scene->views().first()->viewportTransform();
    return toPixels->type() <= QTransform::TxScale;
}

// The pixel a scene point lies in. The view hands on a pixel's corner, which comes back here
// within rounding of a whole number: it counts as that pixel's.
QPoint pixelUnder(const QTransform& toPixels, const QPointF& scenePos)
{
    constexpr double kRounding = 1e-6;
    const QPointF p = toPixels.map(scenePos);
    return QPoint(int(std::floor(p.x() + kRounding)), int(std::floor(p.y() + kRounding)));
}

// Whether a point hits the box at (left, top): under a view, exactly where painting the box
// fills pixels (an edge at a fraction of a pixel rounds as the raster engine rounds it);
// without one, the box itself.
bool boxHit(float left, float top, const QPointF& scenePos, const QTransform* toPixels)
{
    if (!toPixels)
        return boxHolds(left, top, scenePos);
    const QTransform box = QTransform::fromTranslate(double(left), double(top)) * *toPixels;
    return IconPainter::boxPixels(box).contains(pixelUnder(*toPixels, scenePos));
}

// The scene area whose icons a point may hit: the point, and under a view a pixel around it,
// since a box fills pixels up to half a pixel beyond its edges.
QRectF hitArea(const QPointF& scenePos, const QTransform* toPixels)
{
    if (!toPixels)
        return QRectF(scenePos, QSizeF(0, 0));
    const QPointF pixel(1.0 / std::abs(toPixels->m11()), 1.0 / std::abs(toPixels->m22()));
    return QRectF(scenePos - pixel, scenePos + pixel);
}

} // namespace

usrItem* IconLayer::iconIn(const Band* band, const QPointF& scenePos) const
{
    if (!band)
        return nullptr;
    usrItem* top = nullptr;
    QTransform pixels;
    const QTransform* toPixels = pixelTransformOf(band->scene(), &pixels) ? &pixels : nullptr;
    const auto consider = [&](usrItem* icon) {
        const QPointF corner = shownCorner(icon);
        if (hiddenOnMap(icon) || !boxHit(float(corner.x()), float(corner.y()), scenePos, toPixels))
            return;
        if (!top || StackingOrder::behind(top, icon))
            top = icon;
    };
    // The grid files map twips: a box of the icon's size on screen is larger there when zoomed out.
    const QRectF area = hitArea(scenePos, toPixels);
    band->grid.forEachNear(QRectF(mapPointOf(area.topLeft()), mapPointOf(area.bottomRight())),
                           usrItem::designSize() / mMapScale, consider);
    for (usrItem* icon : band->still)
        consider(icon);
    return top;
}

usrItem* IconLayer::iconAt(const QPointF& scenePos) const
{
    if (usrItem* icon = iconIn(mFront.data(), scenePos))
        return icon;
    return iconIn(mBack.data(), scenePos);
}

usrItem* IconLayer::topmostIconAt(const QGraphicsScene* scene, const QPointF& scenePos)
{
    const QList<QGraphicsItem*> items = scene->items(scenePos);
    if (items.isEmpty() || items.first()->type() != Band::Type)
        return nullptr;
    const auto* band = static_cast<const Band*>(items.first());
    return band->layer()->iconIn(band, scenePos);
}
