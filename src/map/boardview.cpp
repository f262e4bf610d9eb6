// The board's view that never scrolls.
#include "boardview.h"

#include "mapnavigator.h"

#include <QKeyEvent>
#include <QScrollBar>
#include <QWheelEvent>
#include <cmath>

BoardView::BoardView(QGraphicsScene* scene, QWidget* parent) : QGraphicsView(scene, parent)
{
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void BoardView::fitSceneRect()
{
    // The view shows exactly its own area from the window's client origin: there is nothing
    // beyond it to scroll to.
    const QTransform t = transform();
    const double sx = t.m11() != 0 ? t.m11() : 1.0;
    const double sy = t.m22() != 0 ? t.m22() : 1.0;
    setSceneRect(0, 0, viewport()->width() / sx, viewport()->height() / sy);
}

void BoardView::resizeEvent(QResizeEvent* event)
{
    fitSceneRect();
    QGraphicsView::resizeEvent(event);
    fitSceneRect();
}

void BoardView::scrollContentsBy(int, int)
{
    // Whatever asks for it (a key, the wheel, a drag at the edge), the content stays put.
    horizontalScrollBar()->setValue(horizontalScrollBar()->minimum());
    verticalScrollBar()->setValue(verticalScrollBar()->minimum());
    viewport()->update();
}

void BoardView::wheelEvent(QWheelEvent* event)
{
    event->accept();
    if (!mNavigator)
        return;
    const QPointF at = mapToScene(event->position().toPoint());
    if (!mNavigator->box().contains(at))
        return;
    const double notches = event->angleDelta().y() / 120.0;
    if (notches != 0)
        mNavigator->zoomAt(at, std::pow(MapNavigator::kStep, notches));
}

void BoardView::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        if (mNavigator)
            mNavigator->zoomIn();
        event->accept();
        return;
    case Qt::Key_Minus:
        if (mNavigator)
            mNavigator->zoomOut();
        event->accept();
        return;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End:
        // The scroll area's own keys: they would move the whole board.
        event->accept();
        return;
    default:
        QGraphicsView::keyPressEvent(event);
    }
}
