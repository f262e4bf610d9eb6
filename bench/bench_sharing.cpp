// Benchmarks of following another copy: noticing and applying one change another connection
// committed, with 10,000 and 100,000 stored icons, beside a plain re-read of tblMap (what a
// copy without the change log would need at least); one look when nothing changed; and the
// CPU an idle copy spends following, beside an idle copy that does not follow; and another
// copy's change from its commit to the board, on a local disk and as on a share.
#include "benchsql.h"
#include "figures.h"
#include "quietdialogs.h"
#include "app/startup.h"
#include "base/modini.h"
#include "base/seams.h"
#include "board/board.h"
#include "board/currentdbmapstore.h"
#include "board/iconarray.h"
#include "board/mapfollower.h"
#include "icon/usritem.h"
#include "store/catalogue.h"
#include "store/changefeed.h"
#include "store/currentdb.h"
#include "store/schema.h"
#include "store/sqlite/filewatch.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGraphicsScene>
#include <QTemporaryDir>
#include <QRandomGenerator>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>

namespace {

// A database of `icons` stored icons spread evenly over the ten categories, and the program
// following it: its board loaded, the feed started.
struct Following {
    QTemporaryDir dir;
    std::unique_ptr<QGraphicsScene> scene;
    std::unique_ptr<Board> board;
    sqlite3* other = nullptr; // another copy's connection, or an older program's
    int icons = 0;

    explicit Following(int storedIcons) : icons(storedIcons)
    {
        const QString path = dir.filePath(QStringLiteral("Data.mdb"));
        CreateEmptyDatabase(path);
        sqlite3_open(path.toUtf8().constData(), &other);
        sqlite3_busy_timeout(other, 10000);
        sqliteExec(other, "BEGIN");
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(other,
                           "INSERT INTO tblMap (CtlName, ItemName, \"Top\", \"Left\", \"Height\", \"Width\") "
                           "VALUES (?, ?, ?, ?, 540, 1095)",
                           -1, &st, nullptr);
        const int perCategory = icons / kCategoryCount;
        int n = 0;
        for (const Category& c : Catalogue()) {
            for (int i = 1; i <= perCategory; ++i, ++n) {
                const QByteArray key = (c.arrayName + QString::number(i)).toUtf8();
                const QByteArray caption = (c.displayName + QString::number(i + 1)).toUtf8();
                sqlite3_bind_text(st, 1, key.constData(), key.size(), SQLITE_TRANSIENT);
                sqlite3_bind_text(st, 2, caption.constData(), caption.size(), SQLITE_TRANSIENT);
                sqlite3_bind_double(st, 3, 100.0 + (n * 37 % 26) * 520.0);
                sqlite3_bind_double(st, 4, 1095.0 + (n * 53 % 16) * 1100.0);
                sqlite3_step(st);
                sqlite3_reset(st);
            }
        }
        sqlite3_finalize(st);
        sqliteExec(other, "COMMIT");

        resetCurrentDbForTesting();
        setAppFolderForTesting(dir.path());
        scene = std::make_unique<QGraphicsScene>();
        board = std::make_unique<Board>(scene.get(), std::make_unique<CurrentDbMapStore>(gCurrentDb));
        board->LoadMap();
        if (!board->follower())
            std::abort();
    }
    ~Following()
    {
        board.reset();
        scene.reset();
        sqlite3_close(other);
        resetCurrentDbForTesting();
    }
    ChangeFeed& feed() const { return board->follower()->feed(); }
};

// The floor: every row of tblMap read once with plain SQLite, each column taken.
double plainReread(sqlite3* db)
{
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT * FROM tblMap", -1, &st, nullptr);
    double sum = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        sum += double(sqlite3_column_bytes(st, 1) + sqlite3_column_bytes(st, 2));
        for (int c = 3; c <= 6; ++c)
            sum += sqlite3_column_double(st, c);
    }
    sqlite3_finalize(st);
    return sum;
}

double cpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Arg 0: stored icons; arg 1: 0 another copy moves an icon, 1 it places a new one.
void BM_FollowOneRemoteChange(benchmark::State& state)
{
    Following world(int(state.range(0)));
    const bool placing = state.range(1) != 0;
    IconArray& bank = world.board->array(5);
    usrItem* moved = bank.Item(5);
    sqlite3_stmt* move = nullptr;
    sqlite3_prepare_v2(world.other, "UPDATE tblMap SET \"Left\" = ? WHERE CtlName = 'usrBank5'", -1, &move, nullptr);
    sqlite3_stmt* place = nullptr;
    sqlite3_prepare_v2(world.other,
                       "INSERT INTO tblMap (CtlName, ItemName, \"Top\", \"Left\", \"Height\", \"Width\") "
                       "VALUES (?, ?, 3000, 3000, 540, 1095)",
                       -1, &place, nullptr);
    int next = world.icons / kCategoryCount + 1;
    double floorNs = 0, followNs = 0;
    QElapsedTimer timer;
    int i = 0;
    for (auto _ : state) {
        ++i;
        // The other copy commits one change; not measured.
        if (placing) {
            const QByteArray key = "usrBank" + QByteArray::number(next);
            sqlite3_bind_text(place, 1, key.constData(), key.size(), SQLITE_TRANSIENT);
            sqlite3_bind_text(place, 2, "新网点", -1, SQLITE_STATIC);
            sqlite3_step(place);
            sqlite3_reset(place);
        } else {
            sqlite3_bind_double(move, 1, 2000.0 + i);
            sqlite3_step(move);
            sqlite3_reset(move);
        }
        timer.start();
        benchmark::DoNotOptimize(plainReread(world.other));
        floorNs += double(timer.nsecsElapsed());
        timer.start();
        world.feed().checkNow();
        const double ns = double(timer.nsecsElapsed());
        followNs += ns;
        state.SetIterationTime(ns / 1e9);
        const bool applied = placing ? bank.exists(next) && bank.Item(next)->Visible()
                                     : moved->Left() == float(2000.0 + i);
        if (!applied) {
            state.SkipWithError("the change was not followed");
            break;
        }
        next += placing ? 1 : 0;
    }
    sqlite3_finalize(move);
    sqlite3_finalize(place);
    const double n = double(state.iterations());
    state.counters["follow_ms"] = followNs / n / 1e6;
    state.counters["reread_floor_ms"] = floorNs / n / 1e6;
    state.counters["ratio"] = followNs / floorNs;
}
BENCHMARK(BM_FollowOneRemoteChange)
    ->ArgNames({"icons", "placing"})
    ->Args({10000, 0})
    ->Args({10000, 1})
    ->Args({100000, 0})
    ->Args({100000, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(200);

// Arg 0: stored icons; arg 1: 1 the file on a local disk (the kernel tells of writes), 0 as on
// a share (polled only). Another copy moves an icon at a random moment; timed from its commit
// to the board having moved the icon, with the event loop running as the program's does.
void BM_ChangeOnBoard(benchmark::State& state)
{
    const bool local = state.range(1) != 0;
    FileWatch::setKernelNoticesForTesting(local);
    Following world(int(state.range(0)));
    usrItem* moved = world.board->array(5).Item(5);
    sqlite3_stmt* move = nullptr;
    sqlite3_prepare_v2(world.other, "UPDATE tblMap SET \"Left\" = ? WHERE CtlName = 'usrBank5'", -1, &move, nullptr);
    std::vector<double> ms;
    QRandomGenerator random(7);
    int i = 0;
    for (auto _ : state) {
        ++i;
        // A moment unrelated to the poll's phase.
        QEventLoop pause;
        QTimer::singleShot(int(random.bounded(20, 120)), &pause, &QEventLoop::quit);
        pause.exec();
        sqlite3_bind_double(move, 1, 2000.0 + i);
        sqlite3_step(move);
        sqlite3_reset(move);
        QElapsedTimer timer;
        timer.start();
        QEventLoop loop;
        const auto followed = QObject::connect(world.board.get(), &Board::mapFollowed, &loop, &QEventLoop::quit);
        QTimer::singleShot(3000, &loop, &QEventLoop::quit);
        if (moved->Left() != float(2000.0 + i))
            loop.exec();
        QObject::disconnect(followed);
        ms.push_back(double(timer.nsecsElapsed()) / 1e6);
        state.SetIterationTime(ms.back() / 1e3);
        if (moved->Left() != float(2000.0 + i)) {
            state.SkipWithError("the change was not followed");
            break;
        }
    }
    sqlite3_finalize(move);
    FileWatch::setKernelNoticesForTesting(true);
    state.counters["median_ms"] = FigureReporter::median(ms);
    state.counters["worst_ms"] = ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end());
}
BENCHMARK(BM_ChangeOnBoard)
    ->ArgNames({"icons", "local"})
    ->Args({10000, 1})
    ->Args({100000, 1})
    ->Args({10000, 0})
    ->Args({100000, 0})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(40);

// One look of the feed when nothing changed: what every tick of an idle copy costs.
void BM_LookWithoutChange(benchmark::State& state)
{
    Following world(int(state.range(0)));
    // The floor apart from the looks, so that neither leaves the other a cold cache.
    QElapsedTimer timer;
    const int floorRuns = 20;
    timer.start();
    for (int i = 0; i < floorRuns; ++i)
        benchmark::DoNotOptimize(plainReread(world.other));
    const double floorNs = double(timer.nsecsElapsed()) / floorRuns;
    double lookNs = 0;
    for (auto _ : state) {
        timer.start();
        world.feed().checkNow();
        const double ns = double(timer.nsecsElapsed());
        lookNs += ns;
        state.SetIterationTime(ns / 1e9);
    }
    const double n = double(state.iterations());
    state.counters["look_us"] = lookNs / n / 1e3;
    state.counters["reread_floor_us"] = floorNs / 1e3;
    state.counters["ratio"] = lookNs / n / floorNs;
}
BENCHMARK(BM_LookWithoutChange)->Arg(10000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(2000);

// CPU per second of an idle copy that follows (its feed's timer running), beside the same
// copy idle with its feed stopped, both over the same wall time in the same run. Arg 1: the
// file on a local disk (1) or as on a share, polled only (0).
void BM_IdleCost(benchmark::State& state)
{
    FileWatch::setKernelNoticesForTesting(state.range(1) != 0);
    Following world(int(state.range(0)));
    const int idleMs = 3000;
    const auto idle = [idleMs] {
        QEventLoop loop;
        QTimer::singleShot(idleMs, &loop, &QEventLoop::quit);
        const double before = cpuSeconds();
        loop.exec();
        return (cpuSeconds() - before) / (idleMs / 1000.0);
    };
    // The scene's own deferred work after loading is done first, outside the measurement.
    world.feed().stop();
    idle();
    double following = 0, still = 0;
    for (auto _ : state) {
        still = idle();
        world.feed().start();
        following = idle();
        world.feed().stop();
        state.SetIterationTime(idleMs / 1000.0);
    }
    state.counters["following_cpu_ms_per_s"] = following * 1e3;
    state.counters["not_following_cpu_ms_per_s"] = still * 1e3;
    state.counters["extra_cpu_percent"] = (following - still) * 100.0;
    FileWatch::setKernelNoticesForTesting(true);
}
BENCHMARK(BM_IdleCost)->ArgNames({"icons", "local"})->Args({10000, 1})->Args({100000, 1})->Args({100000, 0})->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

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
    setDialogs(nullptr);
    return 0;
}
