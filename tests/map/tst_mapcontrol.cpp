// The map view's parts on a board: the picture another desk sets is shown within a look (and
// the built-in one again when it is taken back), the menu's change asks the scale and confirms
// that icons keep their places, the legend counts and hides, icons, Label1 and the scale bar
// follow the zoom, and the view is remembered.
#include "board/board.h"
#include "board/currentdbmapstore.h"
#include "board/iconarray.h"
#include "icon/iconlayer.h"
#include "icon/usritem.h"
#include "map/boardview.h"
#include "map/mapcache.h"
#include "map/mapcontrol.h"
#include "map/maplegend.h"
#include "map/mapnavigator.h"
#include "map/mappicture.h"
#include "map/mapscrollbars.h"
#include "map/picturetiles.h"
#include "map/scalebar.h"
#include "base/modini.h"
#include "seamdoubles.h"
#include "store/connection.h"
#include "store/currentdb.h"
#include "store/mappicturestore.h"
#include "tempdatabase.h"

#include <QAction>
#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPainter>
#include <QSignalSpy>
#include <QTimer>
#include <QCheckBox>
#include <QMenu>
#include <QScrollBar>
#include <QFile>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QImage>
#include <QTest>
#include <memory>

class tst_MapControl : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void followsThePictureAnotherDeskSets();
    void changingThePictureAsksAndConfirms();
    void legendCountsAndHides();
    void iconsAndLabel1FollowTheZoom();
    void scrollBarsPanTheMapOnly();
    void viewIsRemembered();
    void legendShowsOnceAskedForAndAtNextStart();
    void newPictureIsTiledWhileTheMapStaysInUse();
    void tilesThatCannotBeMadeLeaveTheBuiltInPicture();
    void closingWhileTilesAreMadeLeavesNothingBehind();
    void spoiltTilesAreMadeAgain();
    void northArrowTurnsWithThePicturesGeoreference();

private:
    void makeBoard();
    QString writePng(const QString& name, int width, int height);
    // A picture red on its left half and blue on its right, stored by another desk.
    QString storeHalves(int width, int height);
    // The colour picMap shows at a point of the map (map twips), painted as the window would.
    QColor shownAt(const QPointF& mapPoint);

    std::unique_ptr<TempDatabase> mFolder;
    std::unique_ptr<InstalledDoubles> mDoubles;
    std::unique_ptr<QGraphicsScene> mScene;
    std::unique_ptr<BoardView> mView;
    std::unique_ptr<Board> mBoard;
    std::unique_ptr<MapControl> mControl;
    MapPicture* mPicMap = nullptr;
    QGraphicsRectItem* mLabel1 = nullptr;
};

void tst_MapControl::init()
{
    mFolder = std::make_unique<TempDatabase>(TempDatabase::Start::WithDatabase);
    // The tiles go to a cache folder of the test's own.
    qputenv("XDG_CACHE_HOME", QFile::encodeName(mFolder->filePath("cache")));
    mDoubles = std::make_unique<InstalledDoubles>();
    makeBoard();
}

void tst_MapControl::makeBoard()
{
    mControl.reset();
    mBoard.reset();
    mView.reset();
    mScene = std::make_unique<QGraphicsScene>();
    mView = std::make_unique<BoardView>(mScene.get());
    mView->setTransform(QTransform::fromScale(1.0 / 15, 1.0 / 15));
    mView->resize(1200, 900);
    mPicMap = new MapPicture();
    mPicMap->setPos(1095, 100);
    mPicMap->setWidth(16000);
    mPicMap->setHeight(12000);
    mScene->addItem(mPicMap);
    mLabel1 = new QGraphicsRectItem(0, 0, 1335, 615, mPicMap);
    mLabel1->setPos(4320, 0);
    mBoard = std::make_unique<Board>(mScene.get(), std::make_unique<CurrentDbMapStore>(gCurrentDb));
    mControl = std::make_unique<MapControl>(mView.get(), mPicMap, mLabel1, mBoard.get(), gCurrentDb, 15.0);
    mControl->boxChanged();
}

void tst_MapControl::cleanup()
{
    mControl.reset();
    mBoard.reset();
    mView.reset();
    mScene.reset();
    mDoubles.reset();
    mFolder.reset();
}

