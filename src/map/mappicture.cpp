// picMap's drawing: the button-face box with the map picture over it, through the map's zoom
// and pan; panning by dragging the empty map.
#include "mappicture.h"

#include "mapnavigator.h"
#include "picturetiles.h"

#include <QApplication>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QStyleOptionGraphicsItem>
#include <algorithm>

// Draws the map picture inside a box that stays put while the navigator moves the picture within
// it. paint takes the picture's start from pictureCorner and the needed picture pixels from
// pictureArea, then lets PictureTiles draw them under a scaled painter. Drags become panBy calls
// on the navigator. The item does not listen to viewChanged itself, so a new view needs an update
// call from outside.
MapPicture::MapPicture(MapNavigator* navigator, QGraphicsItem* parent)
    : QGraphicsItem(parent), mNavigator(navigator)
{
    setFlag(ItemClipsChildrenToShape);
    setFlag(ItemClipsToShape);
    // Without this flag Qt passes the whole bounding rectangle as exposedRect, and paint would ask
    // for tiles that need no redraw.
    setFlag(ItemUsesExtendedStyleOption);
    setAcceptedMouseButtons(Qt::AllButtons);
    setCursor(Qt::OpenHandCursor);
}

MapPicture::~MapPicture() = default;

void MapPicture::setPicture(std::unique_ptr<PictureTiles> picture, double twipsPerPixel)
{
    mPicture = std::move(picture);
    mTwipsPerPixel = twipsPerPixel;
    update();
}

QRectF MapPicture::pictureExtent() const
{
    // A default QSize is -1 by -1, so without a picture the extent counts as empty and the
    // navigator falls back.
    const QSize size = mPicture ? mPicture->size() : QSize();
    return QRectF(pos(), QSizeF(size.width() * mTwipsPerPixel, size.height() * mTwipsPerPixel));
}

float MapPicture::Left() const
{
    return static_cast<float>(pos().x());
}

float MapPicture::Top() const
{
    return static_cast<float>(pos().y());
}

void MapPicture::setLeft(float left)
{
    setPos(left, pos().y());
}

void MapPicture::setTop(float top)
{
    setPos(pos().x(), top);
}

void MapPicture::setWidth(float width)
{
    if (width == mWidth)
        return;
    // Must come before the size changes, so the scene can still find the item by its old bounds.
    prepareGeometryChange();
    mWidth = width;
}

void MapPicture::setHeight(float height)
{
    if (height == mHeight)
        return;
    prepareGeometryChange();
    mHeight = height;
}

QRectF MapPicture::boundingRect() const
{
    return QRectF(0, 0, mWidth, mHeight);
}

QPainterPath MapPicture::shape() const
{
    QPainterPath path;
    path.addRect(boundingRect());
    return path;
}

void MapPicture::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget*)
{
    const QRectF box = boundingRect();
    const QRectF exposed = option->exposedRect.isEmpty() ? box : (option->exposedRect & box);
    painter->fillRect(exposed, QApplication::palette().color(QPalette::Button));
    if (!mPicture || exposed.isEmpty())
        return;
    const QPointF corner = pictureCorner();
    const double twips = mTwipsPerPixel * (mNavigator ? mNavigator->scale() : 1.0);
    double devicePixels = 0;
    // The world transform is read before the painter is scaled below, while m11 still means device
    // pixels per twip.
    const QRectF area = pictureArea(exposed, mTwipsPerPixel, painter->worldTransform().m11(), &devicePixels);
    painter->save();
    painter->setClipRect(exposed, Qt::IntersectClip);
    painter->translate(corner);
    painter->scale(twips, twips);
    mPicture->paint(painter, area, devicePixels);
    painter->restore();
}

QPointF MapPicture::pictureCorner() const
{
    // sceneOf gives scene twips; taking pos() away makes them the box's own, provided any parent
    // sits at the scene's origin. At scale 1 and shift 0 the result is zero.
    return mNavigator ? mNavigator->sceneOf(pos()) - pos() : QPointF();
}

QRectF MapPicture::pictureArea(const QRectF& exposed, double twipsPerPixel, double devicePixelsPerTwip,
                               double* devicePixelsPerPixel) const
{
    // The picture's top-left corner in the box's own twips, and the twips one picture pixel
    // covers on the scene at this zoom.
    const QPointF corner = pictureCorner();
    const double twips = twipsPerPixel * (mNavigator ? mNavigator->scale() : 1.0);
    *devicePixelsPerPixel = twips * std::abs(devicePixelsPerTwip);
    // With the corner at -300 and 15 twips per pixel, an exposed strip from 0, 3000 twips wide,
    // needs pixels 20 to 220.
    return QRectF((exposed.topLeft() - corner) / twips, exposed.size() / twips);
}

void MapPicture::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    event->accept();
    if (mNavigator && (event->button() == Qt::LeftButton || event->button() == Qt::MiddleButton)) {
        mPanning = true;
        mLastPan = event->scenePos();
        setCursor(Qt::ClosedHandCursor);
    }
}

void MapPicture::mouseMoveEvent(QGraphicsSceneMouseEvent* event)
{
    event->accept();
    if (!mPanning)
        return;
    const QPointF at = event->scenePos();
    mNavigator->panBy(at - mLastPan);
    mLastPan = at;
}

void MapPicture::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    event->accept();
    // The pan lasts until the last button is up, so letting go of one of two held buttons does not
    // end it.
    if (event->buttons() == Qt::NoButton && mPanning) {
        mPanning = false;
        setCursor(Qt::OpenHandCursor);
    }
}
