// Tests of the icon layer: what it paints is what painting every icon in stacking order
// paints, only the boxes that show are painted, a change repaints only where it happened,
// and the topmost icon takes the press.
#include "icon/iconlayer.h"
#include "icon/usritem.h"
#include "scenemouse.h"

#include <QGraphicsRectItem>
#include <QGraphicsView>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QTest>
#include <cmath>
#include <memory>
#include <vector>

namespace {

// 600 x 450 pixels of the scene at 15 twips a pixel.
constexpr int kWidthPx = 600;
constexpr int kHeightPx = 450;

// The pixel of the middle of an icon's picture when its corner shows at corner (scene twips).
QPoint pictureMiddle(const QPointF& corner)
{
    const usrItem probe;
    const QPointF middle = corner + probe.partRect(usrItem::Part::Image1).center();
    return QPoint(int(middle.x() / 15.0), int(middle.y() / 15.0));
}

QPixmap picture(QColor colour)
{
    QPixmap pm(32, 32);
    pm.fill(colour);
    return pm;
}

} // namespace

class tst_IconLayer : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void paintsWhatStackingOrderPaints_data();
    void paintsWhatStackingOrderPaints();
    void crowdedZoomedOutMapPaintsWhatStackingOrderPaints_data();
    void crowdedZoomedOutMapPaintsWhatStackingOrderPaints();
    void iconMovedFromUnderAPileShowsOnAZoomedOutMap();
    void smallPartPaintsWhatStackingOrderPaintsAfterChanges();
    void leavesOutCoveredBoxes();
    void nothingPaintedOutsideTheBox();
    void topmostShownIconTakesThePress();
    void iconsOfNegativeZLieBehindZeroZ();
    void hitWherePaintingFills_data();
    void hitWherePaintingFills();
    void doubleClickRightAfterANeighboursClick();
    void mapIconsFollowTheZoomAtTheirOwnSize();
    void dragOnAZoomedMapMovesInMapTwips();
    void hiddenArrayShowsOnlyWhileFlashing();
    void crowdedCaptionsGiveWay();

private:
    usrItem* addIcon(float left, float top, const QString& text, const QPixmap& pm);
    // The layer's rendering of the scene.
    QImage render();
    // The same scene with every shown icon painted, back to front.
    QImage reference();

    QGraphicsScene* mScene = nullptr;
    IconLayer* mLayer = nullptr;
    std::vector<std::unique_ptr<usrItem>> mIcons;
};

void tst_IconLayer::init()
{
    mScene = new QGraphicsScene;
    mScene->setSceneRect(0, 0, kWidthPx * 15.0, kHeightPx * 15.0);
    mLayer = new IconLayer(mScene);
}

void tst_IconLayer::cleanup()
{
    mIcons.clear();
    delete mLayer;
    delete mScene;
    mLayer = nullptr;
    mScene = nullptr;
}

usrItem* tst_IconLayer::addIcon(float left, float top, const QString& text, const QPixmap& pm)
{
    mIcons.push_back(std::make_unique<usrItem>());
    usrItem* icon = mIcons.back().get();
    icon->setText(text);
    icon->setPicture(pm);
    icon->setLeft(left);
    icon->setTop(top);
    icon->ZOrder();
    mLayer->attach(icon);
    return icon;
}

