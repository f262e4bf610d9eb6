// A board on a shown view as the main window sets it up (picMap's place taken by an opaque
// box), loaded from whatever database the program finds now, and dragging from its toolbox
// as a person does: what the drag benchmarks on a file and on a server share.
#pragma once

#include "board/board.h"
#include "board/currentdbmapstore.h"
#include "icon/iconlayer.h"
#include "store/catalogue.h"
#include "store/currentdb.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QMouseEvent>

#include <ctime>
#include <memory>

class BoardSession {
public:
    static constexpr int kViewWidthPx = 1280;
    static constexpr int kViewHeightPx = 960;
    static constexpr double kTwipsPerPixel = 15.0;

    BoardSession() = default;
    ~BoardSession() { stop(); }

    // Builds the scene and the view, loads the map and paints it once.
    void start()
    {
        mScene.setItemIndexMethod(QGraphicsScene::NoIndex);
        mScene.setSceneRect(0, 0, kViewWidthPx * kTwipsPerPixel, kViewHeightPx * kTwipsPerPixel);
        auto* map = mScene.addRect(0, 0, 17900, 13800, Qt::NoPen, QColor(214, 214, 214));
        map->setPos(1095, 100);
        mView.setScene(&mScene);
        mView.setFrameShape(QFrame::NoFrame);
        mView.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        mView.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        mView.setAlignment(Qt::AlignLeft | Qt::AlignTop);
        mView.setTransformationAnchor(QGraphicsView::NoAnchor);
        mView.setResizeAnchor(QGraphicsView::NoAnchor);
        mView.setTransform(QTransform::fromScale(1.0 / kTwipsPerPixel, 1.0 / kTwipsPerPixel));
        mView.resize(kViewWidthPx, kViewHeightPx);
        mBoard = std::make_unique<Board>(&mScene, std::make_unique<CurrentDbMapStore>(gCurrentDb));
        mBoard->LoadMap();
        mView.show();
        settle();
    }

    // The board and the shared connection go (before the database they were on does).
    void stop()
    {
        if (!mBoard)
            return;
        mBoard.reset();
        resetCurrentDbForTesting();
    }

    // Drags the factory toolbox icon onto the map as a person does: a press, eight moves with
    // the paints between them, the release. Returns mouse-up to the row stored, ms.
    double dragToolbox(int n)
    {
        const QPoint start = mView.mapFromScene(QPointF(500, Catalogue()[1].toolboxTop + 400));
        const QPoint end = start + QPoint(300 + (n % 5) * 90, 120 + (n % 7) * 50);
        const qint64 paintedBefore = mBoard->layer()->paintedSoFar();
        send(QEvent::MouseButtonPress, start, Qt::LeftButton);
        settle();
        for (int i = 1; i <= 8; ++i) {
            send(QEvent::MouseMove, start + (end - start) * i / 8, Qt::LeftButton);
            settle();
        }
        const double cpuBefore = threadCpuMs();
        QElapsedTimer timer;
        timer.start();
        // The release stores the row before it returns; what the press and the moves left to
        // paint has been painted, as between a person's moves.
        send(QEvent::MouseButtonRelease, end, Qt::NoButton);
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        mReleaseCpuMs = threadCpuMs() - cpuBefore;
        settle();
        mPaintedInDrag = mBoard->layer()->paintedSoFar() - paintedBefore;
        return ms;
    }

    // Icons painted from the last drag's press to the paint after its release.
    qint64 paintedInDrag() const { return mPaintedInDrag; }
    // The processor time the last release took on this thread, ms: the rest of its time it
    // waited (for the database).
    double releaseCpuMs() const { return mReleaseCpuMs; }
    Board* board() const { return mBoard.get(); }

    static void settle()
    {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }

private:
    static double threadCpuMs()
    {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
    }
    void send(QEvent::Type type, const QPoint& at, Qt::MouseButtons buttons)
    {
        QWidget* viewport = mView.viewport();
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, QPointF(at), viewport->mapToGlobal(QPointF(at)), button, buttons,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &event);
    }

    QGraphicsScene mScene;
    QGraphicsView mView;
    std::unique_ptr<Board> mBoard;
    qint64 mPaintedInDrag = 0;
    double mReleaseCpuMs = 0;
};