QString tst_MapControl::writePng(const QString& name, int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(20, 140, 60));
    const QString path = mFolder->filePath(name);
    image.save(path);
    return path;
}

void tst_MapControl::followsThePictureAnotherDeskSets()
{
    mControl->start();
    QCOMPARE(mControl->shownStamp(), QString());
    QCOMPARE(mPicMap->picture()->size(), QSize(940, 660));
    QVERIFY(mLabel1->isVisible());

    // Another desk, on a connection of its own.
    const QString other = OpenConnection(gConnectionString);
    MapPictureInfo info;
    info.fileName = "城区.png";
    info.format = "PNG";
    info.width = 300;
    info.height = 200;
    info.georeference.metresPerPixel = 2.0;
    QFile png(writePng("city.png", 300, 200));
    QVERIFY(png.open(QIODevice::ReadOnly));
    const QString stamp = MapPictureStore::write(other, info, &png);
    mControl->followPicture();
    QCOMPARE(mControl->shownStamp(), stamp);
    QCOMPARE(mPicMap->picture()->size(), QSize(300, 200));
    QCOMPARE(mPicMap->twipsPerPixel(), kMapTwipsPerPixel);
    QVERIFY(!mLabel1->isVisible()); // the patch covers the built-in picture only
    // At one screen pixel per picture pixel a bar of 200 m is 100 pixels long.
    QCOMPARE(mControl->scaleBar()->barMetres(), 200.0);
    QCOMPARE(mControl->scaleBar()->barPixels(), 100.0);

    MapPictureStore::remove(other);
    mControl->followPicture();
    QCOMPARE(mControl->shownStamp(), QString());
    QCOMPARE(mPicMap->picture()->size(), QSize(940, 660));
    QVERIFY(mLabel1->isVisible());
    CloseConnection(other);
}

void tst_MapControl::changingThePictureAsksAndConfirms()
{
    mControl->start();
    const QString path = writePng("office.png", 120, 90);
    // Cancelled at the confirmation: nothing stored.
    mDoubles->dialogs.inputAnswers = {path, "2.5"};
    mDoubles->dialogs.msgAnswers = {MsgAnswer::No};
    QVERIFY(!mControl->choosePicture());
    QVERIFY(!MapPictureStore::readInfo(gCurrentDb().connectionName()));
    QCOMPARE(mDoubles->dialogs.prompts.size(), 2);
    QVERIFY(mDoubles->dialogs.prompts.at(1).text.contains(QStringLiteral("比例尺")));
    QVERIFY(mDoubles->dialogs.messages.last().contains(QStringLiteral("图标保持原来存储的位置")));

    mDoubles->dialogs.inputAnswers = {path, "2.5"};
    QVERIFY(mControl->choosePicture());
    const std::optional<MapPictureInfo> stored = MapPictureStore::readInfo(gCurrentDb().connectionName());
    QVERIFY(stored);
    QCOMPARE(stored->fileName, QStringLiteral("office.png"));
    QCOMPARE(stored->georeference.metresPerPixel, 2.5);
    QCOMPARE(mControl->shownStamp(), stored->stamp);
    QCOMPARE(mPicMap->picture()->size(), QSize(120, 90));

    // Back to the built-in one, confirmed the same way.
    QVERIFY(mControl->useBuiltInPicture());
    QVERIFY(!MapPictureStore::readInfo(gCurrentDb().connectionName()));
    QCOMPARE(mPicMap->picture()->size(), QSize(940, 660));

    // A file that is no picture is named and nothing changes.
    const QString bad = mFolder->filePath("bad.png");
    QFile file(bad);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("text");
    file.close();
    mDoubles->dialogs.inputAnswers = {bad};
    QVERIFY(!mControl->choosePicture());
    QVERIFY(mDoubles->dialogs.messages.last().contains(QStringLiteral("bad.png")));
    QVERIFY(!MapPictureStore::readInfo(gCurrentDb().connectionName()));
}

