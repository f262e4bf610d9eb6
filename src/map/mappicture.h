// picMap: a box on the board that shows the city map, cut at its edges: the built-in picture or
// the office's own, through the map's zoom and pan, from its top-left corner at the default view.
// A press on the map where no icon is pans it.
#pragma once

#include <QGraphicsItem>
#include <QPointF>
#include <memory>

class MapNavigator;
class PictureTiles;

class MapPicture : public QGraphicsItem {
public:
    enum { Type = UserType + 20 };

    // navigator gives the zoom and pan (none: the default view); it must outlive the item.
    explicit MapPicture(MapNavigator* navigator = nullptr, QGraphicsItem* parent = nullptr);
    ~MapPicture() override;
    int type() const override { return Type; }
    void setNavigator(MapNavigator* navigator) { mNavigator = navigator; update(); }

    // The picture shown, and how many map twips one of its pixels covers at the default view.
    void setPicture(std::unique_ptr<PictureTiles> picture, double twipsPerPixel);
    PictureTiles* picture() const { return mPicture.get(); }
    double twipsPerPixel() const { return mTwipsPerPixel; }
    // The picture's extent on the map (map twips): from the box's place (where the picture's
    // top-left corner shows at the default view), its size in twips.
    QRectF pictureExtent() const;
    // The part (picture pixels) of a picture of twipsPerPixel that exposed (the box's own
    // twips) shows at the navigator's zoom, and the device pixels one picture pixel covers
    // there, for a view of devicePixelsPerTwip.
    QRectF pictureArea(const QRectF& exposed, double twipsPerPixel, double devicePixelsPerTwip,
                       double* devicePixelsPerPixel) const;

    float Left() const;
    float Top() const;
    float Width() const { return mWidth; }
    float Height() const { return mHeight; }
    void setLeft(float left);
    void setTop(float top);
    void setWidth(float width);
    void setHeight(float height);

    QRectF boundingRect() const override;
    // The picture's top-left corner in the box's own twips at the navigator's zoom.
    QPointF pictureCorner() const;
    QPainterPath shape() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option,
               QWidget* widget) override;


protected:
    // The map takes every press on it, so nothing lying behind it can be reached through it;
    // a drag with the left or middle button pans it.
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;

private:
    MapNavigator* mNavigator = nullptr;
    std::unique_ptr<PictureTiles> mPicture;
    double mTwipsPerPixel = 15.0;
    float mWidth = 0.0f;
    float mHeight = 0.0f;
    bool mPanning = false;
    QPointF mLastPan;
};
