// A desk on a server, beside its floors in the same run: the drag of a toolbox icon at 100,
// 10,000 and 100,000 stored icons (mouse-up to the row on the server) beside the same
// statements in plain libpq; the start on a server (LoadMap and the first paint, the heap it
// keeps and the peak of resident memory it takes) beside the same map on a file. Run as pg_virtualenv -t build/bin/bench_desks.
#include "benchpg.h"
#include "boardsession.h"
#include "benchsql.h"
#include "figures.h"
#include "quietdialogs.h"

#include "app/startup.h"
#include "base/modini.h"
#include "base/seams.h"
#include "store/connection.h"
#include "store/schema.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QSqlDatabase>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sqlite3.h>

#include <cstring>
#include <fstream>
#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace {

struct FileMap {
    QTemporaryDir dir;
    QString path() const { return dir.filePath(QStringLiteral("Data.mdb")); }
};

const FileMap& fileMap(int stored)
{
    static std::map<int, std::unique_ptr<FileMap>> maps;
    auto& slot = maps[stored];
    if (slot)
        return *slot;
    slot = std::make_unique<FileMap>();
    CreateEmptyDatabase(slot->path());
    sqlite3* h = nullptr;
    sqlite3_open(slot->path().toUtf8().constData(), &h);
    const QString fill = QStringLiteral("INSERT INTO tblMap (CtlName, ItemName, \"Top\", \"Left\", "
                                        "\"Height\", \"Width\") ")
        + QString::fromUtf8(kLayout).arg(
            QStringLiteral("(WITH RECURSIVE s(n) AS (SELECT 0 UNION ALL SELECT n + 1 FROM s WHERE n + 1 < %1) "
                           "SELECT n FROM s)")
                .arg(stored));
    sqliteExec(h, fill.toUtf8().constData());
    sqlite3_close(h);
    return *slot;
}

void useServer(const ServerMap& m)
{
    resetCurrentDbForTesting();
    const QString address = m.address;
    setDatabaseLocator([address] { return std::optional<QString>(address); });
}

void useFile(const FileMap& m)
{
    resetCurrentDbForTesting();
    const QString path = m.path();
    setDatabaseLocator([path] { return std::optional<QString>(path); });
}

// The floor of a first release: the key claimed under the lock of claims (the lock, the key
// looked for, the row added, commit) and its record added (looked for, added, commit), each
// statement prepared once, in plain libpq.
class PlainClaims {
public:
    explicit PlainClaims(const std::string& db) : mConn(connectTo(db))
    {
        prepare("lock", "SELECT pg_advisory_xact_lock($1)");
        prepare("find", "SELECT \"ID\" FROM \"tblMap\" WHERE \"CtlName\" = $1 LIMIT 1");
        prepare("insert", "INSERT INTO \"tblMap\" (\"CtlName\", \"ItemName\", \"Top\", \"Left\", "
                          "\"Height\", \"Width\") VALUES ($1, $2, $3, $4, $5, $6)");
        prepare("record", "SELECT \"编号\" FROM \"企业工厂\" WHERE \"企业名称\" = $1");
        prepare("addRecord", "INSERT INTO \"企业工厂\" (\"企业名称\") VALUES ($1)");
    }
    ~PlainClaims() { PQfinish(mConn); }

    void claim(int i)
    {
        const std::string key = "plainFactory" + std::to_string(i);
        const std::string caption = "企业工厂plain" + std::to_string(i);
        const std::string lock = std::to_string(1);
        run(mConn, "BEGIN");
        exec("lock", {lock.c_str()});
        if (PQntuples(exec("find", {key.c_str()}).get()) == 0)
            exec("insert", {key.c_str(), caption.c_str(), "1000", "2000", "540", "1095"});
        run(mConn, "COMMIT");
        run(mConn, "BEGIN");
        if (PQntuples(exec("record", {caption.c_str()}).get()) == 0)
            exec("addRecord", {caption.c_str()});
        run(mConn, "COMMIT");
    }

private:
    struct Clear {
        void operator()(PGresult* r) const { PQclear(r); }
    };
    using Result = std::unique_ptr<PGresult, Clear>;
    void prepare(const char* name, const char* sql) { PQclear(PQprepare(mConn, name, sql, 0, nullptr)); }
    Result exec(const char* name, std::initializer_list<const char*> values)
    {
        std::vector<const char*> v(values);
        Result r(PQexecPrepared(mConn, name, int(v.size()), v.data(), nullptr, nullptr, 0));
        if (PQresultStatus(r.get()) != PGRES_COMMAND_OK && PQresultStatus(r.get()) != PGRES_TUPLES_OK) {
            std::fprintf(stderr, "bench_desks: %s: %s\n", name, PQerrorMessage(mConn));
            std::exit(1);
        }
        return r;
    }
    PGconn* mConn;
};

constexpr int kDragSizes[] = {100, 10000, 100000};