QImage tst_IconLayer::render()
{
    QImage image(kWidthPx, kHeightPx, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    mScene->render(&painter, QRectF(image.rect()), mScene->sceneRect());
    return image;
}

QImage tst_IconLayer::reference()
{
    mLayer->setLeavingOutCovered(false);
    const QImage image = render();
    mLayer->setLeavingOutCovered(true);
    return image;
}

void tst_IconLayer::paintsWhatStackingOrderPaints_data()
{
    QTest::addColumn<int>("icons");
    QTest::addColumn<bool>("stacked");
    QTest::newRow("scattered") << 300 << false;
    QTest::newRow("stacked on few places") << 2000 << true;
}

void tst_IconLayer::paintsWhatStackingOrderPaints()
{
    QFETCH(int, icons);
    QFETCH(bool, stacked);
    QRandomGenerator random(7);
    const QPixmap red = picture(Qt::red);
    const QPixmap blue = picture(Qt::blue);
    for (int i = 0; i < icons; ++i) {
        // Stacked: a few places, each with small offsets and some exactly on one another.
        const float left = stacked ? float(random.bounded(6) * 1100 + random.bounded(5) * 13.5)
                                   : float(random.generateDouble() * 8000);
        const float top = stacked ? float(random.bounded(8) * 520 + random.bounded(3) * 7.25)
                                  : float(random.generateDouble() * 6000);
        usrItem* icon = addIcon(left, top, QStringLiteral("学校%1").arg(i * 37 % 40000), i % 2 ? red : blue);
        if (i % 11 == 0)
            icon->setVisible(false);
    }
    // Some brought to the front again, and one flashing colour shown.
    for (int i = 0; i < icons; i += 13)
        mIcons[size_t(i)]->ZOrder();
    const QImage painted = render();
    const IconLayer::PaintCount count = mLayer->lastPaint();
    QCOMPARE(painted, reference());
    if (stacked)
        QVERIFY2(count.covered > icons / 2, qPrintable(QString::number(count.covered)));
}

void tst_IconLayer::crowdedZoomedOutMapPaintsWhatStackingOrderPaints_data()
{
    QTest::addColumn<double>("scale");
    QTest::addColumn<double>("spread");
    // The map smaller than the view, thousands of icons on every pixel of it: the parts of it
    // covered whole are left out without looking at their icons.
    QTest::newRow("whole map inside the view") << 0.05 << 160000.0;
    // Icons over a million twips: more cells than the grid keeps at hand.
    QTest::newRow("icons far apart") << 0.008 << 1000000.0;
}

void tst_IconLayer::crowdedZoomedOutMapPaintsWhatStackingOrderPaints()
{
    QFETCH(double, scale);
    QFETCH(double, spread);
    constexpr int kIcons = 30000;
    QRandomGenerator random(11);
    const QPixmap red = picture(Qt::red);
    const QPixmap blue = picture(Qt::blue);
    for (int i = 0; i < kIcons; ++i) {
        usrItem* icon = addIcon(float(random.generateDouble() * spread), float(random.generateDouble() * spread * 0.7),
                                QStringLiteral("商场%1").arg(i), i % 2 ? red : blue);
        if (i % 11 == 0)
            icon->setVisible(false);
        if (i % 7 == 0)
            icon->setExtender(QStringLiteral("usrHotel"), i + 1);
    }
    // Icons off the map among them, some brought to the front, some moved once filed.
    for (int i = 0; i < 10; ++i) {
        usrItem* toolbox = addIcon(0.0f, float(i * 600), QStringLiteral("工具%1").arg(i), red);
        toolbox->setOnMap(false);
    }
    // And off the map behind every other, showing where no map icon stands.
    for (int i = 0; i < 5; ++i) {
        usrItem* behind = addIcon(0.0f, float(i * 700 + 50), QStringLiteral("后%1").arg(i), blue);
        behind->setOnMap(false);
        behind->setZValue(0.0);
    }
    for (int i = 0; i < kIcons; i += 13)
        mIcons[size_t(i)]->ZOrder();
    for (int i = 5; i < kIcons; i += 17)
        mIcons[size_t(i)]->setLeft(float(random.generateDouble() * spread));
    // And some moved within the grid's cell they are filed in, to its far corner: beyond where
    // the cell's icons stood.
    for (int i = 2; i < kIcons; i += 19) {
        usrItem* icon = mIcons[size_t(i)].get();
        const auto farCorner = [](float twips) { return float(std::floor(twips / 1024.0f) * 1024.0f + 1023.5f); };
        icon->setLeft(farCorner(icon->Left()));
        icon->setTop(farCorner(icon->Top()));
    }
    mLayer->setArrayShown(QStringLiteral("usrHotel"), false);
    mLayer->setMapTransform(scale, QPointF(300.0, 300.0));
    const QImage painted = render();
    const IconLayer::PaintCount count = mLayer->lastPaint();
    QCOMPARE(painted, reference());
    QVERIFY2(count.covered > kIcons / 2, qPrintable(QString::number(count.covered)));
    // A few moved again and one hidden: still the same.
    for (int i = 3; i < kIcons; i += 1001)
        mIcons[size_t(i)]->setTop(float(random.generateDouble() * spread * 0.7));
    mIcons[size_t(kIcons - 2)]->setVisible(false);
    QCOMPARE(render(), reference());
}

void tst_IconLayer::iconMovedFromUnderAPileShowsOnAZoomedOutMap()
{
    // One icon at the back, then a pile of more than the walk's first look on top of it: its
    // square of the map is covered. Moved to another cell of that square, it shows, though
    // what the last paint worked out of the square would still call it covered.
    const QPixmap red = picture(Qt::red);
    const QPixmap blue = picture(Qt::blue);
    usrItem* back = addIcon(100.0f, 100.0f, QStringLiteral("后"), blue);
    for (int i = 0; i < 5000; ++i)
        addIcon(100.0f, 100.0f, QStringLiteral("堆%1").arg(i), red);
    mLayer->setMapTransform(0.05, QPointF(300.0, 300.0));
    QCOMPARE(render(), reference());
    QCOMPARE(mLayer->lastPaint().painted, qsizetype(1));
    back->setLeft(3000.0f);
    back->setTop(3000.0f);
    const QImage painted = render();
    QCOMPARE(mLayer->lastPaint().painted, qsizetype(2));
    QCOMPARE(painted, reference());
    // And moved within its cell, to where nothing of the pile covers it.
    back->setLeft(100.0f);
    back->setTop(100.0f);
    render();
    back->setLeft(1000.0f);
    back->setTop(1000.0f);
    QCOMPARE(render(), reference());
    QCOMPARE(mLayer->lastPaint().painted, qsizetype(2));
}

void tst_IconLayer::smallPartPaintsWhatStackingOrderPaintsAfterChanges()
{
    // A crowded map whose icons are then restacked (to the front, and behind others of their
    // band), moved within their cells and to other cells: a small part painted on its own (as
    // a drag repaints) shows what painting every icon in stacking order shows there.
    QRandomGenerator random(11);
    const QPixmap red = picture(Qt::red);
    const QPixmap blue = picture(Qt::blue);
    for (int i = 0; i < 3000; ++i) {
        addIcon(float(random.bounded(6) * 1100 + random.bounded(5) * 13.5),
                float(random.bounded(8) * 520 + random.bounded(3) * 7.25), QStringLiteral("医院%1").arg(i),
                i % 2 ? red : blue);
    }
    for (size_t i = 0; i < mIcons.size(); i += 7) {
        usrItem* icon = mIcons[i].get();
        switch (i % 4) {
        case 0:
            icon->ZOrder();
            break;
        case 1:
            icon->setZValue(0.5 + double(i % 3)); // behind most of its band
            break;
        case 2:
            icon->setLeft(icon->Left() + 300.0f); // in its cell
            break;
        default:
            icon->setLeft(icon->Left() + 1100.0f); // to another cell
            icon->setTop(icon->Top() + 520.0f);
            break;
        }
    }
    const QImage whole = reference();
    // Parts of whole pixels, a box or two wide, each painted alone.
    const QRect parts[] = {{70, 30, 80, 40}, {0, 0, 60, 50}, {150, 100, 120, 60}, {300, 240, 90, 45}};
    for (const QRect& part : parts) {
        QImage image(part.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        mScene->render(&painter, QRectF(image.rect()),
                       QRectF(part.x() * 15.0, part.y() * 15.0, part.width() * 15.0, part.height() * 15.0));
        painter.end();
        QVERIFY2(mLayer->lastPaint().covered > 0, "the part was painted as a crowded one");
        QCOMPARE(image, whole.copy(part));
    }
}

void tst_IconLayer::leavesOutCoveredBoxes()
{
    const QPixmap red = picture(Qt::red);
    for (int i = 0; i < 50; ++i)
        addIcon(3000.0f, 2000.0f, QStringLiteral("医院%1").arg(i), red);
    usrItem* aside = addIcon(6000.0f, 2000.0f, QStringLiteral("医院"), red);
    render();
    QCOMPARE(mLayer->lastPaint().painted, qsizetype(2)); // the front one of the pile, and aside
    QCOMPARE(mLayer->lastPaint().covered, qsizetype(49));
    // The front one moved away uncovers the next.
    mIcons[49]->setLeft(100.0f);
    const QImage painted = render();
    QCOMPARE(mLayer->lastPaint().painted, qsizetype(3));
    QCOMPARE(painted, reference());
    Q_UNUSED(aside);
}

void tst_IconLayer::nothingPaintedOutsideTheBox()
{
    // A caption far wider than its text box is cut at the box.
    usrItem* icon = addIcon(1500.0f, 1500.0f, QStringLiteral("一个名字很长很长的大型商场 32767"), picture(Qt::green));
    const QImage image = render();
    const QRect box(100, 100, 73, 36);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (!box.contains(x, y))
                QCOMPARE(image.pixel(x, y), qRgb(255, 255, 255));
        }
    }
    Q_UNUSED(icon);
}

