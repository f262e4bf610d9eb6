// picMap's drawing: the button-face box with the map picture over its top-left part.
#include "mappicture.h"

#include <QApplication>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QPalette>
#include <algorithm>

// Draws a box filled with the palette's button colour and, from its top-left corner, as much of a
// picture as fits. The box is measured in twips, and mTwipsPerPixel converts between them and
// picture pixels. Its size starts at zero, so nothing shows until setWidth() and setHeight() are
// called. The picture is either given at once or fetched by picture() at the first paint.
MapPicture::MapPicture(const QPixmap& picture, double twipsPerPixel, QGraphicsItem* parent)
    : QGraphicsItem(parent), mPicture(picture), mTwipsPerPixel(twipsPerPixel)
{
    setFlag(ItemClipsChildrenToShape);
    setFlag(ItemClipsToShape);
    setAcceptedMouseButtons(Qt::AllButtons);
}

MapPicture::MapPicture(std::function<QPixmap()> picture, double twipsPerPixel, QGraphicsItem* parent)
    : MapPicture(QPixmap(), twipsPerPixel, parent)
{
    mSource = std::move(picture);
}

const QPixmap& MapPicture::picture()
{
    // Clearing the source makes the fetch happen once, even if it gave a null picture, and frees
    // whatever the function captured.
    if (mSource) {
        mPicture = mSource();
        mSource = nullptr;
    }
    return mPicture;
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
    // Must come before the size changes: the scene still needs the old boundingRect() to repaint
    // and reindex the item.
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

void MapPicture::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    const QRectF box = boundingRect();
    painter->fillRect(box, QApplication::palette().color(QPalette::Button));
    // Only the part of the picture inside the box is drawn: the rest is cut off.
    const QPixmap& map = picture();
    // With 15 twips per pixel, a 100-pixel-wide picture covers 1500 twips; a box of 3000 shows all
    // of it, a box of 900 its first 60 pixels.
    const double shownWidth = std::min<double>(mWidth, map.width() * mTwipsPerPixel);
    const double shownHeight = std::min<double>(mHeight, map.height() * mTwipsPerPixel);
    if (shownWidth <= 0 || shownHeight <= 0)
        return;
    const QRectF target(0, 0, shownWidth, shownHeight);
    const QRectF source(0, 0, shownWidth / mTwipsPerPixel, shownHeight / mTwipsPerPixel);
    painter->drawPixmap(target, map, source);
}

void MapPicture::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    // Accepting ends the press here; an ignored one would be offered to the items beneath.
    event->accept();
}