// Drags of the factory toolbox icon on a server map: sessions at 100, 10,000 and 100,000 stored
// icons in turn, four drags each (the three after the first counted), then the plain-libpq
// floor on the largest and on the smallest. Ratios: 100,000 over 100, and 100,000 over the
// floor; beside them the processor time of the program's releases (the rest is the wait).
void BM_ServerDrag(benchmark::State& state)
{
    std::map<int, std::vector<double>> at;
    std::map<int, std::vector<double>> cpu;
    std::vector<double> floor;
    std::vector<double> floorSmall;
    PlainClaims plain(serverMap(100000).name);
    PlainClaims plainSmall(serverMap(100).name);
    int n = 0;
    const auto claimTimed = [&n](PlainClaims& claims, std::vector<double>* into) {
        QElapsedTimer timer;
        timer.start();
        claims.claim(n++);
        into->push_back(double(timer.nsecsElapsed()) / 1e6);
    };
    for (auto _ : state) {
        for (int stored : kDragSizes) {
            useServer(serverMap(stored));
            BoardSession session;
            session.start();
            session.dragToolbox(n++);
            for (int i = 0; i < 3; ++i) {
                at[stored].push_back(session.dragToolbox(n++));
                cpu[stored].push_back(session.releaseCpuMs());
            }
            session.stop();
        }
        for (int i = 0; i < 3; ++i) {
            claimTimed(plain, &floor);
            claimTimed(plainSmall, &floorSmall);
        }
        state.SetIterationTime(at[100000].back() / 1e3);
    }
    for (int stored : kDragSizes) {
        state.counters["at_" + std::to_string(stored) + "_ms"] = FigureReporter::median(at[stored]);
        state.counters["cpu_" + std::to_string(stored) + "_ms"] = FigureReporter::median(cpu[stored]);
    }
    state.counters["libpq_ms"] = FigureReporter::median(floor);
    state.counters["libpq_at_100_ms"] = FigureReporter::median(floorSmall);
    state.counters["ratio_100000_to_100"] = FigureReporter::median(at[100000]) / FigureReporter::median(at[100]);
    state.counters["ratio_to_libpq"] = FigureReporter::median(at[100000]) / FigureReporter::median(floor);
    setDatabaseLocator({});
}
BENCHMARK(BM_ServerDrag)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

double heapBytes()
{
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks) + double(info.hblkhd);
}

// Resident memory now, or its peak since the last reset, bytes.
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

// One start: the board built, loaded and painted once; returns ms, the heap it keeps and the
// most memory it took above what was resident before.
double startOnce(double* keptBytes, double* peakBytes = nullptr)
{
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
    const double rss = statusBytes("VmRSS:");
    const double before = heapBytes();
    QElapsedTimer timer;
    timer.start();
    QGraphicsScene scene;
    scene.setItemIndexMethod(QGraphicsScene::NoIndex);
    const QRectF view(0, 0, BoardSession::kViewWidthPx * BoardSession::kTwipsPerPixel,
                      BoardSession::kViewHeightPx * BoardSession::kTwipsPerPixel);
    scene.setSceneRect(view);
    Board board(&scene, std::make_unique<CurrentDbMapStore>(gCurrentDb));
    board.LoadMap();
    QImage image(BoardSession::kViewWidthPx, BoardSession::kViewHeightPx, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    scene.render(&painter, QRectF(image.rect()), view);
    painter.end();
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    *keptBytes = heapBytes() - before;
    if (peakBytes)
        *peakBytes = statusBytes("VmHWM:") - rss;
    return ms;
}

// The start on a server beside the same map on a file, interleaved: time to the first paint
// and the heap the loaded board keeps (the connection already open on both, as the
// program's prompt and connection come before LoadMap).
void BM_ServerStart(benchmark::State& state)
{
    const int stored = int(state.range(0));
    const ServerMap& server = serverMap(stored);
    const FileMap& file = fileMap(stored);
    std::vector<double> serverMs, fileMs, serverBytes, fileBytes, serverPeak, filePeak;
    double kept = 0, peak = 0;
    for (auto _ : state) {
        useFile(file);
        startOnce(&kept); // the connection opened outside the measurement
        fileMs.push_back(startOnce(&kept, &peak));
        fileBytes.push_back(kept);
        filePeak.push_back(peak);
        useServer(server);
        startOnce(&kept);
        serverMs.push_back(startOnce(&kept, &peak));
        serverBytes.push_back(kept);
        serverPeak.push_back(peak);
        state.SetIterationTime(serverMs.back() / 1e3);
    }
    resetCurrentDbForTesting();
    setDatabaseLocator({});
    const auto med = [](const std::vector<double>& v) { return FigureReporter::median(v); };
    state.counters["server_ms"] = med(serverMs);
    state.counters["file_ms"] = med(fileMs);
    state.counters["time_ratio"] = med(serverMs) / med(fileMs);
    state.counters["server_bytes_per_icon"] = med(serverBytes) / stored;
    state.counters["file_bytes_per_icon"] = med(fileBytes) / stored;
    state.counters["memory_ratio"] = med(serverBytes) / med(fileBytes);
    state.counters["server_peak_bytes_per_icon"] = med(serverPeak) / stored;
    state.counters["file_peak_bytes_per_icon"] = med(filePeak) / stored;
    state.counters["peak_ratio"] = med(serverPeak) / med(filePeak);
}
BENCHMARK(BM_ServerStart)->Arg(10000)->Arg(100000)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (!serverNamed("bench_desks"))
        return 0;
    QuietDialogs dialogs;
    setDialogs(&dialogs);
    benchmark::Initialize(&argc, argv);
    FigureReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    resetCurrentDbForTesting();
    for (const QString& name : QSqlDatabase::connectionNames())
        CloseConnection(name);
    dropMadeDatabases();
    setDialogs(nullptr);
    return 0;
}