void tst_MapControl::legendCountsAndHides()
{
    for (int i = 1; i <= 3; ++i)
        mBoard->PlaceIcon(0, i, QStringLiteral("酒店宾馆%1").arg(i + 1), 3000 + 1200 * i, 3000, 540, 1095);
    mBoard->PlaceIcon(5, 1, QStringLiteral("银行网点2"), 3000, 6000, 540, 1095);
    mControl->recount();
    QCOMPARE(mControl->legend()->count(0), 3);
    QCOMPARE(mControl->legend()->count(5), 1);
    QCOMPARE(mControl->legend()->count(1), 0);
    QVERIFY(mControl->legend()->tick(0)->text().startsWith(QStringLiteral("酒店宾馆")));
    mControl->legend()->tick(0)->setChecked(false);
    QVERIFY(!mBoard->layer()->arrayShown(QStringLiteral("usrHotel")));
    QVERIFY(mBoard->layer()->arrayShown(QStringLiteral("usrBank")));
    QCOMPARE(mBoard->layer()->iconAt(QPointF(4210, 3010)), nullptr);
    mControl->legend()->tick(0)->setChecked(true);
    QCOMPARE(mBoard->layer()->iconAt(QPointF(4210, 3010)), mBoard->array(0).Item(1));
}

void tst_MapControl::iconsAndLabel1FollowTheZoom()
{
    mControl->start();
    mBoard->PlaceIcon(0, 1, QStringLiteral("酒店宾馆2"), 3000, 3000, 540, 1095);
    usrItem* hotel = mBoard->array(0).Item(1);
    usrItem* toolbox = mBoard->array(0).Item(2);
    const QPointF toolboxAt = toolbox->pos();
    QCOMPARE(mLabel1->pos(), QPointF(4320, 0));
    // The built-in picture's own scale bar and arrow show: the zoom-following ones stand not beside.
    ScaleBar* bar = mControl->scaleBar();
    QVERIFY(bar->isHidden());
    mControl->navigator()->zoomAt(QPointF(3000, 3000), 2.0);
    QCOMPARE(mBoard->layer()->mapScale(), 2.0);
    QCOMPARE(hotel->pos(), QPointF(3000, 3000)); // the point under the pointer stays
    QCOMPARE(hotel->Left(), 3000.0f);
    QCOMPARE(toolbox->pos(), toolboxAt);
    QCOMPARE(mLabel1->scale(), 2.0);
    QCOMPARE(mLabel1->pos(), QPointF((1095 + 4320) * 2 - 3000 - 1095, 100 * 2 - 3000 - 100));
    // Its own have left the view: the zoom-following bar shows in the map's bottom left corner,
    // above the scroll bar.
    const QRect box = mView->mapFromScene(QRectF(mPicMap->pos(), QSizeF(16000, 12000))).boundingRect();
    QVERIFY(!bar->isHidden());
    QVERIFY(box.contains(bar->geometry()));
    const QScrollBar* below = mControl->scrollBars()->horizontal();
    QVERIFY(!below->isHidden());
    QCOMPARE(bar->pos(), QPoint(box.left() + 8, box.bottom() - below->height() - bar->height() - 8));
    QVERIFY(bar->barShown() && bar->arrowShown());
    // Zoomed in around the picture's top right, its own arrow shows whole again: the bar alone.
    mControl->navigator()->setView(2.0, QPointF(-15195, -100));
    QVERIFY(!bar->isHidden());
    QVERIFY(bar->barShown() && !bar->arrowShown());
}

