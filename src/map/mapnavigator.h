// The map's zoom and pan: the one transform from map twips (stored Left/Top) to the board's
// scene twips, changed by the wheel, the zoom buttons and keys, the whole-map view and panning.
// The board's view turns scene twips into pixels; nothing else moves.
#pragma once

#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

class MapNavigator : public QObject {
    Q_OBJECT
public:
    // Each wheel notch or zoom step changes the scale by this factor.
    static constexpr double kStep = 1.25;
    // Closest view: a picture pixel 32 screen pixels wide.
    static constexpr double kMostScale = 32.0;

    explicit MapNavigator(QObject* parent = nullptr);

    // A map point p shows at scene point p * scale + shift.
    double scale() const { return mScale; }
    QPointF shift() const { return mShift; }
    QPointF sceneOf(const QPointF& mapPoint) const { return mapPoint * mScale + mShift; }
    QPointF mapOf(const QPointF& scenePoint) const { return (scenePoint - mShift) / mScale; }

    // The box the map shows in (picMap's place, scene twips) and the picture's extent on the
    // map (map twips). The whole-map view and the farthest zoom follow from them.
    void setBox(const QRectF& box);
    QRectF box() const { return mBox; }
    void setPictureExtent(const QRectF& extent);
    QRectF pictureExtent() const { return mExtent; }
    // The farthest view: the whole picture fits the box twice over, and a quarter of its size at most.
    double leastScale() const;

    // The view at start: the map at its stored place, one picture pixel per screen pixel.
    void showDefault();
    // The whole picture in the box, centred.
    void showWholeMap();
    // Changes the scale by factor, keeping the map point under the scene point where it is.
    void zoomAt(const QPointF& scenePoint, double factor);
    // Zoom steps around the middle of the box.
    void zoomIn();
    void zoomOut();
    // Moves the map by a scene distance.
    void panBy(const QPointF& sceneDelta);
    // Sets the view as given (the scale kept within its limits).
    void setView(double scale, const QPointF& shift);

    // The view as text for the settings file ("scale,shiftX,shiftY") and back; false for a text
    // that is no view.
    QString viewText() const;
    bool setViewText(const QString& text);

signals:
    void viewChanged(double scale, const QPointF& shift);

private:
    void apply(double scale, const QPointF& shift);

    double mScale = 1.0;
    QPointF mShift;
    QRectF mBox;
    QRectF mExtent;
};