void tst_IconLayer::topmostShownIconTakesThePress()
{
    const QPixmap red = picture(Qt::red);
    usrItem* below = addIcon(3000.0f, 2000.0f, QStringLiteral("下"), red);
    usrItem* above = addIcon(3500.0f, 2200.0f, QStringLiteral("上"), red);
    const QPointF shared(3600.0, 2300.0);
    QCOMPARE(mLayer->iconAt(shared), above);
    QCOMPARE(IconLayer::topmostIconAt(mScene, shared), above);
    below->ZOrder();
    QCOMPARE(IconLayer::topmostIconAt(mScene, shared), below);
    below->setVisible(false);
    QCOMPARE(IconLayer::topmostIconAt(mScene, shared), above);
    QCOMPARE(IconLayer::topmostIconAt(mScene, QPointF(2000.0, 2000.0)), nullptr);

    QList<usrItem*> pressed;
    connect(mLayer, &IconLayer::MouseDown, this, [&](usrItem* icon) { pressed << icon; });
    SceneMouse(mScene).click(shared);
    QCOMPARE(pressed, QList<usrItem*>{above});
}

void tst_IconLayer::iconsOfNegativeZLieBehindZeroZ()
{
    usrItem* behind = addIcon(3000.0f, 2000.0f, QStringLiteral("后"), picture(Qt::red));
    behind->setZValue(-1.0);
    auto* cover = mScene->addRect(0, 0, 3000, 3000, Qt::NoPen, Qt::gray);
    cover->setPos(2500, 1500);
    const QPointF at(3100.0, 2100.0);
    QCOMPARE(mScene->items(at).first(), cover);
    QCOMPARE(IconLayer::topmostIconAt(mScene, at), nullptr);
    QCOMPARE(mLayer->iconAt(at), behind);
    behind->ZOrder();
    QCOMPARE(IconLayer::topmostIconAt(mScene, at), behind);
}

