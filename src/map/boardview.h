// The board's view: scene twips to pixels, and nothing else. It never scrolls (the toolbox, the
// hint and the menus stand still); the wheel over the map and the zoom keys go to the map's
// zoom instead.
#pragma once

#include <QGraphicsView>

class MapNavigator;

class BoardView : public QGraphicsView {
    Q_OBJECT
public:
    BoardView(QGraphicsScene* scene, QWidget* parent = nullptr);

    // The zoom the wheel and the keys drive (none: they do nothing).
    void setNavigator(MapNavigator* navigator) { mNavigator = navigator; }

protected:
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void fitSceneRect();

    MapNavigator* mNavigator = nullptr;
};
