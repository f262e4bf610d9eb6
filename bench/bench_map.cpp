// Benchmarks of the map view, each beside a floor measured in the same run: one frame of a zoom
// or pan step at 327,660 stored icons, at the whole-map view and closer, beside the same tiles
// and icons painted from a flat array with culling; opening a 20,000 x 15,000 pixel picture the
// first time (stored, then tiled); the start with it (tiles ready) beside the start with the
// built-in picture; and the memory of the big picture shown (its tiles) beside the picture whole.
#include "benchsql.h"
#include "figures.h"
#include "floormap.h"
#include "quietdialogs.h"

#include "app/startup.h"
#include "base/artwork.h"
#include "base/modini.h"
#include "base/seams.h"
#include "board/board.h"
#include "board/currentdbmapstore.h"
#include "icon/iconlayer.h"
#include "map/boardview.h"
#include "map/mapcache.h"
#include "map/mapcontrol.h"
#include "map/mapnavigator.h"
#include "map/mappicture.h"
#include "map/picturefile.h"
#include "map/picturetiles.h"
#include "map/pyramidmaker.h"
#include "store/catalogue.h"
#include "store/currentdb.h"
#include "store/mappicturestore.h"
#include "store/schema.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QFile>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <gdal.h>
#include <malloc.h>
#include <sqlite3.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

// A maximised window's client area: 1280 x 960 pixels at 15 twips a pixel.
constexpr int kViewWidthPx = 1280;
constexpr int kViewHeightPx = 960;
constexpr double kTwipsPerPixel = 15.0;
constexpr int kAllIcons = 327660;
constexpr int kBigWidth = 20000;
constexpr int kBigHeight = 15000;

QTemporaryDir& work()
{
    static QTemporaryDir dir;
    return dir;
}

// 327,660 icons (ten full categories) spread over the big picture's 300,000 x 225,000 twips.
QString makeIconDatabase(const QString& path, int stored)
{
    CreateEmptyDatabase(path);
    sqlite3* h = nullptr;
    sqlite3_open(path.toUtf8().constData(), &h);
    sqliteExec(h, "BEGIN");
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(h, "INSERT INTO tblMap (CtlName, ItemName, \"Top\", \"Left\", \"Height\", \"Width\") "
                          "VALUES (?, ?, ?, ?, 540, 1095)", -1, &st, nullptr);
    int n = 0;
    for (int k = 0; k < kCategoryCount && n < stored; ++k) {
        const Category& c = Catalogue()[size_t(k)];
        for (int i = 1; i <= 32766 && n < stored; ++i, ++n) {
            const QByteArray key = (c.arrayName + QString::number(i)).toUtf8();
            const QByteArray caption = (c.displayName + QString::number(i + 1)).toUtf8();
            sqlite3_bind_text(st, 1, key.constData(), key.size(), SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 2, caption.constData(), caption.size(), SQLITE_TRANSIENT);
            sqlite3_bind_double(st, 3, 100.0 + double((qint64(n) * 7919) % 224000));
            sqlite3_bind_double(st, 4, 1095.0 + double((qint64(n) * 104729) % 298000));
            sqlite3_step(st);
            sqlite3_reset(st);
        }
    }
    sqlite3_finalize(st);
    sqliteExec(h, "COMMIT");
    sqlite3_close(h);
    return path;
}

// A 20,000 x 15,000 scan, written strip by strip (never whole in memory): a town's blocks.
QString bigPicture()
{
    static const QString path = [] {
        const QString file = work().filePath(QStringLiteral("scan.tif"));
        GDALAllRegister();
        char* options[] = {const_cast<char*>("COMPRESS=DEFLATE"), const_cast<char*>("ZLEVEL=1"), nullptr};
        GDALDatasetH ds = GDALCreate(GDALGetDriverByName("GTiff"), QFile::encodeName(file).constData(), kBigWidth,
                                     kBigHeight, 3, GDT_Byte, options);
        constexpr int kStrip = 500;
        std::vector<unsigned char> strip(size_t(kBigWidth) * kStrip * 3);
        for (int y0 = 0; y0 < kBigHeight; y0 += kStrip) {
            for (int y = 0; y < kStrip; ++y) {
                for (int x = 0; x < kBigWidth; ++x) {
                    const bool street = (x % 400) < 24 || ((y0 + y) % 300) < 20;
                    unsigned char* p = &strip[(size_t(y) * kBigWidth + size_t(x)) * 3];
                    p[0] = street ? 250 : 200 + (x / 400 % 5) * 8;
                    p[1] = street ? 200 : 190 + ((y0 + y) / 300 % 4) * 10;
                    p[2] = street ? 120 : 170;
                }
            }
            if (GDALDatasetRasterIO(ds, GF_Write, 0, y0, kBigWidth, kStrip, strip.data(), kBigWidth, kStrip, GDT_Byte,
                                    3, nullptr, 3, kBigWidth * 3, 1)
                != CE_None)
                qFatal("the scan could not be written");
        }
        GDALClose(ds);
        return file;
    }();
    return path;
}

