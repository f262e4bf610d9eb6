// One keystroke in the building finder over 10,000 tblMap rows, beside a plain in-memory
// substring filter and refill of the same names measured in the same run.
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

#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>

namespace {

constexpr int kRows = 10000;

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
        finder = std::make_unique<frmMapFind>(nullptr);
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

void BM_FinderKeystroke(benchmark::State& state)
{
    const Search& search = kSearches[state.range(0)];
    auto* box = gFixture->finder->findChild<QLineEdit*>("txtFind");
    bool flip = false;
    for (auto _ : state) {
        box->setText(flip ? search.second : search.first);
        flip = !flip;
        benchmark::DoNotOptimize(gFixture->finder->listModel()->rowCount());
    }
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

// The store's share of a keystroke: the filter alone, on a recordset of its own.
void BM_StoreFilterOnly(benchmark::State& state)
{
    const Search& search = kSearches[state.range(0)];
    auto rs = gCurrentDb().OpenRecordset(frmMapFind::kMapStatement, 1, 3);
    bool flip = false;
    for (auto _ : state) {
        const QString& text = flip ? search.second : search.first;
        flip = !flip;
        rs->setFilter(QStringLiteral("ItemName LIKE ")
                      + QuotedLiteral(QLatin1Char('%') + text + QLatin1Char('%')));
        benchmark::DoNotOptimize(rs->RecordCount());
    }
    state.counters["listed"] = rs->RecordCount();
    state.SetLabel(search.name);
    rs->Close();
}

BENCHMARK(BM_FinderKeystroke)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FloorKeystroke)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StoreFilterOnly)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

// Keeps each run's time per iteration so the ratios can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        // With repetitions the median stands for the benchmark; otherwise its one run.
        for (const Run& run : runs) {
            const std::string name = run.run_name.str();
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                mTimes[name] = run.GetAdjustedRealTime();
                mFromMedian.insert(name);
            } else if (run.run_type == Run::RT_Iteration && run.iterations > 0
                       && !mFromMedian.count(name)) {
                mTimes[name] = run.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void printRatios() const
    {
        std::printf("\nOne keystroke over %d rows: finder vs. in-memory floor\n", kRows);
        for (int i = 0; i < 3; ++i) {
            std::string arg = "/";
            arg += std::to_string(i);
            const auto f = mTimes.find("BM_FinderKeystroke" + arg);
            const auto p = mTimes.find("BM_FloorKeystroke" + arg);
            const auto s = mTimes.find("BM_StoreFilterOnly" + arg);
            if (f == mTimes.end() || p == mTimes.end() || p->second <= 0)
                continue;
            std::printf("  %-7s finder %8.1f us   floor %8.1f us   ratio %.2f x", kSearches[i].name,
                        f->second, p->second, f->second / p->second);
            if (s != mTimes.end())
                std::printf("   (of which the store's filter %.1f us)", s->second);
            std::printf("\n");
        }
    }

private:
    std::map<std::string, double> mTimes;
    std::set<std::string> mFromMedian;
};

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
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    gFixture = nullptr;
    benchmark::Shutdown();
    return 0;
}