void tst_IconLayer::mapIconsFollowTheZoomAtTheirOwnSize()
{
    usrItem* onMap = addIcon(3000.0f, 2000.0f, QStringLiteral("图"), picture(Qt::red));
    usrItem* still = addIcon(0.0f, 600.0f, QStringLiteral("箱"), picture(Qt::blue));
    still->setOnMap(false);
    QCOMPARE(still->Left(), 0.0f);
    const QSizeF box = usrItem::designSize();
    // Twice as large, the map's point (1000, 500) at the scene's origin.
    mLayer->setMapTransform(2.0, QPointF(-2000.0, -1000.0));
    QCOMPARE(onMap->pos(), QPointF(4000.0, 3000.0));
    QCOMPARE(onMap->Left(), 3000.0f); // the stored place does not change
    QCOMPARE(still->pos(), QPointF(0.0, 600.0));
    // Hit at its own size where it shows, not where its Left/Top would be on the scene.
    QCOMPARE(mLayer->iconAt(QPointF(4000.0 + box.width() - 1, 3000.0 + box.height() - 1)), onMap);
    QCOMPARE(mLayer->iconAt(QPointF(4000.0 + box.width() + 1, 3000.0)), nullptr);
    QCOMPARE(mLayer->iconAt(QPointF(3010.0, 2010.0)), nullptr);
    QCOMPARE(mLayer->iconAt(QPointF(10.0, 610.0)), still);
    // Painted there too: the layer's rendering is the same icons painted where they show.
    const QImage painted = render();
    QCOMPARE(painted.pixelColor(pictureMiddle(QPointF(4000, 3000))), QColor(Qt::red));
    QCOMPARE(painted.pixelColor(pictureMiddle(QPointF(3000, 2000))), QColor(Qt::white));
    QCOMPARE(painted.pixelColor(pictureMiddle(QPointF(0, 600))), QColor(Qt::blue));
    // Going onto the map keeps the icon where it shows.
    still->setOnMap(true);
    QCOMPARE(still->pos(), QPointF(0.0, 600.0));
    QCOMPARE(still->Left(), 1000.0f);
    QCOMPARE(still->Top(), 800.0f);
}

