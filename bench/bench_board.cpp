// Benchmarks of the map board: loading stored icons plus the first paint, the memory an icon
// takes, and one spawn and release; each beside a floor measured in the same run.
#include "quietdialogs.h"
#include "app/startup.h"
#include "base/modini.h"
#include "base/seams.h"
#include "board/board.h"
#include "board/iconarray.h"
#include "icon/usritem.h"
#include "store/catalogue.h"
#include "store/currentdb.h"
#include "store/schema.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sqlite3.h>

#include <cstdio>
#include <map>
#include <memory>

namespace {

// A maximised window's client area: 1280 x 960 pixels at 15 twips a pixel.
constexpr int kViewWidthPx = 1280;
constexpr int kViewHeightPx = 960;
constexpr double kTwipsPerPixel = 15.0;

struct Database {
    QTemporaryDir dir;
    QString path() const { return dir.filePath(QStringLiteral("Data.mdb")); }
};

void sqliteExec(sqlite3* db, const char* sql)
{
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        std::fprintf(stderr, "%s: %s\n", sql, error);
        std::abort();
    }
}

// A database holding perCategory rows for each of the first `categories` categories, spread
// over the map.
std::unique_ptr<Database> makeDatabase(int categories, int perCategory)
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
    for (int k = 0; k < categories; ++k) {
        const Category& c = Catalogue()[size_t(k)];
        for (int i = 1; i <= perCategory; ++i, ++n) {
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

void useDatabase(const Database& db)
{
    resetCurrentDbForTesting();
    setAppFolderForTesting(db.dir.path());
}

void renderOnce(QGraphicsScene& scene)
{
    QImage image(kViewWidthPx, kViewHeightPx, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    scene.render(&painter, QRectF(0, 0, kViewWidthPx, kViewHeightPx),
                 QRectF(0, 0, kViewWidthPx * kTwipsPerPixel, kViewHeightPx * kTwipsPerPixel));
}

// The floor: the same rows read with plain SQLite, as many bare items, painted once.
void floorLoad(const Database& db, QGraphicsScene::ItemIndexMethod index)
{
    QGraphicsScene scene;
    scene.setItemIndexMethod(index);
    sqlite3* h = nullptr;
    sqlite3_open_v2(db.path().toUtf8().constData(), &h, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(h, "Select * From tblMap", -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW) {
        const QString key = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
        const QString caption = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 2)));
        const double top = sqlite3_column_double(st, 3);
        const double left = sqlite3_column_double(st, 4);
        auto* item = new QGraphicsRectItem(0, 0, sqlite3_column_double(st, 6), sqlite3_column_double(st, 5));
        item->setPos(left, top);
        item->setData(0, caption.isEmpty() ? key : caption);
        scene.addItem(item);
    }
    sqlite3_finalize(st);
    sqlite3_close(h);
    renderOnce(scene);
}

void boardLoad(QGraphicsScene::ItemIndexMethod index)
{
    QGraphicsScene scene;
    scene.setItemIndexMethod(index);
    Board board(&scene);
    board.LoadMap();
    renderOnce(scene);
}

std::map<int, std::unique_ptr<Database>>& databases()
{
    static std::map<int, std::unique_ptr<Database>> all;
    return all;
}

// Arg 0: stored icons in tenths of categories (0, 1,000, 10,000) or -1 for 32,767 hotels.
const Database& databaseFor(int stored)
{
    auto& all = databases();
    auto it = all.find(stored);
    if (it == all.end()) {
        auto db = stored < 0 ? makeDatabase(1, 32767) : makeDatabase(kCategoryCount, stored / kCategoryCount);
        it = all.emplace(stored, std::move(db)).first;
    }
    return *it->second;
}

void BM_LoadMapAndFirstPaint(benchmark::State& state)
{
    const Database& db = databaseFor(int(state.range(0)));
    const auto index = state.range(1) ? QGraphicsScene::BspTreeIndex : QGraphicsScene::NoIndex;
    useDatabase(db);
    boardLoad(index); // opens the shared connection outside the measurement
    double floorNs = 0, loadNs = 0;
    QElapsedTimer timer;
    for (auto _ : state) {
        timer.start();
        floorLoad(db, index);
        floorNs += double(timer.nsecsElapsed());
        timer.start();
        boardLoad(index);
        const double ns = double(timer.nsecsElapsed());
        loadNs += ns;
        state.SetIterationTime(ns / 1e9);
    }
    const double n = double(state.iterations());
    state.counters["floor_ms"] = floorNs / n / 1e6;
    state.counters["load_ms"] = loadNs / n / 1e6;
    state.counters["ratio"] = loadNs / floorNs;
}
BENCHMARK(BM_LoadMapAndFirstPaint)
    ->ArgNames({"stored", "bsp"})
    ->Args({0, 1})
    ->Args({1000, 1})
    ->Args({10000, 1})
    ->Args({10000, 0})
    ->Args({-1, 1})
    ->Args({-1, 0})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);

