// The map's zoom and pan.
#include "mapnavigator.h"

#include <QStringList>
#include <algorithm>
#include <cmath>

// Holds the map's scale and shift and changes them through one gate: the zoom, pan and view
// methods work out a new pair and hand it to apply, which stores it and emits viewChanged. The box
// and the picture extent only feed the limits and the centring, so setting them moves nothing. Set
// them before restoring a saved view, because setView clamps against leastScale.
MapNavigator::MapNavigator(QObject* parent) : QObject(parent) {}

void MapNavigator::setBox(const QRectF& box)
{
    mBox = box;
}

void MapNavigator::setPictureExtent(const QRectF& extent)
{
    mExtent = extent;
}

double MapNavigator::leastScale() const
{
    if (mBox.isEmpty() || mExtent.isEmpty())
        return 1.0 / 64.0;
    const double fit = std::min(mBox.width() / mExtent.width(), mBox.height() / mExtent.height());
    // With fits of 0.25 across and 0.2 down, the limit is 0.1; a small picture that fits at 2.0
    // still stops at 0.25.
    return std::min(0.25, fit / 2.0);
}

void MapNavigator::showDefault()
{
    apply(1.0, QPointF());
}

void MapNavigator::showWholeMap()
{
    if (mBox.isEmpty() || mExtent.isEmpty())
        return;
    const double s = std::min(mBox.width() / mExtent.width(), mBox.height() / mExtent.height());
    // The picture's middle at the box's middle.
    apply(s, mBox.center() - mExtent.center() * s);
}

void MapNavigator::zoomAt(const QPointF& scenePoint, double factor)
{
    const QPointF mapPoint = mapOf(scenePoint);
    const double s = std::clamp(mScale * factor, leastScale(), kMostScale);
    // Uses the clamped scale, so at a limit the map does not slide. From scale 1 and shift 0,
    // factor 1.25 at point 100 gives shift -25, and 100 * 1.25 - 25 is 100 again.
    apply(s, scenePoint - mapPoint * s);
}

void MapNavigator::zoomIn()
{
    zoomAt(mBox.isEmpty() ? QPointF() : mBox.center(), kStep);
}

void MapNavigator::zoomOut()
{
    zoomAt(mBox.isEmpty() ? QPointF() : mBox.center(), 1.0 / kStep);
}

void MapNavigator::panBy(const QPointF& sceneDelta)
{
    apply(mScale, mShift + sceneDelta);
}

void MapNavigator::setView(double scale, const QPointF& shift)
{
    apply(std::clamp(scale, leastScale(), kMostScale), shift);
}

QString MapNavigator::viewText() const
{
    return QStringLiteral("%1,%2,%3").arg(mScale, 0, 'g', 17).arg(mShift.x(), 0, 'g', 17).arg(mShift.y(), 0, 'g', 17);
}

bool MapNavigator::setViewText(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 3)
        return false;
    bool ok[3] = {};
    const double s = parts[0].toDouble(&ok[0]);
    const double x = parts[1].toDouble(&ok[1]);
    const double y = parts[2].toDouble(&ok[2]);
    // A shift far beyond any map (or not a number) is no view the user left.
    constexpr double kFar = 1.0e9;
    // The comparisons are negated because one with NaN is false, so NaN is refused too.
    if (!ok[0] || !ok[1] || !ok[2] || !(s > 0) || !(std::abs(x) < kFar) || !(std::abs(y) < kFar))
        return false;
    setView(s, QPointF(x, y));
    return true;
}

void MapNavigator::apply(double scale, const QPointF& shift)
{
    if (!(scale > 0) || !std::isfinite(scale) || !std::isfinite(shift.x()) || !std::isfinite(shift.y()))
        return;
    if (scale == mScale && shift == mShift)
        return;
    mScale = scale;
    mShift = shift;
    emit viewChanged(mScale, mShift);
}
