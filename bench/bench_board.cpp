// Benchmarks of the map board at full scale, each beside a floor measured in the same run:
// start-up (loading the stored icons and the first paint) beside the culling floor, the memory
// an icon takes beside the floor's flat array, and the first and a later drag of a session at
// 100 and at 32,766 stored icons (mouse-up to the row in the file). Figures are medians.
#include "benchsql.h"
#include "figures.h"
#include "floormap.h"
#include "boardsession.h"
#include "quietdialogs.h"

#include "app/startup.h"
#include "base/artwork.h"
#include "base/modini.h"
#include "base/seams.h"
#include "board/board.h"
#include "board/currentdbmapstore.h"
#include "board/iconarray.h"
#include "icon/iconlayer.h"
#include "icon/usritem.h"
#include "store/catalogue.h"
#include "store/currentdb.h"
#include "store/schema.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <string>

namespace {

// A maximised window's client area: 1280 x 960 pixels at 15 twips a pixel.
constexpr int kViewWidthPx = 1280;
constexpr int kViewHeightPx = 960;
constexpr double kTwipsPerPixel = 15.0;
// One category full: indexes 1 to 32,766 stored, 32,767 the toolbox icon.
constexpr int kFullCategory = 32766;

struct Database {
    QTemporaryDir dir;
    QString path() const { return dir.filePath(QStringLiteral("Data.mdb")); }
};

// A database holding `stored` icons: the categories filled in catalogue order, up to 32,766
// each, spread over the map in 26 rows and 16 columns with small offsets, so that many stand
// on one another as a busy map's do. The black-box check writes the same layout.
std::unique_ptr<Database> makeDatabase(int stored)
{
    auto db = std::make_unique<Database>();
    CreateEmptyDatabase(db->path());
    sqlite3* h = nullptr;
    sqlite3_open(db->path().toUtf8().constData(), &h);
    sqliteExec(h, "BEGIN");
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(h,
                       "INSERT INTO tblMap (CtlName, ItemName, \"Top\", \"Left\", \"Height\", \"Width\") "
                       "VALUES (?, ?, ?, ?, 540, 1095)",
                       -1, &st, nullptr);
    int n = 0;
    for (int k = 0; k < kCategoryCount && n < stored; ++k) {
        const Category& c = Catalogue()[size_t(k)];
        for (int i = 1; i <= kFullCategory && n < stored; ++i, ++n) {
            const QByteArray key = (c.arrayName + QString::number(i)).toUtf8();
            const QByteArray caption = (c.displayName + QString::number(i + 1)).toUtf8();
            sqlite3_bind_text(st, 1, key.constData(), key.size(), SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 2, caption.constData(), caption.size(), SQLITE_TRANSIENT);
            sqlite3_bind_double(st, 3, 100.0 + (n * 37 % 26) * 520.0);
            sqlite3_bind_double(st, 4, 1095.0 + (n * 53 % 16) * 1100.0 + (n % 7) * 13.5);
            sqlite3_step(st);
            sqlite3_reset(st);
        }
    }
    sqlite3_finalize(st);
    sqliteExec(h, "COMMIT");
    sqlite3_close(h);
    return db;
}

std::map<int, std::unique_ptr<Database>>& databases()
{
    static std::map<int, std::unique_ptr<Database>> all;
    return all;
}

// Icons spread over the categories in catalogue order; 32,766 fills the first category.
const Database& databaseFor(int stored)
{
    auto& all = databases();
    auto it = all.find(stored);
    if (it == all.end())
        it = all.emplace(stored, makeDatabase(stored)).first;
    return *it->second;
}

void useDatabase(const Database& db)
{
    resetCurrentDbForTesting();
    setAppFolderForTesting(db.dir.path());
}

// The main window's scene: no index of its own, a screen-sized rectangle.
void setUpScene(QGraphicsScene& scene)
{
    scene.setItemIndexMethod(QGraphicsScene::NoIndex);
    scene.setSceneRect(0, 0, kViewWidthPx * kTwipsPerPixel, kViewHeightPx * kTwipsPerPixel);
}

QImage blankView()
{
    QImage image(kViewWidthPx, kViewHeightPx, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    return image;
}

std::array<QPixmap, 10> categoryPictures()
{
    std::array<QPixmap, 10> pictures;
    for (const Category& c : Catalogue())
        pictures[size_t(c.position)] = CategoryIcon(c.arrayName);
    return pictures;
}

// The floor: the rows read with plain SQLite into a flat array and painted with culling.
// Returns the milliseconds to the painted picture; painted, how many icons it painted.
double floorStart(const Database& db, qsizetype* painted)
{
    QElapsedTimer timer;
    timer.start();
    const std::vector<floormap::Icon> icons = floormap::readIcons(db.path());
    QImage image = blankView();
    QPainter painter(&image);
    static const std::array<QPixmap, 10> pictures = categoryPictures();
    *painted = floormap::paint(painter, icons, 1.0 / kTwipsPerPixel, image.rect(), pictures);
    painter.end();
    return double(timer.nsecsElapsed()) / 1e6;
}

// The board: built, loaded from the shared database and painted once, as the main window's.
// Returns the milliseconds to the painted picture (the program never takes its board down,
// so neither is that timed); loaded, the part of them LoadMap took.
double boardStart(qsizetype* painted, double* loaded = nullptr)
{
    QElapsedTimer timer;
    timer.start();
    auto scene = std::make_unique<QGraphicsScene>();
    setUpScene(*scene);
    auto board = std::make_unique<Board>(scene.get(), std::make_unique<CurrentDbMapStore>(gCurrentDb));
    const qint64 built = timer.nsecsElapsed();
    board->LoadMap();
    if (loaded)
        *loaded = double(timer.nsecsElapsed() - built) / 1e6;
    QImage image = blankView();
    QPainter painter(&image);
    scene->render(&painter, QRectF(image.rect()),
                  QRectF(0, 0, kViewWidthPx * kTwipsPerPixel, kViewHeightPx * kTwipsPerPixel));
    painter.end();
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    *painted = board->layer()->lastPaint().painted;
    return ms;
}

void BM_StartAndFirstPaint(benchmark::State& state)
{
    const int stored = int(state.range(0));
    const Database& db = databaseFor(stored);
    useDatabase(db);
    qsizetype floorPainted = 0, boardPainted = 0;
    boardStart(&boardPainted); // opens the shared connection outside the measurement
    std::vector<double> floorMs, boardMs, loadMs;
    for (auto _ : state) {
        // Interleaved, so that both meet the same machine.
        floorMs.push_back(floorStart(db, &floorPainted));
        double loaded = 0;
        boardMs.push_back(boardStart(&boardPainted, &loaded));
        loadMs.push_back(loaded);
        state.SetIterationTime(boardMs.back() / 1e3);
    }
    state.counters["floor_ms"] = FigureReporter::median(floorMs);
    state.counters["board_ms"] = FigureReporter::median(boardMs);
    state.counters["loadmap_ms"] = FigureReporter::median(loadMs);
    state.counters["ratio"] = FigureReporter::median(boardMs) / FigureReporter::median(floorMs);
    state.counters["floor_painted"] = double(floorPainted);
    state.counters["board_painted"] = double(boardPainted);
}
BENCHMARK(BM_StartAndFirstPaint)
    ->ArgName("stored")
    ->Arg(10000)
    ->Arg(kFullCategory)
    ->Arg(100000)
    ->Arg(327660)
    ->Iterations(7)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Heap in use, small blocks and mapped ones.
double heapBytes()
{
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks) + double(info.hblkhd);
}

// Resident memory now and its peak since the last reset, bytes.
double statusBytes(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0)
            return std::stod(line.substr(std::strlen(field))) * 1024.0;
    }
    return 0;
}