void tst_IconLayer::dragOnAZoomedMapMovesInMapTwips()
{
    usrItem* icon = addIcon(3000.0f, 2000.0f, QStringLiteral("图"), picture(Qt::red));
    mLayer->setMapTransform(4.0, QPointF(-6000.0, -4000.0));
    const QPointF at = icon->pos() + QPointF(100.0, 100.0);
    SceneMouse mouse(mScene);
    mouse.press(at);
    // 100 pixels on the screen are 1,500 twips of the scene, 375 of the map at four times.
    mouse.move(at + QPointF(1500.0, 0.0));
    mouse.release(at + QPointF(1500.0, 0.0));
    QCOMPARE(icon->Left(), 3375.0f);
    QCOMPARE(icon->Top(), 2000.0f);
    QCOMPARE(icon->pos(), QPointF(3375.0 * 4 - 6000.0, 4000.0));
}

void tst_IconLayer::hiddenArrayShowsOnlyWhileFlashing()
{
    usrItem* hotel = addIcon(3000.0f, 2000.0f, QStringLiteral("酒店宾馆2"), picture(Qt::red));
    hotel->setExtender(QStringLiteral("usrHotel"), 1);
    usrItem* toolbox = addIcon(0.0f, 600.0f, QStringLiteral("酒店宾馆"), picture(Qt::red));
    toolbox->setExtender(QStringLiteral("usrHotel"), 2);
    toolbox->setOnMap(false);
    usrItem* bank = addIcon(6000.0f, 2000.0f, QStringLiteral("银行网点2"), picture(Qt::blue));
    bank->setExtender(QStringLiteral("usrBank"), 1);
    const QPoint hotelPixel = pictureMiddle(QPointF(3000, 2000));
    mLayer->setArrayShown(QStringLiteral("usrHotel"), false);
    QVERIFY(!mLayer->arrayShown(QStringLiteral("usrHotel")));
    QImage painted = render();
    QCOMPARE(painted.pixelColor(hotelPixel), QColor(Qt::white));
    QCOMPARE(painted.pixelColor(pictureMiddle(QPointF(6000, 2000))), QColor(Qt::blue));
    QCOMPARE(painted.pixelColor(pictureMiddle(QPointF(0, 600))), QColor(Qt::red)); // the toolbox stays
    QCOMPARE(mLayer->iconAt(QPointF(3010.0, 2010.0)), nullptr);
    hotel->View(true);
    QCOMPARE(render().pixelColor(hotelPixel), QColor(Qt::red));
    hotel->View(false);
    QCOMPARE(render().pixelColor(hotelPixel), QColor(Qt::white));
    mLayer->setArrayShown(QStringLiteral("usrHotel"), true);
    QCOMPARE(render().pixelColor(hotelPixel), QColor(Qt::red));
    QCOMPARE(mLayer->iconAt(QPointF(3010.0, 2010.0)), hotel);
}

void tst_IconLayer::crowdedCaptionsGiveWay()
{
    // Two icons whose captions overlap once the map is shown at a quarter of its size.
    addIcon(3000.0f, 2000.0f, QStringLiteral("后面的很长的名称"), picture(Qt::red));
    addIcon(4300.0f, 2000.0f, QStringLiteral("前面的很长的名称"), picture(Qt::blue));
    mLayer->setMapTransform(0.25, QPointF(1000.0, 1000.0));
    const QImage all = render();
    mLayer->setCrowdedCaptionsShown(false);
    const QImage thinned = render();
    QVERIFY(all != thinned);
    // Far enough apart when shown at full size: nothing gives way.
    mLayer->setMapTransform(1.0, QPointF(0.0, 0.0));
    const QImage apart = render();
    mLayer->setCrowdedCaptionsShown(true);
    QCOMPARE(apart, render());
}

