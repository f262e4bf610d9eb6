// Opening a record form from the menu on 100,000 records, beside a plain sqlite3 read of the same rows.
#include "figures.h"
#include "quietdialogs.h"
#include "app/startup.h"
#include "base/modini.h"
#include "base/seams.h"
#include "records/formdata.h"
#include "records/recordform.h"
#include "records/recordforms.h"
#include "store/catalogue.h"
#include "store/connection.h"
#include "store/currentdb.h"
#include "store/recordset.h"
#include "store/schema.h"
#include "store/transaction.h"

#include <QApplication>
#include <QTableView>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <string>
#include <variant>
#include <vector>

namespace {

constexpr int kRows = 100000;
QString gDatabasePath;


void fillHotels()
{
    Transaction t(gCurrentDb().connectionName());
    for (int i = 0; i < kRows; ++i)
        gCurrentDb().ExeSql(QStringLiteral("insert into [酒店宾馆] (名称, 电话, 电子邮箱, 房间数目, 级别) "
                                           "values (?, ?, ?, ?, ?)"),
                            {QStringLiteral("宾馆%1").arg(i), QStringLiteral("0571-%1").arg(80000000 + i),
                             QStringLiteral("hotel%1@example.org").arg(i), 20 + i % 300,
                             QStringLiteral("%1星").arg(1 + i % 5)});
    t.commit();
}

// Floor: the same select, every row stepped and every value taken out, with sqlite3 alone.
void BM_PlainSqliteRead(benchmark::State& state)
{
    using Value = std::variant<std::monostate, sqlite3_int64, double, std::string>;
    const QByteArray path = gDatabasePath.toUtf8();
    const QByteArray sql = RecordFormData(0).recordSource.toUtf8();
    for (auto _ : state) {
        sqlite3* db = nullptr;
        sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db, sql.constData(), -1, &stmt, nullptr);
        std::vector<std::vector<Value>> rows;
        const int columns = sqlite3_column_count(stmt);
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            std::vector<Value> row(columns);
            for (int c = 0; c < columns; ++c) {
                switch (sqlite3_column_type(stmt, c)) {
                case SQLITE_INTEGER: row[c] = sqlite3_column_int64(stmt, c); break;
                case SQLITE_FLOAT: row[c] = sqlite3_column_double(stmt, c); break;
                case SQLITE_NULL: break;
                default:
                    row[c] = std::string(reinterpret_cast<const char*>(sqlite3_column_text(stmt, c)),
                                         sqlite3_column_bytes(stmt, c));
                }
            }
            rows.push_back(std::move(row));
        }
        sqlite3_finalize(stmt);
        sqlite3_close(db);
        if (int(rows.size()) != kRows)
            state.SkipWithError("wrong row count");
        benchmark::DoNotOptimize(rows.data());
    }
    state.counters["rows"] = kRows;
}

// The form opened from the menu: load (its own connection, every row fetched) and the first
// painting of the grid.
void BM_OpenFormFromMenu(benchmark::State& state)
{
    const Category& hotel = Catalogue().at(0);
    for (auto _ : state) {
        ShowCategoryForm(hotel, RecordDesk{gCurrentDb});
        auto* form = qobject_cast<RecordForm*>(LoadedCategoryForm(hotel));
        QCoreApplication::processEvents();
        // Painting into a picture makes the grid draw its first page whatever the platform shows.
        benchmark::DoNotOptimize(form->grdDataGrid()->viewport()->grab());
        if (!form->recordset() || form->grdDataGrid()->model()->rowCount() != kRows)
            state.SkipWithError("form did not show every row");
        state.PauseTiming();
        delete form;
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["rows"] = kRows;
}

// Between the two: the store's recordset alone on the same statement (every row fetched),
// to tell the store's share of the opening from the form's.
void BM_RecordsetOpen(benchmark::State& state)
{
    const QString connection = OpenConnection(gConnectionString);
    const QString source = RecordFormData(0).recordSource;
    for (auto _ : state) {
        auto rs = Recordset::open(connection, source);
        if (rs->RecordCount() != kRows)
            state.SkipWithError("wrong row count");
    }
    CloseConnection(connection);
}

// Floor of scrolling: repainting the grid where it stands.
void BM_RepaintGridInPlace(benchmark::State& state)
{
    const Category& hotel = Catalogue().at(0);
    ShowCategoryForm(hotel, RecordDesk{gCurrentDb});
    auto* form = qobject_cast<RecordForm*>(LoadedCategoryForm(hotel));
    QTableView* grid = form->grdDataGrid();
    QCoreApplication::processEvents();
    for (auto _ : state)
        benchmark::DoNotOptimize(grid->viewport()->grab());
    delete form;
}

// Scrolling: the grid jumps through the table as a user drags the scroll bar.
void BM_ScrollGrid(benchmark::State& state)
{
    const Category& hotel = Catalogue().at(0);
    ShowCategoryForm(hotel, RecordDesk{gCurrentDb});
    auto* form = qobject_cast<RecordForm*>(LoadedCategoryForm(hotel));
    QTableView* grid = form->grdDataGrid();
    QCoreApplication::processEvents();
    int step = 0;
    for (auto _ : state) {
        grid->scrollTo(grid->model()->index((step * 7919) % kRows, 1));
        benchmark::DoNotOptimize(grid->viewport()->grab());
        ++step;
    }
    delete form;
}

class RatioReporter : public FigureReporter {
public:
    void Finalize() override
    {
        FigureReporter::Finalize();
        const double floor = time("BM_PlainSqliteRead");
        const double open = time("BM_OpenFormFromMenu");
        const double store = time("BM_RecordsetOpen");
        if (floor > 0 && open > 0)
            std::printf("\nOpening the hotel form on %d records: %.1f ms; plain sqlite3 read of the same rows: "
                        "%.1f ms; ratio %.2f x (target 1.5 x)\n",
                        kRows, open, floor, open / floor);
        if (floor > 0 && store > 0)
            std::printf("  the store's recordset alone on the same rows: %.1f ms, %.2f x the plain read\n", store,
                        store / floor);
        const double still = time("BM_RepaintGridInPlace");
        const double scroll = time("BM_ScrollGrid");
        if (still > 0 && scroll > 0)
            std::printf("Scrolling the grid to a far row and painting: %.1f us; painting in place: %.1f us; "
                        "ratio %.2f x\n",
                        scroll, still, scroll / still);
    }
};

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    installStartup(); // the database is found as the program finds it
    QTemporaryDir dir;
    QuietDialogs dialogs;
    setDialogs(&dialogs);
    setAppFolderForTesting(dir.path());
    gDatabasePath = dir.filePath(QStringLiteral("Data.mdb"));
    CreateEmptyDatabase(gDatabasePath);
    gCurrentDb();
    fillHotels();

    benchmark::RegisterBenchmark("BM_PlainSqliteRead", BM_PlainSqliteRead)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_OpenFormFromMenu", BM_OpenFormFromMenu)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_RecordsetOpen", BM_RecordsetOpen)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_RepaintGridInPlace", BM_RepaintGridInPlace)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("BM_ScrollGrid", BM_ScrollGrid)->Unit(benchmark::kMicrosecond);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // Closed while Qt Sql still stands: left to the exit handlers, the connection outlived it.
    resetCurrentDbForTesting();
    setDialogs(nullptr);
    return 0;
}
