// The map's zoom and pan: the map point under the pointer stays there, the whole map fits the
// box, the limits hold, and the view read back from its text is the view.
#include "map/mapnavigator.h"

#include <QSignalSpy>
#include <QTest>

// Drives a navigator without any widget, since it takes plain rectangles and points and answers
// with a scale and a shift. Each test builds its own navigator and gives it the box and the
// picture's extent before zooming, panning or fitting. Results are read back through sceneOf, or
// directly as scale and shift.
class tst_MapNavigator : public QObject {
    Q_OBJECT
private slots:
    void zoomKeepsThePointUnderThePointer_data();
    void zoomKeepsThePointUnderThePointer();
    void wholeMapFitsTheBoxCentred();
    void scaleStaysWithinItsLimits();
    void viewTextRoundTrips();
};

void tst_MapNavigator::zoomKeepsThePointUnderThePointer_data()
{
    QTest::addColumn<double>("factor");
    QTest::addColumn<QPointF>("pointer");
    QTest::newRow("in, one notch") << MapNavigator::kStep << QPointF(5000, 3000);
    QTest::newRow("in, three notches") << std::pow(MapNavigator::kStep, 3) << QPointF(1200, 9000);
    QTest::newRow("out") << 1.0 / MapNavigator::kStep << QPointF(8000, 500);
}

void tst_MapNavigator::zoomKeepsThePointUnderThePointer()
{
    QFETCH(double, factor);
    QFETCH(QPointF, pointer);
    MapNavigator navigator;
    navigator.setBox(QRectF(1095, 100, 17000, 14000));
    navigator.setPictureExtent(QRectF(1095, 100, 14100, 9900));
    // Moves the map off its default place, so a zoom that left the existing shift out of its sum
    // would fail.
    navigator.panBy(QPointF(-300, 200));
    // Has to be taken before the zoom: sceneOf then carries this same map point through the new
    // scale and shift.
    const QPointF under = navigator.mapOf(pointer);
    // Attached after the setup, so the count of one covers the zoom alone.
    QSignalSpy changed(&navigator, &MapNavigator::viewChanged);
    const double before = navigator.scale();
    navigator.zoomAt(pointer, factor);
    QCOMPARE(changed.count(), 1);
    // Holds only while no limit cuts the zoom short, so the factors in the rows must stay small
    // enough.
    QCOMPARE(navigator.scale(), before * factor);
    const QPointF after = navigator.sceneOf(under);
    QVERIFY(std::abs(after.x() - pointer.x()) < 1e-6 && std::abs(after.y() - pointer.y()) < 1e-6);
}

void tst_MapNavigator::wholeMapFitsTheBoxCentred()
{
    MapNavigator navigator;
    const QRectF box(1095, 100, 17000, 14000);
    // A scan of 20,000 x 15,000 pixels at 15 twips each.
    const QRectF extent(1095, 100, 300000, 225000);
    navigator.setBox(box);
    navigator.setPictureExtent(extent);
    navigator.showWholeMap();
    const QRectF shown(navigator.sceneOf(extent.topLeft()), navigator.sceneOf(extent.bottomRight()));
    // 17000 / 300000 is about 0.0567 and 14000 / 225000 about 0.0622; the smaller wins, giving a
    // height of 12750 with 625 free above and below.
    QVERIFY(std::abs(shown.width() - box.width()) < 1e-6); // the width is what limits it here
    QVERIFY(shown.height() <= box.height() + 1e-6);
    QVERIFY(std::abs(shown.center().x() - box.center().x()) < 1e-6);
    QVERIFY(std::abs(shown.center().y() - box.center().y()) < 1e-6);
    navigator.showDefault();
    QCOMPARE(navigator.scale(), 1.0);
    QCOMPARE(navigator.shift(), QPointF(0, 0));
}

void tst_MapNavigator::scaleStaysWithinItsLimits()
{
    MapNavigator navigator;
    navigator.setBox(QRectF(1095, 100, 17000, 14000));
    navigator.setPictureExtent(QRectF(1095, 100, 14100, 9900));
    for (int i = 0; i < 100; ++i)
        navigator.zoomIn();
    QCOMPARE(navigator.scale(), MapNavigator::kMostScale);
    for (int i = 0; i < 200; ++i)
        navigator.zoomOut();
    QCOMPARE(navigator.scale(), navigator.leastScale());
    // This picture is smaller than the box and would fit at about 1.21, so the lower limit cannot
    // simply be the fitting scale.
    QVERIFY(navigator.leastScale() <= 0.5);
}

void tst_MapNavigator::viewTextRoundTrips()
{
    MapNavigator navigator;
    navigator.setBox(QRectF(1095, 100, 17000, 14000));
    navigator.setPictureExtent(QRectF(1095, 100, 14100, 9900));
    navigator.zoomAt(QPointF(4321.5, 987.25), 2.5);
    navigator.panBy(QPointF(-33.125, 71));
    MapNavigator again;
    // Box and extent are handed over separately, leaving scale and shift to come from the text.
    again.setBox(navigator.box());
    again.setPictureExtent(navigator.pictureExtent());
    QVERIFY(again.setViewText(navigator.viewText()));
    QCOMPARE(again.scale(), navigator.scale());
    QCOMPARE(again.shift(), navigator.shift());
    for (const char* bad : {"", "2,3", "x,1,2", "0,1,2", "-1,0,0", "1,nan,0", "1,1e300,0"})
        QVERIFY2(!again.setViewText(QString::fromLatin1(bad)), bad);
    // Some refused texts start with a valid scale of 1, so storing the scale before checking the
    // rest would show here.
    QCOMPARE(again.scale(), navigator.scale());
}

QTEST_GUILESS_MAIN(tst_MapNavigator)
#include "tst_mapnavigator.moc"