// Sets the peak back to what is resident now.
void resetPeak()
{
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
}

void BM_MemoryPerIcon(benchmark::State& state)
{
    const int stored = int(state.range(0));
    const Database& db = databaseFor(stored);
    useDatabase(db);
    qsizetype painted = 0;
    boardStart(&painted);
    double retained = 0, peak = 0, floorRetained = 0, floorPeak = 0;
    for (auto _ : state) {
        // The picture painted into stands for the window and is there before the start.
        QImage image = blankView();
        {
            resetPeak();
            const double startRss = statusBytes("VmRSS:");
            auto scene = std::make_unique<QGraphicsScene>();
            setUpScene(*scene);
            Board board(scene.get(), std::make_unique<CurrentDbMapStore>(gCurrentDb));
            const double empty = heapBytes();
            board.LoadMap();
            QPainter painter(&image);
            scene->render(&painter, QRectF(image.rect()),
                          QRectF(0, 0, kViewWidthPx * kTwipsPerPixel, kViewHeightPx * kTwipsPerPixel));
            painter.end();
            retained = (heapBytes() - empty) / stored;
            peak = (statusBytes("VmHWM:") - startRss) / stored;
        }
        {
            resetPeak();
            const double startRss = statusBytes("VmRSS:");
            const double empty = heapBytes();
            const std::vector<floormap::Icon> icons = floormap::readIcons(db.path());
            floorRetained = (heapBytes() - empty) / stored;
            QPainter painter(&image);
            static const std::array<QPixmap, 10> pictures = categoryPictures();
            floormap::paint(painter, icons, 1.0 / kTwipsPerPixel, image.rect(), pictures);
            painter.end();
            floorPeak = (statusBytes("VmHWM:") - startRss) / stored;
        }
    }
    state.counters["bytes_per_icon"] = retained;
    state.counters["floor_bytes_per_icon"] = floorRetained;
    state.counters["peak_bytes_per_icon"] = peak;
    state.counters["floor_peak_bytes_per_icon"] = floorPeak;
    state.counters["budget_ratio"] = peak / 1024.0;
}
BENCHMARK(BM_MemoryPerIcon)
    ->ArgName("stored")
    ->Arg(10000)
    ->Arg(kFullCategory)
    ->Arg(100000)
    ->Arg(327660)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The floor of a release: the same two writes with plain SQLite, each its own committed