void useDatabase(const QString& folder)
{
    resetCurrentDbForTesting();
    setAppFolderForTesting(folder);
}

// The main window's board as frmMain builds it, without the window: the scene, its view, picMap
// with Label1, the board and the map's parts; then the map loaded and the picture shown.
struct MapBoard {
    QGraphicsScene scene;
    BoardView view{&scene};
    MapPicture* picMap = new MapPicture();
    std::unique_ptr<Board> board;
    std::unique_ptr<MapControl> control;
    MapBoard()
    {
        scene.setItemIndexMethod(QGraphicsScene::NoIndex);
        view.setTransform(QTransform::fromScale(1.0 / kTwipsPerPixel, 1.0 / kTwipsPerPixel));
        view.resize(kViewWidthPx, kViewHeightPx);
        picMap->setPos(1095, 100);
        picMap->setWidth(float(kViewWidthPx * kTwipsPerPixel - 1300));
        picMap->setHeight(float(kViewHeightPx * kTwipsPerPixel - 600));
        scene.addItem(picMap);
        auto* label1 = new QGraphicsRectItem(0, 0, 1335, 615, picMap);
        label1->setPos(4320, 0);
        board = std::make_unique<Board>(&scene, std::make_unique<CurrentDbMapStore>(gCurrentDb));
        control = std::make_unique<MapControl>(&view, picMap, label1, board.get(), gCurrentDb, kTwipsPerPixel);
        control->boxChanged();
        // As the main window starts: the picture's tiles opened while the map loads.
        control->prepare();
        board->LoadMap();
        control->start();
    }
    // One frame of the view: the scene as the window shows it, into image.
    void render(QImage& image)
    {
        QPainter painter(&image);
        scene.render(&painter, QRectF(image.rect()),
                     QRectF(0, 0, kViewWidthPx * kTwipsPerPixel, kViewHeightPx * kTwipsPerPixel));
    }
};

struct Fixture {
    QString folder;
    std::unique_ptr<MapBoard> board;
    std::vector<floormap::Icon> icons;
    double openStoreMs = 0;
    double openTilesMs = 0;
};

// The database with every icon and the big picture, opened once; the picture's first opening
// (stored, then tiled) timed on the way.
Fixture& fixture()
{
    static Fixture f = [] {
        Fixture made;
        made.folder = work().filePath(QStringLiteral("all"));
        QDir().mkpath(made.folder);
        makeIconDatabase(made.folder + QStringLiteral("/Data.mdb"), kAllIcons);
        useDatabase(made.folder);
        MapPictureInfo info = ReadPictureFile(bigPicture());
        SetPictureScale(&info, 0.5);
        QFile file(bigPicture());
        file.open(QIODevice::ReadOnly);
        QElapsedTimer timer;
        timer.start();
        MapPictureStore::write(gCurrentDb().connectionName(), info, &file);
        made.openStoreMs = double(timer.nsecsElapsed()) / 1e6;
        timer.restart();
        PicturePyramid(gCurrentDb().connectionName(), *MapPictureStore::readInfo(gCurrentDb().connectionName()));
        made.openTilesMs = double(timer.nsecsElapsed()) / 1e6;
        made.board = std::make_unique<MapBoard>();
        made.icons = floormap::readIcons(made.folder + QStringLiteral("/Data.mdb"));
        return made;
    }();
    return f;
}

