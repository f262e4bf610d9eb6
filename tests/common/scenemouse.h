// Test helper: a twips view over a scene, and mouse events sent through the scene at exact
// twips positions, so the scene's own hit test and mouse grab decide who receives them.
#pragma once

#include <QCoreApplication>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsView>

class SceneMouse {
public:
    explicit SceneMouse(QGraphicsScene* scene) : mScene(scene) {}

    void press(const QPointF& at, Qt::MouseButton button = Qt::LeftButton)
    {
        mButtons |= button;
        send(QEvent::GraphicsSceneMousePress, at, button);
    }
    void move(const QPointF& to) { send(QEvent::GraphicsSceneMouseMove, to, Qt::NoButton); }
    void release(const QPointF& at, Qt::MouseButton button = Qt::LeftButton)
    {
        mButtons &= ~Qt::MouseButtons(button);
        send(QEvent::GraphicsSceneMouseRelease, at, button);
    }
    void doubleClick(const QPointF& at, Qt::MouseButton button = Qt::LeftButton)
    {
        mButtons |= button;
        send(QEvent::GraphicsSceneMouseDoubleClick, at, button);
    }
    // A press and a release at one point.
    void click(const QPointF& at, Qt::MouseButton button = Qt::LeftButton)
    {
        press(at, button);
        release(at, button);
    }
    // The whole sequence the toolkit delivers for a double-click.
    void doubleClickSequence(const QPointF& at)
    {
        click(at);
        doubleClick(at);
        release(at);
    }

private:
    void send(QEvent::Type type, const QPointF& at, Qt::MouseButton button)
    {
        QGraphicsSceneMouseEvent event(type);
        event.setScenePos(at);
        event.setLastScenePos(mLast);
        event.setButton(button);
        event.setButtons(mButtons);
        if (type == QEvent::GraphicsSceneMousePress || type == QEvent::GraphicsSceneMouseDoubleClick)
            event.setButtonDownScenePos(button, at);
        event.setAccepted(false);
        QCoreApplication::sendEvent(mScene, &event);
        mLast = at;
    }

    QGraphicsScene* mScene;
    Qt::MouseButtons mButtons;
    QPointF mLast;
};

// The board's view as the main window sets it up: no frame, no scroll bars, 15 twips a pixel.
inline void setUpTwipsView(QGraphicsView& view, QGraphicsScene& scene)
{
    scene.setSceneRect(0, 0, 15000, 11250);
    view.setScene(&scene);
    view.setFrameShape(QFrame::NoFrame);
    view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.setAlignment(Qt::AlignLeft | Qt::AlignTop);
    view.setTransform(QTransform::fromScale(1.0 / 15.0, 1.0 / 15.0));
    view.resize(1000, 750);
}