void tst_MapControl::scrollBarsPanTheMapOnly()
{
    // Shown, as on the main window: the bars stand within the part of the map the window shows.
    mView->show();
    QVERIFY(QTest::qWaitForWindowExposed(mView.get()));
    mControl->boxChanged();
    mControl->start();
    mBoard->PlaceIcon(0, 1, QStringLiteral("酒店宾馆2"), 3000, 3000, 540, 1095);
    usrItem* hotel = mBoard->array(0).Item(1);
    usrItem* toolbox = mBoard->array(0).Item(2);
    const QPointF toolboxAt = toolbox->pos();
    const QPoint originAt = mView->mapFromScene(QPointF(0, 0));
    QScrollBar* h = mControl->scrollBars()->horizontal();
    QScrollBar* v = mControl->scrollBars()->vertical();
    // The view at start: the picture fits its box, no bars.
    QVERIFY(h->isHidden());
    QVERIFY(v->isHidden());

    mControl->navigator()->zoomAt(QPointF(1095, 100), 4.0);
    QVERIFY(!h->isHidden());
    QVERIFY(!v->isHidden());
    QCOMPARE(h->value(), 0);
    QCOMPARE(v->value(), 0);
    // The bars stand on the map's edges, never over the toolbox.
    const QRect box = mView->mapFromScene(mControl->navigator()->box()).boundingRect();
    QVERIFY(box.contains(h->geometry()));
    QVERIFY(box.contains(v->geometry()));

    // Moving a bar to its end brings the picture's far edge to the box's edge.
    h->setValue(h->maximum());
    v->triggerAction(QAbstractSlider::SliderPageStepAdd);
    const MapNavigator* nav = mControl->navigator();
    const QRectF extent = nav->pictureExtent();
    QVERIFY(std::abs(nav->sceneOf(extent.topRight()).x() - nav->box().right()) < 15.0);
    QVERIFY(std::abs(nav->sceneOf(extent.topLeft()).y() - (nav->box().top() - v->pageStep() * 15.0)) < 15.0);
    QCOMPARE(nav->scale(), 4.0);
    QCOMPARE(hotel->pos(), nav->sceneOf(QPointF(3000, 3000)));
    QCOMPARE(hotel->Left(), 3000.0f);
    // The board itself never moved: the toolbox where it was, the view's own bars at rest.
    QCOMPARE(toolbox->pos(), toolboxAt);
    QCOMPARE(mView->mapFromScene(QPointF(0, 0)), originAt);

    // Another pan (a drag) moves the bars with the map; the whole map hides them again.
    mControl->navigator()->panBy(QPointF(150, 0));
    QCOMPARE(h->value(), h->maximum() - 10);
    mControl->navigator()->showWholeMap();
    QVERIFY(h->isHidden());
    QVERIFY(v->isHidden());
}

void tst_MapControl::viewIsRemembered()
{
    mControl->start();
    mControl->navigator()->zoomAt(QPointF(5000, 4000), 1.5625);
    const double scale = mControl->navigator()->scale();
    const QPointF shift = mControl->navigator()->shift();
    makeBoard(); // the program closed and started again
    mControl->start();
    QCOMPARE(mControl->navigator()->scale(), scale);
    QCOMPARE(mControl->navigator()->shift(), shift);
    QVERIFY(!ReadSetting(QStringLiteral("MapView")).isEmpty());
}

void tst_MapControl::legendShowsOnceAskedForAndAtNextStart()
{
    QMenu menu;
    mControl->fillMenu(&menu);
    mView->show();
    mControl->boxChanged();
    QVERIFY(!mControl->legend()->isVisible()); // nothing over the map until asked for
    QAction* legend = menu.findChild<QAction*>(QStringLiteral("mnuLegend"));
    QVERIFY(legend);
    QVERIFY(!legend->isChecked());
    legend->trigger();
    QVERIFY(mControl->legend()->isVisible());
    makeBoard(); // the program closed and started again
    mView->show();
    mControl->boxChanged();
    QVERIFY(mControl->legend()->isVisible());
}

QString tst_MapControl::storeHalves(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(220, 30, 30));
    QPainter(&image).fillRect(width / 2, 0, width - width / 2, height, QColor(30, 30, 220));
    const QString path = mFolder->filePath("halves.png");
    image.save(path);
    MapPictureInfo info;
    info.fileName = "halves.png";
    info.format = "PNG";
    info.width = width;
    info.height = height;
    QFile png(path);
    if (!png.open(QIODevice::ReadOnly))
        return QString();
    const QString other = OpenConnection(gConnectionString);
    const QString stamp = MapPictureStore::write(other, info, &png);
    CloseConnection(other);
    return stamp;
}

