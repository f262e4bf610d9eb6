// Many desks on one server database, beside nothing but themselves: that many headless desks
// (desk_follower) follow the map while this process places icons; each release is timed until
// every desk has read its row back, and then the idle desks' cost is measured, on the server
// (its backends' processor time and memory) and on the desks. Run as
// pg_virtualenv -t build/bin/bench_manydesks.
#include "benchpg.h"
#include "figures.h"

#include "board/currentdbmapstore.h"
#include "store/connection.h"
#include "store/currentdb.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlDatabase>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

void useServer(const ServerMap& m)
{
    resetCurrentDbForTesting();
    const QString address = m.address;
    setDatabaseLocator([address] { return std::optional<QString>(address); });
}

long long monotonicNs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

// Processor time a process has used, milliseconds (utime and stime of /proc/PID/stat).
double cpuMsOf(long long pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    double ticks = 0;
    for (int i = 3; fields >> field; ++i) {
        if (i == 14 || i == 15)
            ticks += std::stod(field);
        if (i == 15)
            break;
    }
    return ticks * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

// A field of /proc/PID/smaps_rollup, kilobytes.
double rollupKb(long long pid, const char* field)
{
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string line;
    while (std::getline(rollup, line)) {
        if (line.rfind(field, 0) == 0)
            return std::stod(line.substr(std::strlen(field)));
    }
    return 0;
}

// One headless desk (desk_follower) following the map, and what it has seen.
struct Desk {
    std::unique_ptr<QProcess> process;
    QByteArray pending;
    bool ready = false;
    std::map<QByteArray, long long> seen; // key -> when its row was read back
    void read()
    {
        pending += process->readAllStandardOutput();
        qsizetype end = 0;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QList<QByteArray> words = pending.left(end).split(' ');
            pending.remove(0, end + 1);
            if (words.value(0) == "ready")
                ready = true;
            else if (words.value(0) == "seen" && words.size() == 3)
                seen[words[1]] = words[2].toLongLong();
        }
    }
};

bool waitFor(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Arg: desks. That many headless desks follow one server database (10,000 icons); this
// process is the desk that places: each round one first release (the key claimed, its row
// added), timed from the release's start to each desk having read the row back. Then all sit
// idle for 10 s: the processor time of the server's backends serving them and of the desks
// themselves, and each backend's memory.
void BM_ManyDesks(benchmark::State& state)
{
    const int count = int(state.range(0));
    const ServerMap& map = serverMap(10000);
    const QString address = map.address + QStringLiteral("?application_name=tolvarin_desk");
    std::vector<Desk> desks(static_cast<size_t>(count));
    for (Desk& desk : desks) {
        desk.process = std::make_unique<QProcess>();
        Desk* d = &desk;
        QObject::connect(desk.process.get(), &QProcess::readyReadStandardOutput, [d] { d->read(); });
        desk.process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        desk.process->start(QStringLiteral(DESK_FOLLOWER_PATH), {address});
    }
    if (!waitFor([&] { return std::all_of(desks.begin(), desks.end(), [](const Desk& d) { return d.ready; }); }, 120000)) {
        state.SkipWithError("the desks did not all start");
        return;
    }
    useServer(map);
    CurrentDbMapStore placing(gCurrentDb);
    std::vector<double> all, slowest;
    QRandomGenerator random(11);
    int round = 0;
    for (auto _ : state) {
        ++round;
        waitFor([] { return false; }, int(random.bounded(50, 150)));
        const int index = 20000 + round;
        const QByteArray key = "usrPost" + QByteArray::number(index);
        const long long start = monotonicNs();
        placing.claimMapRow(index, 32766, [](int) { return true; }, [&](int i) {
            return MapRow{QStringLiteral("usrPost%1").arg(i), QStringLiteral("邮政网点%1").arg(i + 1),
                          1000.0f, 2000.0f, 540.0f, 1095.0f};
        });
        const bool reached = waitFor([&] {
            return std::all_of(desks.begin(), desks.end(), [&](const Desk& d) { return d.seen.count(key) != 0; });
        }, 10000);
        double worst = 0;
        for (const Desk& d : desks) {
            const auto it = d.seen.find(key);
            if (it == d.seen.end())
                continue;
            const double ms = double(it->second - start) / 1e6;
            all.push_back(ms);
            worst = std::max(worst, ms);
        }
        slowest.push_back(reached ? worst : 10000.0);
        state.SetIterationTime(worst / 1e3);
    }

    // Idle: the backends serving the desks, and the desks.
    PGconn* c = connectTo(map.name);
    PGresult* r = PQexec(c, "SELECT pid FROM pg_stat_activity WHERE application_name = 'tolvarin_desk'");
    std::vector<long long> backends;
    for (int i = 0; i < PQntuples(r); ++i)
        backends.push_back(std::atoll(PQgetvalue(r, i, 0)));
    PQclear(r);
    PQfinish(c);
    const auto sum = [](const std::vector<long long>& pids) {
        double ms = 0;
        for (long long pid : pids)
            ms += cpuMsOf(pid);
        return ms;
    };
    std::vector<long long> deskPids;
    for (const Desk& d : desks)
        deskPids.push_back(d.process->processId());
    const double serverBefore = sum(backends), desksBefore = sum(deskPids);
    constexpr int kIdleMs = 10000;
    waitFor([] { return false; }, kIdleMs);
    const double serverIdle = (sum(backends) - serverBefore) / (kIdleMs / 1000.0) / double(backends.size());
    const double desksIdle = (sum(deskPids) - desksBefore) / (kIdleMs / 1000.0) / double(count);
    double pss = 0, priv = 0;
    for (long long pid : backends) {
        pss += rollupKb(pid, "Pss:");
        priv += rollupKb(pid, "Private_Dirty:") + rollupKb(pid, "Private_Clean:");
    }
    for (Desk& d : desks) {
        d.process->closeWriteChannel();
        d.process->waitForFinished(10000);
    }
    resetCurrentDbForTesting();
    setDatabaseLocator({});
    state.counters["desks"] = count;
    state.counters["backends"] = double(backends.size());
    state.counters["median_ms"] = FigureReporter::median(all);
    state.counters["all_reached_median_ms"] = FigureReporter::median(slowest);
    state.counters["all_reached_worst_ms"] = slowest.empty() ? 0 : *std::max_element(slowest.begin(), slowest.end());
    state.counters["idle_server_cpu_ms_per_s_per_desk"] = serverIdle;
    state.counters["idle_desk_cpu_ms_per_s"] = desksIdle;
    state.counters["backend_pss_kb"] = backends.empty() ? 0 : pss / double(backends.size());
    state.counters["backend_private_kb"] = backends.empty() ? 0 : priv / double(backends.size());
}
BENCHMARK(BM_ManyDesks)->Arg(50)->Iterations(30)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (!serverNamed("bench_manydesks"))
        return 0;
    benchmark::Initialize(&argc, argv);
    FigureReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    resetCurrentDbForTesting();
    for (const QString& name : QSqlDatabase::connectionNames())
        CloseConnection(name);
    dropMadeDatabases();
    return 0;
}
