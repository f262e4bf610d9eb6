// One keystroke in the building finder over 10,000 tblMap rows, beside a plain in-memory
// substring filter and refill of the same names measured in the same run.
#include "figures.h"

#include "board/currentdbmapstore.h"
#include "finder/frmmapfind.h"
#include "finder/mapfindlistmodel.h"

#include "app/startup.h"
#include "base/mainwindow.h"
#include "base/modini.h"
#include "store/catalogue.h"
#include "store/currentdb.h"
#include "store/recordset.h"
#include "store/schema.h"
#include "store/transaction.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLineEdit>
#include <QStringListModel>
#include <QTemporaryDir>
#include <QTreeView>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

namespace {

constexpr int kRows = 10000;
using Clock = std::chrono::steady_clock;

// Each pair differs, so every iteration is a real change of the text; both texts of a pair
// match about as many rows.
struct Search {
    const char* name;
    QString first;
    QString second;
};
const Search kSearches[] = {
    {"narrow", QStringLiteral("酒店"), QStringLiteral("宾馆")},     // one category: ~1,000 rows
    {"broad", QStringLiteral("1"), QStringLiteral("2")},            // a digit: several thousand
    {"none", QStringLiteral("无此名"), QStringLiteral("无此名称")}, // nothing
};

struct Fixture {
    QTemporaryDir dir;
    std::unique_ptr<QWidget> main;
    CurrentDbMapStore store{gCurrentDb};
    std::unique_ptr<frmMapFind> finder;
    QStringList names;
    std::unique_ptr<QStringListModel> floorModel;
    std::unique_ptr<QTreeView> floorView;

    Fixture()
    {
        setAppFolderForTesting(dir.path());
        resetCurrentDbForTesting();
        CreateEmptyDatabase(dir.filePath("Data.mdb"));
        {
            Transaction tx(gCurrentDb().connectionName());
            for (int i = 0; i < kRows; ++i) {
                const Category& c = Catalogue()[i % kCategoryCount];
                const QString itemName = c.displayName + QString::number(i / kCategoryCount + 2);
                gCurrentDb().ExeSql(
                    "INSERT INTO tblMap (CtlName, ItemName, [Top], [Left], [Height], [Width]) "
                    "VALUES (?, ?, ?, ?, ?, ?)",
                    {c.arrayName + QString::number(i / kCategoryCount + 1), itemName,
                     1000.0f, 2000.0f, 540.0f, 1095.0f});
                names << itemName;
            }
            tx.commit();
        }
        main = std::make_unique<QWidget>();
        main->setGeometry(0, 0, 1200, 900);
        setMainWindow(main.get());
        finder = std::make_unique<frmMapFind>(store, nullptr);
        finder->Form_Load();

        floorModel = std::make_unique<QStringListModel>();
        floorView = std::make_unique<QTreeView>();
        floorView->setUniformRowHeights(true);
        floorView->setRootIsDecorated(false);
        floorView->setModel(floorModel.get());
    }
    ~Fixture()
    {
        finder->Form_Unload();
        finder.reset();
        setMainWindow(nullptr);
        resetCurrentDbForTesting();
        setAppFolderForTesting(QString());
    }
};

Fixture* gFixture = nullptr;

// Tells when the finder's recordset has applied its filter, inside the keystroke.
struct FilterApplied : RecordsetListener {
    Clock::time_point at;
    void rowsReset() override { at = Clock::now(); }
};

// One keystroke: the text changes, the store filters the finder's recordset, the list refills.
// The store's share is measured inside the same keystroke, from the change of the text to the
// moment the filter has been applied (counter filter_us), so it is part of the whole.
void BM_FinderKeystroke(benchmark::State& state)
{
    const Search& search = kSearches[state.range(0)];
    auto* box = gFixture->finder->findChild<QLineEdit*>("txtFind");
    Recordset* rs = gFixture->finder->MapRecordset();
    FilterApplied applied;
    rs->setListener(&applied);
    // The first text of the loop is a change whatever the previous run left in the box.
    box->setText(search.second);
    bool flip = false;
    double filterSeconds = 0;
    for (auto _ : state) {
        applied.at = {};
        const Clock::time_point start = Clock::now();
        box->setText(flip ? search.second : search.first);
        benchmark::DoNotOptimize(gFixture->finder->listModel()->rowCount());
        const Clock::time_point end = Clock::now();
        flip = !flip;
        if (applied.at < start) {
            state.SkipWithError("the keystroke applied no filter");
            break;
        }
        filterSeconds += std::chrono::duration<double>(applied.at - start).count();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    rs->setListener(nullptr);
    state.counters["filter_us"] = 1e6 * filterSeconds / double(state.iterations());
    state.counters["listed"] = gFixture->finder->listModel()->rowCount();
    state.SetLabel(search.name);
}

void BM_FloorKeystroke(benchmark::State& state)
{
    const Search& search = kSearches[state.range(0)];
    bool flip = false;
    for (auto _ : state) {
        const QString& text = flip ? search.second : search.first;
        flip = !flip;
        QStringList shown;
        for (const QString& name : gFixture->names)
            if (name.contains(text, Qt::CaseInsensitive))
                shown << name;
        gFixture->floorModel->setStringList(shown);
        benchmark::DoNotOptimize(gFixture->floorModel->rowCount());
    }
    state.counters["listed"] = gFixture->floorModel->rowCount();
    state.SetLabel(search.name);
}

BENCHMARK(BM_FinderKeystroke)->DenseRange(0, 2)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FloorKeystroke)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

// Following another copy's change of one row while the finder is open: the told row read
// again and merged, beside every row read again (what a change cost before).
void BM_FinderFollowOneKey(benchmark::State& state)
{
    const QStringList keys{Catalogue()[0].arrayName + QStringLiteral("1")};
    for (auto _ : state) {
        gFixture->finder->followStore(keys);
        benchmark::DoNotOptimize(gFixture->finder->listModel()->rowCount());
    }
}

void BM_FinderFollowEveryRow(benchmark::State& state)
{
    for (auto _ : state) {
        gFixture->finder->followStore({});
        benchmark::DoNotOptimize(gFixture->finder->listModel()->rowCount());
    }
}

BENCHMARK(BM_FinderFollowOneKey)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FinderFollowEveryRow)->Unit(benchmark::kMicrosecond);