std::array<QPixmap, 10> categoryPictures()
{
    std::array<QPixmap, 10> pictures;
    for (const Category& c : Catalogue())
        pictures[size_t(c.position)] = CategoryIcon(c.arrayName);
    return pictures;
}

// The floor's frame: the same tiles from the same pyramid, and the icons from a flat array with
// culling, under the same zoom and pan.
void floorFrame(QImage& image, MapBoard& b, const std::vector<floormap::Icon>& icons, double* tilesMs)
{
    QElapsedTimer timer;
    timer.start();
    static const std::array<QPixmap, 10> pictures = categoryPictures();
    const MapNavigator* nav = b.control->navigator();
    QPainter painter(&image);
    painter.fillRect(image.rect(), Qt::lightGray);
    const QRectF box = nav->box();
    const QRect boxPx(int(box.left() / kTwipsPerPixel), int(box.top() / kTwipsPerPixel),
                      int(box.width() / kTwipsPerPixel), int(box.height() / kTwipsPerPixel));
    painter.save();
    painter.setClipRect(boxPx);
    const double twips = b.picMap->twipsPerPixel() * nav->scale();
    const QPointF corner = nav->sceneOf(b.picMap->pos());
    painter.scale(1.0 / kTwipsPerPixel, 1.0 / kTwipsPerPixel);
    painter.translate(corner);
    painter.scale(twips, twips);
    const QRectF area((box.topLeft() - corner) / twips, box.size() / twips);
    b.picMap->picture()->paint(&painter, area, twips / kTwipsPerPixel);
    painter.restore();
    *tilesMs = double(timer.nsecsElapsed()) / 1e6;
    floormap::paint(painter, icons, 1.0 / kTwipsPerPixel, image.rect(), pictures, nav->scale(), nav->shift());
}

// A view: 0 the whole map, 1 one picture pixel per screen pixel, 2 four times closer.
void showView(MapNavigator* nav, int view)
{
    if (view == 0) {
        nav->showWholeMap();
        return;
    }
    nav->showDefault();
    if (view == 2)
        nav->zoomAt(nav->box().center(), 4.0);
    // Into the middle of the picture, where the icons are as dense as anywhere.
    nav->panBy(nav->sceneOf(QPointF()) - nav->sceneOf(QPointF(150000.0 - 9000.0 / nav->scale(), 112500.0 - 7000.0 / nav->scale())));
}

void BM_Frame(benchmark::State& state)
{
    Fixture& f = fixture();
    MapBoard& b = *f.board;
    MapNavigator* nav = b.control->navigator();
    const bool zoom = state.range(1) != 0;
    QImage image(kViewWidthPx, kViewHeightPx, QImage::Format_ARGB32_Premultiplied);
    QImage floor = image;
    std::vector<double> boardMs, floorMs, tilesMs;
    // Each step from the view itself, so that every frame shows the same amount of map.
    const auto takeStep = [&](int step) {
        showView(nav, int(state.range(0)));
        b.render(image); // warm: the tiles of this view are read once
        if (zoom)
            nav->zoomAt(nav->box().center(), step % 2 ? 1.0 / MapNavigator::kStep : MapNavigator::kStep);
        else
            nav->panBy(QPointF(step % 2 ? -900.0 : 900.0, 600.0));
    };
    int step = 0;
    for (auto _ : state) {
        takeStep(step++);
        QElapsedTimer timer;
        timer.start();
        b.render(image);
        boardMs.push_back(double(timer.nsecsElapsed()) / 1e6);
        timer.restart();
        double tiles = 0;
        floorFrame(floor, b, f.icons, &tiles);
        tilesMs.push_back(tiles);
        floorMs.push_back(double(timer.nsecsElapsed()) / 1e6);
        state.SetIterationTime(boardMs.back() / 1e3);
    }
    // More frames of the same steps, untimed, for a profiler to see (BENCH_MAP_PROFILE_FRAMES).
    for (int i = 0, n = qEnvironmentVariableIntValue("BENCH_MAP_PROFILE_FRAMES"); i < n; ++i) {
        takeStep(i);
        b.render(image);
    }
    state.counters["frame_ms"] = FigureReporter::median(boardMs);
    state.counters["floor_ms"] = FigureReporter::median(floorMs);
    state.counters["ratio"] = FigureReporter::median(boardMs) / FigureReporter::median(floorMs);
    state.counters["floor_tiles_ms"] = FigureReporter::median(tilesMs);
    state.counters["icons_painted"] = double(b.board->layer()->lastPaint().painted);
    state.counters["scale"] = nav->scale();
}
BENCHMARK(BM_Frame)
    ->ArgNames({"view", "zoom"})
    ->Args({0, 0})->Args({0, 1})->Args({1, 0})->Args({1, 1})->Args({2, 0})->Args({2, 1})
    ->Iterations(9)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The picture's first opening: storing the file in the database, then making its tiles.
