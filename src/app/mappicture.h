// picMap: a box on the board that shows the city map from its top-left corner, cut at its edges.
#pragma once

#include <QGraphicsItem>
#include <QPixmap>

#include <functional>

class MapPicture : public QGraphicsItem {
public:
    enum { Type = UserType + 20 };

    // twipsPerPixel is the board's scale: the picture is drawn one picture pixel per screen pixel.
    MapPicture(const QPixmap& picture, double twipsPerPixel, QGraphicsItem* parent = nullptr);
    // The picture taken from picture() when it is first painted, so that start-up need not
    // wait for it.
    MapPicture(std::function<QPixmap()> picture, double twipsPerPixel, QGraphicsItem* parent = nullptr);
    int type() const override { return Type; }

    float Left() const;
    float Top() const;
    float Width() const { return mWidth; }
    float Height() const { return mHeight; }
    void setLeft(float left);
    void setTop(float top);
    void setWidth(float width);
    void setHeight(float height);

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option,
               QWidget* widget) override;

protected:
    // The map takes every press on it, so nothing lying behind it can be reached through it.
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;

private:
    const QPixmap& picture();

    std::function<QPixmap()> mSource;
    QPixmap mPicture;
    double mTwipsPerPixel = 15.0;
    float mWidth = 0.0f;
    float mHeight = 0.0f;
};