void tst_IconLayer::hitWherePaintingFills_data()
{
    QTest::addColumn<float>("left");
    QTest::addColumn<float>("top");
    QTest::newRow("whole pixels") << 1500.0f << 1500.0f;
    QTest::newRow("Left 9036 paints column 602") << 9036.0f << 3006.0f;
    QTest::newRow("half a pixel rounds up") << 9037.5f << 3007.5f;
    QTest::newRow("most of a pixel") << 9044.0f << 3014.0f;
    QTest::newRow("a little of a pixel") << 9031.0f << 3001.0f;
}

void tst_IconLayer::hitWherePaintingFills()
{
    QFETCH(float, left);
    QFETCH(float, top);
    QGraphicsView view;
    setUpTwipsView(view, *mScene);
    mScene->setBackgroundBrush(Qt::magenta);
    // An icon behind, under the front one's top left edges.
    usrItem* behind = addIcon(left - 600.0f, top - 300.0f, QStringLiteral("后"), picture(Qt::blue));
    usrItem* front = addIcon(left, top, QStringLiteral("前"), picture(Qt::red));

    // The pixels painting an icon fills, each painted alone.
    const auto paintedBy = [&](usrItem* icon) {
        usrItem* other = icon == front ? behind : front;
        other->setVisible(false);
        const QImage image = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
        other->setVisible(true);
        QRect painted;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (image.pixel(x, y) != qRgb(255, 0, 255))
                    painted |= QRect(x, y, 1, 1);
            }
        }
        return painted;
    };
    const QRect frontPixels = paintedBy(front);
    const QRect behindPixels = paintedBy(behind);
    QCOMPARE(frontPixels.size(), QSize(73, 36));

    // A press on every pixel about the front icon reaches the icon that shows there.
    for (int y = frontPixels.top() - 3; y <= frontPixels.bottom() + 3; ++y) {
        for (int x = frontPixels.left() - 3; x <= frontPixels.right() + 3; ++x) {
            const QPoint pixel(x, y);
            const usrItem* shown = frontPixels.contains(pixel)    ? front
                                   : behindPixels.contains(pixel) ? behind
                                                                  : nullptr;
            const usrItem* hit = IconLayer::topmostIconAt(mScene, view.mapToScene(pixel));
            if (hit != shown)
                QFAIL(qPrintable(QStringLiteral("pixel %1,%2 shows %3 but hits %4")
                                     .arg(x).arg(y)
                                     .arg(shown ? shown->Text() : QStringLiteral("nothing"),
                                          hit ? hit->Text() : QStringLiteral("nothing"))));
        }
    }
}

void tst_IconLayer::doubleClickRightAfterANeighboursClick()
{
    // Two icons 5 pixels apart; the second click of a double-click lands on the neighbour.
    usrItem* first = addIcon(1500.0f, 1500.0f, QStringLiteral("甲"), picture(Qt::red));
    usrItem* second = addIcon(1500.0f + 1095.0f + 75.0f, 1500.0f, QStringLiteral("乙"), picture(Qt::red));
    QStringList events;
    const auto log = [&](const char* name) {
        return [&events, name](usrItem* icon) { events << QString::fromLatin1(name) + QLatin1Char(' ') + icon->Text(); };
    };
    connect(mLayer, &IconLayer::MouseDown, this, log("MouseDown"));
    connect(mLayer, &IconLayer::MouseUp, this, log("MouseUp"));
    connect(mLayer, &IconLayer::DblClick, this, log("DblClick"));
    SceneMouse mouse(mScene);
    const QPointF nearEdge(first->Left() + 1080.0, 1700.0);
    const QPointF overGap(second->Left() + 15.0, 1700.0);
    mouse.click(nearEdge);
    mouse.doubleClick(overGap);
    mouse.release(overGap);
    QCOMPARE(events, (QStringList{"MouseDown 甲", "MouseUp 甲", "DblClick 乙", "MouseUp 乙"}));
}

QTEST_MAIN(tst_IconLayer)
#include "tst_iconlayer.moc"
