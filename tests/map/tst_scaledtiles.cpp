// Tests of the map picture's tiles kept as drawn smoothed: the pixels are those drawing the tile
// smoothed gives (to one level of a channel), at any scale, fraction of a pixel and whole-pixel
// pan, also when kept from an earlier frame and when the painter stands in a window at an offset.
#include "map/scaledtiles.h"

#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QTest>
#include <QWidget>

#include <algorithm>
#include <cstdlib>

namespace {

// A tile of the test's own making: noise, so that any other sampling shows.
QImage noiseTile()
{
    QImage tile(256, 256, QImage::Format_RGB32);
    QRandomGenerator random(5);
    for (int y = 0; y < tile.height(); ++y) {
        for (int x = 0; x < tile.width(); ++x)
            tile.setPixel(x, y, qRgb(random.bounded(256), random.bounded(256), random.bounded(256)));
    }
    return tile;
}

// The largest difference of a channel between two pixels of a and b. Drawn at the same
// fraction of a pixel elsewhere on the device, smoothing samples the same points but for the
// last bits of its fixed-point arithmetic: a channel may differ by one, and where a tile's
// edge were drawn one pixel off, the noise would differ by far more.
int mostDifference(const QImage& a, const QImage& b)
{
    int most = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            most = std::max({most, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                             std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    }
    return most;
}

// The tiles of a 2 x 2 block under scale and move, clipped, as the map draws them; by
// ScaledTiles or straight.
void drawTiles(QPainter* painter, ScaledTiles* kept, const QImage& tile, double scale, const QPointF& move)
{
    painter->setClipRect(QRect(10, 10, 300, 220));
    painter->translate(move);
    painter->scale(scale, scale);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    for (int r = 0; r < 2; ++r) {
        for (int c = 0; c < 2; ++c) {
            const QRectF target(c * 256, r * 256, 256, 256);
            if (kept)
                kept->draw(painter, r * 2 + c, target, tile);
            else
                painter->drawImage(target, tile);
        }
    }
}

// A widget drawing the tiles, standing at an offset in its window: its painter reaches the
// window's pixels through that offset, as the map view's does.
class TilesWidget : public QWidget {
public:
    TilesWidget(QWidget* window, ScaledTiles* kept, const QImage& tile) : QWidget(window), mKept(kept), mTile(tile)
    {
        setGeometry(17, 9, 330, 250);
    }
    double scale = 1;
    QPointF move;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::lightGray);
        drawTiles(&painter, mKept, mTile, scale, move);
    }

private:
    ScaledTiles* mKept;
    QImage mTile;
};

// The frame on a light ground, the painter moved by window first.
QImage frame(ScaledTiles* kept, const QImage& tile, double scale, const QPointF& move, const QPoint& window)
{
    QImage image(400, 300, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::lightGray);
    QPainter painter(&image);
    painter.translate(window);
    drawTiles(&painter, kept, tile, scale, move);
    return image;
}

} // namespace

class tst_ScaledTiles : public QObject {
    Q_OBJECT

private slots:
    void keptTilesDrawWhatSmoothingDraws_data();
    void keptTilesDrawWhatSmoothingDraws();
    void keptTilesDrawnThroughAWindowsOffset();
    void anotherFractionIsDrawnAgain();
    void boundedInBytes();
};

void tst_ScaledTiles::keptTilesDrawWhatSmoothingDraws_data()
{
    QTest::addColumn<double>("scale");
    QTest::addColumn<QPointF>("move");
    QTest::addColumn<QPoint>("window");
    QTest::newRow("half, whole pixels") << 0.5 << QPointF(20, 30) << QPoint(0, 0);
    QTest::newRow("0.637, fractions") << 0.637 << QPointF(13.37, 7.81) << QPoint(0, 0);
    QTest::newRow("0.91, fractions, in a window") << 0.91 << QPointF(-40.25, 5.5) << QPoint(17, 9);
    QTest::newRow("0.3, far fractions") << 0.3 << QPointF(101.999, 0.001) << QPoint(3, 0);
}

void tst_ScaledTiles::keptTilesDrawWhatSmoothingDraws()
{
    QFETCH(double, scale);
    QFETCH(QPointF, move);
    QFETCH(QPoint, window);
    const QImage tile = noiseTile();
    ScaledTiles kept;
    // The first frame draws and keeps; panned by whole pixels, and back, the kept ones are drawn.
    for (const QPointF& pan : {QPointF(0, 0), QPointF(7, -3), QPointF(0, 0), QPointF(-60, 40)}) {
        const QImage straight = frame(nullptr, tile, scale, move + pan, window);
        const QImage drawn = frame(&kept, tile, scale, move + pan, window);
        QVERIFY2(mostDifference(drawn, straight) <= 1, qPrintable(QString::number(mostDifference(drawn, straight))));
    }
    QVERIFY(kept.heldBytes() > 0);
    QVERIFY(kept.heldBytes() <= 4 * 4 * qint64(256 * scale + 2) * qint64(256 * scale + 2));
}

void tst_ScaledTiles::keptTilesDrawnThroughAWindowsOffset()
{
    const QImage tile = noiseTile();
    ScaledTiles kept;
    QWidget window;
    window.resize(400, 300);
    TilesWidget straight(&window, nullptr, tile);
    TilesWidget drawn(&window, &kept, tile);
    drawn.scale = straight.scale = 0.637;
    for (const QPointF& move : {QPointF(13.37, 7.81), QPointF(33.37, -2.19), QPointF(13.37, 7.81)}) {
        drawn.move = straight.move = move;
        drawn.hide();
        straight.show();
        const QImage expected = window.grab().toImage();
        straight.hide();
        drawn.show();
        QVERIFY(mostDifference(window.grab().toImage(), expected) <= 1);
    }
    QVERIFY(kept.heldBytes() > 0);
}

void tst_ScaledTiles::anotherFractionIsDrawnAgain()
{
    const QImage tile = noiseTile();
    ScaledTiles kept;
    for (const double x : {10.0, 10.37, 10.5, 11.0}) {
        const QImage drawn = frame(&kept, tile, 0.637, QPointF(x, 4.0), QPoint());
        QVERIFY(mostDifference(drawn, frame(nullptr, tile, 0.637, QPointF(x, 4.0), QPoint())) <= 1);
    }
    for (const double y : {4.0, 4.25, 4.75}) {
        const QImage drawn = frame(&kept, tile, 0.637, QPointF(10.0, y), QPoint());
        QVERIFY(mostDifference(drawn, frame(nullptr, tile, 0.637, QPointF(10.0, y), QPoint())) <= 1);
    }
}

void tst_ScaledTiles::boundedInBytes()
{
    const QImage tile = noiseTile();
    // Room for about two drawn tiles only: the rest are drawn and let go.
    ScaledTiles kept(2 * 4 * 130 * 130);
    for (int step = 0; step < 5; ++step) {
        const QPointF move(step * 0.25, 0);
        const QImage drawn = frame(&kept, tile, 0.5, move, QPoint());
        QVERIFY(mostDifference(drawn, frame(nullptr, tile, 0.5, move, QPoint())) <= 1);
        QVERIFY(kept.heldBytes() <= 2 * 4 * 130 * 130);
    }
}

QTEST_MAIN(tst_ScaledTiles)
#include "tst_scaledtiles.moc"
