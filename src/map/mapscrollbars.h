// The scroll bars over the map's edges while the picture is larger than the map's box: they pan
// the map (through its navigator), never the board, so the toolbox, the hint and the menus stay.
#pragma once

#include <QObject>
#include <QRect>
#include <QRectF>

class MapNavigator;
class QGraphicsView;
class QScrollBar;

class MapScrollBars : public QObject {
    Q_OBJECT
public:
    MapScrollBars(QGraphicsView* view, MapNavigator* navigator, QObject* parent = nullptr);

    QScrollBar* horizontal() const { return mHorizontal; }
    QScrollBar* vertical() const { return mVertical; }

    // The map's box in view pixels (where the bars stand along its right and bottom edges).
    void setBoxRect(const QRect& r);
    // The bars' ranges, values and visibility from the navigator's view.
    void update();

private:
    void moved(Qt::Orientation orientation, int value);
    void place();
    // The box's part the window shows (scene twips).
    QRectF shownBox() const;

    QGraphicsView* mView;
    MapNavigator* mNavigator;
    QScrollBar* mHorizontal;
    QScrollBar* mVertical;
    QRect mBoxRect;
};