// transaction, on the same kind of file.
struct PlainWriter {
    explicit PlainWriter(const QString& path)
    {
        sqlite3_open(path.toUtf8().constData(), &h);
        sqlite3_busy_timeout(h, 10000);
        sqliteExec(h, "PRAGMA journal_mode=DELETE");
        sqliteExec(h, "PRAGMA synchronous=FULL");
        sqlite3_prepare_v2(h, "SELECT ID FROM tblMap WHERE CtlName=?", -1, &find, nullptr);
        sqlite3_prepare_v2(h, "INSERT INTO tblMap (CtlName, ItemName, \"Top\", \"Left\", \"Height\", \"Width\") VALUES (?, ?, ?, ?, ?, ?)", -1, &insert, nullptr);
        sqlite3_prepare_v2(h, "SELECT [编号] FROM [企业工厂] WHERE [企业名称]=?", -1, &findRecord, nullptr);
        sqlite3_prepare_v2(h, "INSERT INTO [企业工厂] ([企业名称]) VALUES (?)", -1, &insertRecord, nullptr);
    }
    ~PlainWriter()
    {
        for (sqlite3_stmt* s : {find, insert, findRecord, insertRecord})
            sqlite3_finalize(s);
        sqlite3_close(h);
    }
    void release(int i)
    {
        const QByteArray key = "plain" + QByteArray::number(i);
        const QByteArray caption = QStringLiteral("企业工厂%1").arg(i).toUtf8();
        sqliteExec(h, "BEGIN IMMEDIATE");
        sqlite3_bind_text(find, 1, key.constData(), key.size(), SQLITE_TRANSIENT);
        while (sqlite3_step(find) == SQLITE_ROW) {}
        sqlite3_reset(find);
        sqlite3_bind_text(insert, 1, key.constData(), key.size(), SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 2, caption.constData(), caption.size(), SQLITE_TRANSIENT);
        for (int c = 3; c <= 6; ++c)
            sqlite3_bind_double(insert, c, 1000.0 + c);
        sqlite3_step(insert);
        sqlite3_reset(insert);
        sqliteExec(h, "COMMIT");
        sqliteExec(h, "BEGIN IMMEDIATE");
        sqlite3_bind_text(findRecord, 1, caption.constData(), caption.size(), SQLITE_TRANSIENT);
        while (sqlite3_step(findRecord) == SQLITE_ROW) {}
        sqlite3_reset(findRecord);
        sqlite3_bind_text(insertRecord, 1, caption.constData(), caption.size(), SQLITE_TRANSIENT);
        sqlite3_step(insertRecord);
        sqlite3_reset(insertRecord);
        sqliteExec(h, "COMMIT");
    }
    sqlite3* h = nullptr;
    sqlite3_stmt *find = nullptr, *insert = nullptr, *findRecord = nullptr, *insertRecord = nullptr;
};

// A session: a fresh copy of the stored map, the board on a shown view as the main window
// sets it up, painted once.
class Session : public BoardSession {
public:
    explicit Session(const Database& stored)
    {
        QFile::copy(stored.path(), mDb.path());
        useDatabase(mDb);
        start();
    }
    ~Session() { stop(); }

private:
    Database mDb;
};

// Arg 0: the first drag of each session (1) or the later ones (0). Sessions at 100 and at
// 32,766 stored icons alternate; the ratio is the median at 32,766 over the median at 100.
void BM_Drag(benchmark::State& state)
{
    const bool first = state.range(0) != 0;
    constexpr int kLaterDrags = 6;
    std::vector<double> small, full, floor;
    auto plainDb = makeDatabase(0);
    PlainWriter plain(plainDb->path());
    int n = 0;
    qint64 paintedInDrag = 0;
    for (auto _ : state) {
        for (int stored : {100, kFullCategory}) {
            Session session(databaseFor(stored));
            std::vector<double>& into = stored == 100 ? small : full;
            const double firstMs = session.dragToolbox(n++);
            if (first) {
                into.push_back(firstMs);
            } else {
                for (int i = 0; i < kLaterDrags; ++i)
                    into.push_back(session.dragToolbox(n++));
            }
            if (stored == kFullCategory)
                paintedInDrag = session.paintedInDrag();
        }
        QElapsedTimer timer;
        timer.start();
        plain.release(n);
        floor.push_back(double(timer.nsecsElapsed()) / 1e6);
        state.SetIterationTime(full.back() / 1e3);
    }
    state.counters["floor_ms"] = FigureReporter::median(floor);
    state.counters["at_100_ms"] = FigureReporter::median(small);
    state.counters["at_32766_ms"] = FigureReporter::median(full);
    state.counters["ratio"] = FigureReporter::median(full) / FigureReporter::median(small);
    // Icons the last drag at 32,766 painted, press to release, all moves' repaints included.
    state.counters["painted_in_drag"] = double(paintedInDrag);
}
BENCHMARK(BM_Drag)
    ->ArgName("first")
    ->Arg(1)
    ->Arg(0)
    ->Iterations(7)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    installStartup(); // the database is found as the program finds it
    QuietDialogs dialogs;
    setDialogs(&dialogs);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    resetCurrentDbForTesting();
    databases().clear();
    setDialogs(nullptr);
    return 0;
}
