// Converting an Access database beside its floor, libmdb reading the same tables alone: for
// dev-Data.mdb (the eleven tables) and testV2000.mdb (the largest sample file). Between them,
// the program's own reading of every row (AccessFile), which the conversion does twice, and
// the fixed cost it cannot avoid, an empty database made from the schema.
#include "store/access/accessfile.h"
#include "store/access/accessimport.h"
#include "store/schema.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <glib.h>
#include <mdbtools.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

const char* const kFixtures[] = {"dev-Data.mdb", "testV2000.mdb"};

// Each fixture copied once into a folder of the run's own.
QString copied(const std::string& fixture)
{
    static QTemporaryDir dir;
    const QString path = dir.filePath(QString::fromStdString(fixture));
    if (!QFileInfo::exists(path))
        QFile::copy(QStringLiteral(ACCESS_FIXTURES "/") + QString::fromStdString(fixture), path);
    return path;
}

// The whole conversion into a new file, which is removed after each run outside the timing.
void BM_Import(benchmark::State& state, const std::string& fixture)
{
    const QString source = copied(fixture);
    const QString target = QFileInfo(source).dir().filePath(QStringLiteral("converted.mdb"));
    qint64 rows = 0;
    for (auto _ : state) {
        const AccessImportReport report = ImportAccessDatabase(source, target);
        if (!report.ok) {
            state.SkipWithError(qPrintable(report.message));
            break;
        }
        rows = report.rowsWritten();
        state.PauseTiming();
        QFile::remove(target);
        state.ResumeTiming();
    }
    state.counters["rows"] = double(rows);
}

// A new, empty database from the schema, which every conversion starts with.
void BM_CreateEmptyDatabase(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("empty.mdb"));
    for (auto _ : state) {
        CreateEmptyDatabase(path);
        state.PauseTiming();
        QFile::remove(path);
        state.ResumeTiming();
    }
}

// The program's own reading: every row of every user table as values.
void BM_AccessFileRead(benchmark::State& state, const std::string& fixture)
{
    const QString source = copied(fixture);
    for (auto _ : state) {
        const auto file = AccessFile::open(source);
        qint64 values = 0;
        for (size_t t = 0; t < file->tables().size(); ++t)
            file->readRows(int(t), [&](const AccessRow& row) { values += qint64(row.size()); });
        benchmark::DoNotOptimize(values);
    }
}

// The floor: libmdb opening the file, reading its catalogue and fetching every row of every
// user table with each column bound, as its own programs do.
void BM_LibmdbRead(benchmark::State& state, const std::string& fixture)
{
    const QByteArray source = QFile::encodeName(copied(fixture));
    std::vector<std::vector<char>> buffers(MDB_MAX_COLS, std::vector<char>(MDB_BIND_SIZE));
    for (auto _ : state) {
        MdbHandle* mdb = mdb_open(source.constData(), MDB_NOFLAGS);
        mdb_read_catalog(mdb, MDB_TABLE);
        qint64 rows = 0;
        for (unsigned int i = 0; i < mdb->num_catalog; ++i) {
            auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb->catalog, i));
            if (!mdb_is_user_table(entry))
                continue;
            MdbTableDef* table = mdb_read_table(entry);
            mdb_read_columns(table);
            for (unsigned int c = 0; c < table->num_cols; ++c)
                mdb_bind_column(table, int(c) + 1, buffers[c].data(), nullptr);
            mdb_rewind_table(table);
            while (mdb_fetch_row(table))
                ++rows;
            mdb_free_tabledef(table);
        }
        mdb_close(mdb);
        benchmark::DoNotOptimize(rows);
    }
}

// Keeps each run's time so the ratios can be printed after the table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            mTimes[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
    // A single run's time in milliseconds, or the median when repetitions were asked for.
    double time(const std::string& name) const
    {
        for (const std::string& key : {name + "_median", name}) {
            const auto it = mTimes.find(key);
            if (it != mTimes.end())
                return it->second;
        }
        return 0;
    }

private:
    std::map<std::string, double> mTimes;
};

void printRatio(const RatioReporter& r, const std::string& figure, const std::string& floor)
{
    const double a = r.time(figure);
    const double b = r.time(floor);
    if (a <= 0 || b <= 0)
        return;
    std::printf("%-34s %9.3f ms   beside %-30s %9.3f ms   ratio %6.2f\n", figure.c_str(), a, floor.c_str(), b,
                a / b);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    for (const char* fixture : kFixtures) {
        const std::string name(fixture);
        benchmark::RegisterBenchmark(("BM_Import/" + name).c_str(), BM_Import, name)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BM_AccessFileRead/" + name).c_str(), BM_AccessFileRead, name)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BM_LibmdbRead/" + name).c_str(), BM_LibmdbRead, name)->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("BM_CreateEmptyDatabase", BM_CreateEmptyDatabase)->Unit(benchmark::kMillisecond);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    const double empty = reporter.time("BM_CreateEmptyDatabase");
    for (const char* fixture : kFixtures) {
        const std::string name(fixture);
        printRatio(reporter, "BM_Import/" + name, "BM_LibmdbRead/" + name);
        printRatio(reporter, "BM_AccessFileRead/" + name, "BM_LibmdbRead/" + name);
        const double import = reporter.time("BM_Import/" + name);
        const double floor = reporter.time("BM_LibmdbRead/" + name);
        if (import > 0 && floor > 0 && empty > 0)
            std::printf("  BM_Import/%s beyond an empty database (%.3f ms): %.3f ms, %.2f x the libmdb read\n",
                        name.c_str(), empty, import - empty, (import - empty) / floor);
    }
    benchmark::Shutdown();
    return 0;
}
