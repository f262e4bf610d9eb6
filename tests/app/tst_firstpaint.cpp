// The first frame painted ahead: once, into an image of the part's size, while the window is
// not yet on the screen; not at all once it is, nor for a widget gone meanwhile.
#include "app/firstpaint.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QTest>
#include <QWidget>
#include <QWindow>

namespace {

// Keeps the size of each part painted while its window was not on the screen (which only
// painting into an image does); paints some text as a caption would.
class PaintedWidget : public QWidget {
public:
    QList<QSize> imagesPainted;
    int paints = 0;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        ++paints;
        if (!windowHandle() || !windowHandle()->isExposed())
            imagesPainted << event->rect().size();
        painter.drawText(rect(), QStringLiteral("酒店宾馆"));
    }
};

} // namespace

class TestFirstPaint : public QObject {
    Q_OBJECT
private slots:
    void paintedOnceIntoAnImageBeforeTheWindowShows_data();
    void paintedOnceIntoAnImageBeforeTheWindowShows();
    void notPaintedOnceTheWindowIsOnTheScreen();
    void widgetGoneMeanwhileIsLeftAlone();
};

void TestFirstPaint::paintedOnceIntoAnImageBeforeTheWindowShows_data()
{
    QTest::addColumn<QRect>("part");
    QTest::addColumn<QSize>("painted");
    QTest::newRow("a strip") << QRect(0, 0, 40, 120) << QSize(40, 120);
    QTest::newRow("beyond the widget") << QRect(0, 0, 400, 900) << QSize(200, 150);
    QTest::newRow("nothing") << QRect() << QSize();
}

void TestFirstPaint::paintedOnceIntoAnImageBeforeTheWindowShows()
{
    QFETCH(QRect, part);
    QFETCH(QSize, painted);
    PaintedWidget widget;
    widget.resize(200, 150);
    widget.winId(); // its window made, not yet on the screen
    QVERIFY(!widget.windowHandle()->isExposed());
    int asked = 0;
    PaintAheadOfFirstFrame(&widget, [&] {
        ++asked;
        return part;
    });
    QVERIFY(widget.imagesPainted.isEmpty()); // not before the event loop runs
    QTest::qWait(20);
    QCOMPARE(asked, 1);
    QCOMPARE(widget.imagesPainted, painted.isEmpty() ? QList<QSize>() : QList<QSize>{painted});
}

void TestFirstPaint::notPaintedOnceTheWindowIsOnTheScreen()
{
    PaintedWidget widget;
    widget.resize(200, 150);
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget));
    QTest::qWait(20);
    const int paints = widget.paints;
    PaintAheadOfFirstFrame(&widget, [] { return QRect(0, 0, 40, 120); });
    QTest::qWait(20);
    QCOMPARE(widget.paints, paints); // its own paint did the work
}

void TestFirstPaint::widgetGoneMeanwhileIsLeftAlone()
{
    auto* widget = new PaintedWidget;
    widget->winId();
    bool asked = false;
    PaintAheadOfFirstFrame(widget, [&] {
        asked = true;
        return QRect(0, 0, 10, 10);
    });
    delete widget;
    QTest::qWait(20);
    QVERIFY(!asked);
}

QTEST_MAIN(TestFirstPaint)
#include "tst_firstpaint.moc"