QColor tst_MapControl::shownAt(const QPointF& mapPoint)
{
    const QPointF scene = mControl->navigator()->sceneOf(mapPoint);
    QImage image(3, 3, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    mScene->render(&painter, QRectF(0, 0, 3, 3), QRectF(scene - QPointF(22.5, 22.5), QSizeF(45, 45)));
    painter.end();
    return image.pixelColor(1, 1);
}

void tst_MapControl::newPictureIsTiledWhileTheMapStaysInUse()
{
    // A pyramid of a picture this desk showed long ago goes a little after the map starts (not
    // before the window's first paint).
    QVERIFY(QDir().mkpath(PictureCacheFolder()));
    QFile old(PyramidPath("long-ago"));
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("tiles");
    old.close();
    QVERIFY(old.open(QIODevice::ReadWrite));
    QVERIFY(old.setFileTime(QDateTime::currentDateTime().addDays(-90), QFileDevice::FileModificationTime));
    old.close();
    mControl->start();
    QVERIFY(old.exists());
    QTRY_VERIFY_WITH_TIMEOUT(!old.exists(), 10000);
    const QString stamp = storeHalves(4000, 3000);
    const QString pyramid = PyramidPath(stamp);
    mControl->followPicture();
    // Shown at once at its size, its tiles still to come: a plain ground meanwhile.
    QCOMPARE(mControl->shownStamp(), stamp);
    QVERIFY(mControl->tilesPending());
    QCOMPARE(mPicMap->picture()->size(), QSize(4000, 3000));
    QVERIFY(!mLabel1->isVisible());
    QCOMPARE(shownAt(QPointF(1095 + 100 * 15, 100 + 100 * 15)), QColor(236, 236, 236));
    // The user's thread runs on while they are made: the map zooms, a timer keeps ticking,
    // and the pyramid's file is never there until it is whole.
    mControl->navigator()->zoomOut();
    QVERIFY(mControl->navigator()->scale() < 1.0);
    int ticks = 0;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(5);
    QSignalSpy shown(mControl.get(), &MapControl::tilesShown);
    QElapsedTimer clock;
    clock.start();
    while (shown.isEmpty() && clock.elapsed() < 60000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (QFileInfo::exists(pyramid) && shown.isEmpty()) {
            // Whole from the moment it has its name: every level there.
            TiledPicture whole(pyramid);
            QVERIFY(whole.levels() > 1);
        }
    }
    QCOMPARE(shown.size(), 1);
    QVERIFY(ticks >= 3);
    QVERIFY(!mControl->tilesPending());
    QCOMPARE(mControl->pyramidPath(), pyramid);
    QVERIFY(dynamic_cast<TiledPicture*>(mPicMap->picture()));
    mControl->navigator()->showWholeMap();
    QCOMPARE(shownAt(QPointF(1095 + 500 * 15, 100 + 1500 * 15)), QColor(220, 30, 30));
    QCOMPARE(shownAt(QPointF(1095 + 3500 * 15, 100 + 1500 * 15)), QColor(30, 30, 220));
    // Only the pyramid is left in the cache: no copy of the picture, no half-made folder.
    QCOMPARE(QDir(PictureCacheFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{stamp + ".tif"});

    // The next start finds them made: shown at once.
    makeBoard();
    mControl->start();
    QVERIFY(!mControl->tilesPending());
    QVERIFY(dynamic_cast<TiledPicture*>(mPicMap->picture()));

    // A start prepared before the map loads has the tiles of the view left (the whole map) read
    // meanwhile: its first paint reads none, and shows the same picture.
    makeBoard();
    mControl->prepare();
    mBoard->LoadMap();
    mControl->start();
    auto* prepared = dynamic_cast<TiledPicture*>(mPicMap->picture());
    QVERIFY(prepared);
    QCOMPARE(mControl->shownStamp(), stamp);
    const qint64 read = prepared->tilesRead();
    QVERIFY(read > 0);
    QCOMPARE(shownAt(QPointF(1095 + 500 * 15, 100 + 1500 * 15)), QColor(220, 30, 30));
    QCOMPARE(shownAt(QPointF(1095 + 3500 * 15, 100 + 2900 * 15)), QColor(30, 30, 220));
    QCOMPARE(prepared->tilesRead(), read);
}

void tst_MapControl::tilesThatCannotBeMadeLeaveTheBuiltInPicture()
{
    mControl->start();
    // Stored as a PNG, its bytes no picture at all: the making fails on its thread.
    MapPictureInfo info;
    info.fileName = "broken.png";
    info.format = "PNG";
    info.width = 300;
    info.height = 200;
    QByteArray bytes("not a picture");
    QBuffer buffer(&bytes);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    const QString stamp = MapPictureStore::write(gCurrentDb().connectionName(), info, &buffer);
    mControl->followPicture();
    QVERIFY(mControl->tilesPending());
    QTRY_VERIFY_WITH_TIMEOUT(!mControl->tilesPending(), 20000);
    QVERIFY(mDoubles->dialogs.messages.last().contains(QStringLiteral("暂时显示程序自带的地图")));
    QCOMPARE(mPicMap->picture()->size(), QSize(940, 660));
    QVERIFY(mLabel1->isVisible());
    QVERIFY(!QFileInfo::exists(PyramidPath(stamp)));
    // The same picture is not tried (and said) again at every look.
    const qsizetype said = mDoubles->dialogs.messages.size();
    mControl->followPicture();
    QVERIFY(!mControl->tilesPending());
    QCOMPARE(mDoubles->dialogs.messages.size(), said);
}

void tst_MapControl::closingWhileTilesAreMadeLeavesNothingBehind()
{
    mControl->start();
    const QString stamp = storeHalves(6000, 4500);
    mControl->followPicture();
    QVERIFY(mControl->tilesPending());
    QElapsedTimer clock;
    clock.start();
    mControl.reset(); // the program closes: the making stops
    QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(QDir(PictureCacheFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList());
}

void tst_MapControl::spoiltTilesAreMadeAgain()
{
    mControl->start();
    const QString stamp = storeHalves(600, 400);
    // A pyramid under the picture's name that GDAL cannot read (a disk that filled up, say).
    QVERIFY(QDir().mkpath(PictureCacheFolder()));
    QFile spoilt(PyramidPath(stamp));
    QVERIFY(spoilt.open(QIODevice::WriteOnly));
    spoilt.write("half a file");
    spoilt.close();
    mControl->followPicture();
    QVERIFY(mControl->tilesPending());
    QTRY_VERIFY_WITH_TIMEOUT(!mControl->tilesPending(), 20000);
    QVERIFY(dynamic_cast<TiledPicture*>(mPicMap->picture()));
    QCOMPARE(mPicMap->picture()->size(), QSize(600, 400));
    QVERIFY(mDoubles->dialogs.messages.isEmpty());
}

void tst_MapControl::northArrowTurnsWithThePicturesGeoreference()
{
    mControl->start();
    // A picture whose world file turns it a quarter: its columns run north, its rows east.
    const QString path = writePng("turned.png", 120, 80);
    QFile world(mFolder->filePath("turned.pgw"));
    QVERIFY(world.open(QIODevice::WriteOnly));
    world.write("0\n2\n2\n0\n500000\n3400000\n");
    world.close();
    mDoubles->dialogs.inputAnswers = {path};
    QVERIFY(mControl->choosePicture());
    QCOMPARE(mControl->scaleBar()->northDegrees(), 90.0);
    QCOMPARE(mControl->scaleBar()->barMetres(), 200.0); // 2 m a pixel all the same
    // Drawn so: the arrow's point at the right of its middle, none of it above.
    ScaleBar* bar = mControl->scaleBar();
    const QImage drawn = bar->grab().toImage();
    const QPoint middle(bar->width() - 18, 18);
    QVERIFY(qGray(drawn.pixel(middle + QPoint(9, 0))) < 80);
    QVERIFY(qGray(drawn.pixel(middle + QPoint(0, -9))) > 150);

    // The built-in picture: north up again.
    QVERIFY(mControl->useBuiltInPicture());
    QCOMPARE(mControl->scaleBar()->northDegrees(), 0.0);
    // Drawn once the picture's own arrow has left the view (zoomed in around the map's middle).
    mControl->navigator()->zoomAt(QPointF(9095, 6100), 6.0);
    QVERIFY(bar->arrowShown());
    const QImage up = bar->grab().toImage();
    QVERIFY(qGray(up.pixel(middle + QPoint(0, -9))) < 80);
    QVERIFY(qGray(up.pixel(middle + QPoint(9, 0))) > 150);
}

QTEST_MAIN(tst_MapControl)
#include "tst_mapcontrol.moc"
