// Where the scale bar stands over the map: in the corner of what shows of the picture, clear of
// the picture's own drawn bar and arrow, and not at all while those show whole.
#include "map/scalebar.h"

#include <QTest>

namespace {
const QSize kBar(190, 54);
constexpr int kMargin = 8;
// The box the map shows in, screen pixels (its bottom right pixel at 1139, 805).
const QRect kBox(73, 6, 1067, 800);
} // namespace

class tst_ScaleBar : public QObject {
    Q_OBJECT
private slots:
    void standsInTheCornerOfWhatShows_data();
    void standsInTheCornerOfWhatShows();
    void drawsThePartsAsked();
};

void tst_ScaleBar::standsInTheCornerOfWhatShows_data()
{
    QTest::addColumn<QRect>("shownPicture");
    QTest::addColumn<QList<QRect>>("ownMarks");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<QPoint>("at");
    const QRect small(73, 6, 940, 660); // bottom row 665, right column 1012
    const QRect own(91, 640, 150, 16);   // the built-in picture's bar near its bottom left
    const QRect arrow(944, 10, 48, 65);
    QTest::newRow("the picture fills the box") << QRect(-500, -300, 3000, 2000) << QList<QRect>{} << true
                                               << QPoint(81, 805 - 54 - 8);
    QTest::newRow("a picture smaller than the box: on it, not below it")
        << small << QList<QRect>{} << true << QPoint(81, 665 - 54 - 8);
    QTest::newRow("too little of the picture shows: the box's corner")
        << QRect(900, 700, 120, 50) << QList<QRect>{} << true << QPoint(81, 805 - 54 - 8);
    QTest::newRow("the picture's own bar and arrow show whole: none")
        << small << QList<QRect>{own, arrow} << false << QPoint();
    QTest::newRow("its arrow out of the box: the bar clear of its own")
        << small << QList<QRect>{own, arrow.translated(0, -40)} << true << QPoint(1012 - 190 - 8, 603);
    QTest::newRow("its bar partly out at the left: the right corner")
        << QRect(-200, -300, 1600, 1200) << QList<QRect>{QRect(40, 760, 300, 32)} << true
        << QPoint(1139 - 190 - 8, 743);
    QTest::newRow("both corners would cover its own: the left one")
        << small << QList<QRect>{own.translated(0, 2000), QRect(60, 600, 1000, 60)} << true << QPoint(81, 603);
}

void tst_ScaleBar::standsInTheCornerOfWhatShows()
{
    QFETCH(QRect, shownPicture);
    QFETCH(QList<QRect>, ownMarks);
    QFETCH(bool, shown);
    QFETCH(QPoint, at);
    const std::optional<QPoint> place = ScaleBar::placeOver(kBox, shownPicture, ownMarks, kBar, kMargin);
    QCOMPARE(place.has_value(), shown);
    if (!shown)
        return;
    QCOMPARE(*place, at);
    // Always inside the box.
    QVERIFY(kBox.contains(QRect(*place, kBar)));
}

// The arrow at the right, the bar at the bottom left: each drawn only when asked.
void tst_ScaleBar::drawsThePartsAsked()
{
    ScaleBar bar;
    bar.setScale(10.0, 1.0);
    const auto darkIn = [&bar](const QRect& area) {
        const QImage drawn = bar.grab().toImage();
        int n = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                n += qGray(drawn.pixel(x, y)) < 80 ? 1 : 0;
        return n;
    };
    const QRect arrow(bar.width() - 30, 4, 24, 28);
    const QRect lengthBar(6, bar.height() - 17, 60, 5);
    QVERIFY(darkIn(arrow) > 20);
    QVERIFY(darkIn(lengthBar) > 20);
    bar.setParts(true, false);
    QCOMPARE(darkIn(arrow), 0);
    QVERIFY(darkIn(lengthBar) > 20);
    bar.setParts(false, true);
    QVERIFY(darkIn(arrow) > 20);
    QCOMPARE(darkIn(lengthBar), 0);
}

QTEST_MAIN(tst_ScaleBar)
#include "tst_scalebar.moc"