void BM_MemoryPerIcon(benchmark::State& state)
{
    const Database& db = databaseFor(10000);
    useDatabase(db);
    boardLoad(QGraphicsScene::BspTreeIndex);
    double perIcon = 0, floorPerItem = 0;
    for (auto _ : state) {
        malloc_trim(0);
        const size_t base = mallinfo2().uordblks;
        {
            auto scene = std::make_unique<QGraphicsScene>();
            Board board(scene.get());
            const size_t built = mallinfo2().uordblks;
            board.LoadMap();
            renderOnce(*scene);
            perIcon = double(mallinfo2().uordblks - built) / 10000.0;
        }
        malloc_trim(0);
        const size_t floorBase = mallinfo2().uordblks;
        {
            QGraphicsScene scene;
            for (int i = 0; i < 10000; ++i) {
                auto* item = new QGraphicsRectItem(0, 0, 1095, 540);
                item->setPos(1095 + i % 100 * 150, 100 + i / 100 * 100);
                scene.addItem(item);
            }
            renderOnce(scene);
            floorPerItem = double(mallinfo2().uordblks - floorBase) / 10000.0;
        }
        benchmark::DoNotOptimize(base);
    }
    state.counters["bytes_per_icon"] = perIcon;
    state.counters["bare_item_bytes"] = floorPerItem;
    state.counters["ratio"] = perIcon / floorPerItem;
    state.counters["budget_ratio"] = perIcon / 2560.0;
}
BENCHMARK(BM_MemoryPerIcon)->Iterations(1)->Unit(benchmark::kMillisecond);

void sendMouse(QGraphicsScene& scene, QEvent::Type type, const QPointF& at, Qt::MouseButtons buttons)
{
    QGraphicsSceneMouseEvent event(type);
    event.setScenePos(at);
    event.setButton(Qt::LeftButton);
    event.setButtons(buttons);
    QCoreApplication::sendEvent(&scene, &event);
}

// The floor: the same two writes with plain SQLite, each its own committed transaction.
struct PlainWriter {
    explicit PlainWriter(const QString& path)
    {
        sqlite3_open(path.toUtf8().constData(), &h);
        sqlite3_busy_timeout(h, 10000);
        sqliteExec(h, "PRAGMA journal_mode=DELETE");
        sqliteExec(h, "PRAGMA synchronous=FULL");
        sqlite3_prepare_v2(h, "SELECT ID FROM tblMap WHERE CtlName=?", -1, &find, nullptr);
        sqlite3_prepare_v2(h, "INSERT INTO tblMap (CtlName, ItemName, \"Top\", \"Left\", \"Height\", \"Width\") VALUES (?, ?, ?, ?, ?, ?)", -1, &insert, nullptr);
        sqlite3_prepare_v2(h, "SELECT [编号] FROM [酒店宾馆] WHERE [名称]=?", -1, &findRecord, nullptr);
        sqlite3_prepare_v2(h, "INSERT INTO [酒店宾馆] ([名称]) VALUES (?)", -1, &insertRecord, nullptr);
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
        const QByteArray caption = QStringLiteral("酒店宾馆%1").arg(i).toUtf8();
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

void BM_SpawnAndRelease(benchmark::State& state)
{
    auto db = makeDatabase(0, 0);
    useDatabase(*db);
    QGraphicsScene scene;
    Board board(&scene);
    board.LoadMap();
    PlainWriter plain(db->path());
    const QPointF toolbox(500.0, Catalogue()[0].toolboxTop + 100.0);
    double floorNs = 0, releaseNs = 0;
    QElapsedTimer timer;
    int i = 0;
    for (auto _ : state) {
        ++i;
        timer.start();
        plain.release(i);
        floorNs += double(timer.nsecsElapsed());
        timer.start();
        sendMouse(scene, QEvent::GraphicsSceneMousePress, toolbox, Qt::LeftButton);
        sendMouse(scene, QEvent::GraphicsSceneMouseMove, toolbox + QPointF(3000, i % 500), Qt::LeftButton);
        sendMouse(scene, QEvent::GraphicsSceneMouseRelease, toolbox + QPointF(3000, i % 500), Qt::NoButton);
        const double ns = double(timer.nsecsElapsed());
        releaseNs += ns;
        state.SetIterationTime(ns / 1e9);
    }
    const double n = double(state.iterations());
    state.counters["floor_ms"] = floorNs / n / 1e6;
    state.counters["release_ms"] = releaseNs / n / 1e6;
    state.counters["ratio"] = releaseNs / floorNs;
}
BENCHMARK(BM_SpawnAndRelease)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(300);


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