void BM_OpenBigPictureFirstTime(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state)
        state.SetIterationTime((f.openStoreMs + f.openTilesMs) / 1e3);
    state.counters["store_ms"] = f.openStoreMs;
    state.counters["tiles_ms"] = f.openTilesMs;
    state.counters["file_MB"] = double(QFileInfo(bigPicture()).size()) / 1e6;
}
BENCHMARK(BM_OpenBigPictureFirstTime)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The same tiles made as the map makes them now, off the user's thread: that thread copies the
// stored file out and runs on (its longest wait between two 5 ms ticks meanwhile is what a user
// would feel), the coarse image and then the tiles come later. Beside the tiles made on the
// user's thread, as the first opening above makes them, in the same run.
void BM_BigPictureTiledOffThread(benchmark::State& state)
{
    Fixture& f = fixture();
    const MapPictureInfo info = *MapPictureStore::readInfo(gCurrentDb().connectionName());
    const QString target = work().filePath(QStringLiteral("offthread.tif"));
    for (auto _ : state) {
        QFile::remove(target);
        QElapsedTimer clock;
        clock.start();
        const QString copy = CopyStoredPicture(gCurrentDb().connectionName(), info);
        const double copyMs = double(clock.nsecsElapsed()) / 1e6;
        double coarseMs = 0;
        double doneMs = 0;
        double stallMs = 0;
        double lastTick = copyMs;
        PyramidMaker maker;
        QEventLoop loop;
        QTimer ticker;
        ticker.setInterval(5);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            const double now = double(clock.nsecsElapsed()) / 1e6;
            stallMs = std::max(stallMs, now - lastTick);
            lastTick = now;
        });
        QObject::connect(&maker, &PyramidMaker::previewReady, [&] { coarseMs = double(clock.nsecsElapsed()) / 1e6; });
        QObject::connect(&maker, &PyramidMaker::pyramidReady, [&] {
            doneMs = double(clock.nsecsElapsed()) / 1e6;
            loop.quit();
        });
        QObject::connect(&maker, &PyramidMaker::failed, [&] { loop.quit(); });
        ticker.start();
        maker.make(info.stamp, copy, target);
        loop.exec();
        state.SetIterationTime(doneMs / 1e3);
        state.counters["copy_ms"] = copyMs;
        state.counters["stall_ms"] = stallMs;
        state.counters["held_ms"] = copyMs + stallMs;
        state.counters["coarse_ms"] = coarseMs;
        state.counters["tiles_ms"] = doneMs;
        state.counters["floor_ms"] = f.openTilesMs;
        state.counters["ratio"] = (copyMs + stallMs) / f.openTilesMs;
    }
    QFile::remove(target);
}
BENCHMARK(BM_BigPictureTiledOffThread)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The start: the board built, the map loaded, the picture shown and the first frame painted; on
// a database with the big picture (tiles ready) and on one with the built-in picture, the same
// icons on both.
double startMs(const QString& folder)
{
    useDatabase(folder);
    QElapsedTimer timer;
    timer.start();
    MapBoard b;
    QImage image(kViewWidthPx, kViewHeightPx, QImage::Format_ARGB32_Premultiplied);
    b.render(image);
    return double(timer.nsecsElapsed()) / 1e6;
}