// The store's read of the told rows (up to MapStore::kKeysPerRead keys in one statement), beside
// as many rows read by one range of their numbers through the same recordset.
void BM_StoreReadKeys(benchmark::State& state)
{
    QStringList keys;
    for (int k = 1; k <= state.range(0); ++k)
        keys << Catalogue()[0].arrayName + QString::number(k);
    int turn = 0;
    for (auto _ : state) {
        // As many as were told, up to an eighth fewer (a statement of its own for each count).
        std::unique_ptr<Recordset> rs = gFixture->store.openMapList(keys.mid(turn++ % (keys.size() / 8)));
        benchmark::DoNotOptimize(rs->RecordCount());
        rs->Close();
    }
}

void BM_StoreReadRange(benchmark::State& state)
{
    for (auto _ : state) {
        std::unique_ptr<Recordset> rs = gCurrentDb().OpenRecordset(
            QStringLiteral("Select ItemName, CtlName From tblMap Where ID <= ?"), 1, 3, {qint64(state.range(0))});
        benchmark::DoNotOptimize(rs->RecordCount());
        rs->Close();
    }
}

BENCHMARK(BM_StoreReadKeys)->Arg(50)->Arg(500)->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK(BM_StoreReadRange)->Arg(50)->Arg(500)->Unit(benchmark::kMicrosecond)->Repetitions(5);

// The summary: each keystroke beside its floor, medians of the repetitions.
void printRatios(const FigureReporter& r)
{
    std::printf("\nOne keystroke over %d rows: finder vs. in-memory floor\n", kRows);
    for (int i = 0; i < 3; ++i) {
        std::string finderName = "BM_FinderKeystroke/";
        finderName += std::to_string(i);
        std::string floorName = "BM_FloorKeystroke/";
        floorName += std::to_string(i);
        const double finder = r.time(finderName);
        const double floor = r.time(floorName);
        if (finder <= 0 || floor <= 0)
            continue;
        std::printf("  %-7s finder %8.1f us   floor %8.1f us   ratio %.2f x   (of which the store's filter "
                    "%.1f us)\n",
                    kSearches[i].name, finder, floor, finder / floor,
                    r.counter(finderName, "filter_us"));
    }
    const double one = r.time("BM_FinderFollowOneKey");
    const double every = r.time("BM_FinderFollowEveryRow");
    if (one > 0 && every > 0)
        std::printf("Following one changed row over %d rows: the told row %8.1f us   every row read "
                    "again %8.1f us   ratio %.2f x\n",
                    kRows, one, every, one / every);
    for (const char* n : {"50", "500"}) {
        const double keys = r.time(std::string("BM_StoreReadKeys/") + n);
        const double range = r.time(std::string("BM_StoreReadRange/") + n);
        if (keys > 0 && range > 0)
            std::printf("%s rows read by their keys %8.1f us   the same number by one range %8.1f us   "
                        "ratio %.2f x\n",
                        n, keys, range, keys / range);
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    installStartup(); // the database is found as the program finds it
    benchmark::Initialize(&argc, argv);
    Fixture fixture;
    gFixture = &fixture;
    FigureReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printRatios(reporter);
    gFixture = nullptr;
    benchmark::Shutdown();
    return 0;
}
