// The scene item of one band of the icon layer: what the layer's own files share. Not for use
// outside src/icon.
#pragma once

#include "coveredparts.h"
#include "iconlayer.h"
#include "icongrid.h"
#include "stackingorder.h"
#include "usritem.h"

#include <QGraphicsObject>
#include <QGraphicsSceneMouseEvent>
#include <QStyleOptionGraphicsItem>

#include <algorithm>
#include <vector>

// One scene item that paints the icons of one side of picMap.
class IconLayer::Band : public QGraphicsObject {
public:
    enum { Type = UserType + 2 };
    // A band reaches as far as an icon can usefully stand: 2^30 twips, some 19 km, each way. Its
    // bounds never change, since a change of an item's bounds has the view paint all of the old
    // ones again at the next change, which for a band would mean every icon.
    static constexpr double kReach = 1073741824.0;

    Band(IconLayer* layer, qreal z) : mLayer(layer)
    {
        setZValue(z);
        setFlag(ItemUsesExtendedStyleOption);
        // Every button presses, moves and releases; the scene's grab keeps this band, and the
        // band keeps the pressed icon, receiving them until the last button goes up.
        setAcceptedMouseButtons(Qt::AllButtons);
    }
    int type() const override { return Type; }
    IconLayer* layer() const { return mLayer; }

    QRectF boundingRect() const override { return QRectF(-kReach, -kReach, 2 * kReach, 2 * kReach); }
    bool contains(const QPointF& point) const override
    {
        return mLayer->iconIn(this, point) != nullptr;
    }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget*) override
    {
        mLayer->paintBand(this, painter, option->exposedRect);
    }

    // Adds the box at (left, top) to the region to paint again.
    void addDirty(float left, float top)
    {
        const QSizeF size = usrItem::designSize();
        if (!hasDirty) {
            dirtyLeft = double(left);
            dirtyTop = double(top);
            dirtyRight = double(left) + size.width();
            dirtyBottom = double(top) + size.height();
            hasDirty = true;
            return;
        }
        dirtyLeft = std::min(dirtyLeft, double(left));
        dirtyTop = std::min(dirtyTop, double(top));
        dirtyRight = std::max(dirtyRight, double(left) + size.width());
        dirtyBottom = std::max(dirtyBottom, double(top) + size.height());
    }

    IconGrid grid;              // the icons on the map, by their Left/Top (map twips)
    std::vector<usrItem*> still; // the icons off the map (the toolbox: a handful)
    StackingOrder order;
    CoveredParts::Kept partsKept; // for the next paint, while the grid stays
    // An icon near a small part being painted, with its stacking place and where it shows.
    struct NearIcon {
        qreal z;
        std::uint32_t sequence;
        usrItem* icon;
        QPointF corner;
    };
    std::vector<NearIcon> near; // the paint's own, kept for the next (no allocation each move)
    bool hasDirty = false;
    double dirtyLeft = 0, dirtyTop = 0, dirtyRight = 0, dirtyBottom = 0;
    usrItem* pressed = nullptr;     // receives the moves and releases while a button is held

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override
    {
        // A further button while one is held goes to the icon that has the mouse.
        usrItem* icon = pressed && (event->buttons() & ~event->button()) ? pressed
                                                                         : mLayer->iconIn(this, event->scenePos());
        if (!icon) {
            event->ignore();
            return;
        }
        event->accept();
        pressed = icon;
        icon->mousePress(event->scenePos() - icon->pos());
    }
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override
    {
        event->accept();
        if (pressed)
            pressed->mouseMove(event->scenePos() - pressed->pos());
    }
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override
    {
        event->accept();
        usrItem* icon = pressed;
        if (event->buttons() == Qt::NoButton)
            pressed = nullptr;
        if (icon)
            icon->mouseRelease(event->scenePos() - icon->pos());
    }
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) override
    {
        usrItem* icon = mLayer->iconIn(this, event->scenePos());
        if (!icon) {
            event->ignore();
            return;
        }
        // The toolkit sends a double-click only when the second press came within the
        // platform's double-click time and distance of the first: like a widget there, the
        // icon under the pointer receives it, whichever icon had the first press.
        event->accept();
        pressed = icon;
        icon->mouseDoubleClick(event->scenePos() - icon->pos());
    }

private:
    IconLayer* mLayer;
};