void BM_StartWithPicture(benchmark::State& state)
{
    const int icons = int(state.range(0));
    const QString own = work().filePath(QStringLiteral("own%1").arg(icons));
    const QString builtIn = work().filePath(QStringLiteral("builtin%1").arg(icons));
    if (!QFileInfo::exists(own + QStringLiteral("/Data.mdb"))) {
        fixture(); // the big picture's tiles, made once
        for (const QString& folder : {own, builtIn}) {
            QDir().mkpath(folder);
            makeIconDatabase(folder + QStringLiteral("/Data.mdb"), icons);
        }
        useDatabase(own);
        MapPictureInfo info = ReadPictureFile(bigPicture());
        QFile file(bigPicture());
        file.open(QIODevice::ReadOnly);
        MapPictureStore::write(gCurrentDb().connectionName(), info, &file);
        PicturePyramid(gCurrentDb().connectionName(), *MapPictureStore::readInfo(gCurrentDb().connectionName()));
        startMs(own);
        startMs(builtIn);
    }
    std::vector<double> ownMs, builtInMs;
    for (auto _ : state) {
        ownMs.push_back(startMs(own));
        builtInMs.push_back(startMs(builtIn));
        state.SetIterationTime(ownMs.back() / 1e3);
    }
    state.counters["own_ms"] = FigureReporter::median(ownMs);
    state.counters["builtin_ms"] = FigureReporter::median(builtInMs);
    state.counters["ratio"] = FigureReporter::median(ownMs) / FigureReporter::median(builtInMs);
}
BENCHMARK(BM_StartWithPicture)->Arg(1000)->Arg(kAllIcons)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

// The big picture shown at the whole-map view and closer: the tiles held, beside the picture
// held whole (4 bytes a pixel).
void BM_BigPictureMemory(benchmark::State& state)
{
    Fixture& f = fixture();
    MapBoard& b = *f.board;
    QImage image(kViewWidthPx, kViewHeightPx, QImage::Format_ARGB32_Premultiplied);
    qint64 most = 0;
    for (auto _ : state) {
        for (int view : {0, 1, 2}) {
            showView(b.control->navigator(), view);
            b.render(image);
            most = std::max(most, b.picMap->picture()->heldBytes());
        }
        state.SetIterationTime(1e-3);
    }
    const struct mallinfo2 m = mallinfo2();
    state.counters["tiles_held_MB"] = double(most) / 1e6;
    state.counters["whole_picture_MB"] = double(qint64(kBigWidth) * kBigHeight * 4) / 1e6;
    state.counters["heap_in_use_MB"] = double(m.uordblks + m.hblkhd) / 1e6;
}
BENCHMARK(BM_BigPictureMemory)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The tiles go to a cache of the run's own, never the user's.
    qputenv("XDG_CACHE_HOME", QFile::encodeName(work().filePath(QStringLiteral("cache"))));
    QApplication app(argc, argv);
    installStartup(); // the database is found as the program finds it
    QuietDialogs dialogs;
    setDialogs(&dialogs);
    FigureReporter reporter;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char* view : {"0", "1", "2"}) {
        for (const char* zoom : {"0", "1"}) {
            const std::string name = std::string("BM_Frame/view:") + view + "/zoom:" + zoom;
            std::printf("%-36s frame %8.3f ms   beside floor %8.3f ms   ratio %5.2f\n", name.c_str(),
                        reporter.counter(name, "frame_ms"), reporter.counter(name, "floor_ms"),
                        reporter.counter(name, "ratio"));
        }
    }
    for (const char* icons : {"1000", "327660"}) {
        const std::string name = std::string("BM_StartWithPicture/") + icons;
        std::printf("%-36s own picture %8.1f ms   beside built-in %8.1f ms   ratio %5.2f\n", name.c_str(),
                    reporter.counter(name, "own_ms"), reporter.counter(name, "builtin_ms"),
                    reporter.counter(name, "ratio"));
    }
    {
        const std::string name = "BM_BigPictureTiledOffThread";
        std::printf("%-36s user's thread held %6.1f ms (copy %.1f, longest stall %.1f)   beside tiles made on it "
                    "%8.1f ms   ratio %5.3f   coarse image at %.1f ms, tiles at %.1f ms\n",
                    name.c_str(), reporter.counter(name, "held_ms"), reporter.counter(name, "copy_ms"),
                    reporter.counter(name, "stall_ms"), reporter.counter(name, "floor_ms"),
                    reporter.counter(name, "ratio"), reporter.counter(name, "coarse_ms"),
                    reporter.counter(name, "tiles_ms"));
    }
    benchmark::Shutdown();
    fixture().board.reset();
    resetCurrentDbForTesting();
    setDialogs(nullptr);
    return 0;
}
