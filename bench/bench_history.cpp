// What the change history costs the work it records: a release (the icon's row rewritten as
// the board's store does it) and a record update (a record's field written back, as 更新
// does), each on a file that keeps history beside the same file without it; the look at this
// desk's undo steps in a year's worth of history; and the bytes one change adds to the file.
#include "benchpg.h"
#include "figures.h"
#include "store/changehistory.h"
#include "store/connection.h"
#include "store/engine.h"
#include "store/historyundo.h"
#include "store/recordset.h"
#include "store/schema.h"
#include "store/sqlite/sqlitechangefeed.h"
#include "store/transaction.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <ctime>
#include <cstdio>
#include <vector>
#include <map>
#include <memory>
#include <string>

namespace {

constexpr int kRows = 1000;

struct Fixture {
    QTemporaryDir dir;
    QString path;
    QString connection;
};

QString connectionString(const QString& path)
{
    return QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source='") + path
        + QStringLiteral("';Persist Security Info=False;Mode=Share Deny None;");
}

// A file of kRows icons and kRows hotel records, with the history (1) or without it (0); with
// history entries rows of it already there (other desks' changes), filled with plain SQLite.
Fixture& fixture(bool history, int entries = 0)
{
    static std::map<std::pair<bool, int>, std::unique_ptr<Fixture>> fixtures;
    auto& slot = fixtures[{history, entries}];
    if (slot)
        return *slot;
    slot = std::make_unique<Fixture>();
    slot->path = slot->dir.filePath(QStringLiteral("Data.mdb"));
    CreateEmptyDatabase(slot->path);
    sqlite3* db = nullptr;
    sqlite3_open(slot->path.toUtf8().constData(), &db);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    for (int i = 1; i <= kRows; ++i) {
        const std::string sql = "INSERT INTO tblMap (CtlName, ItemName, Top, Left, Height, Width) VALUES ('usrHotel"
            + std::to_string(i) + "', '酒店宾馆" + std::to_string(i + 1) + "', 100, 200, 540, 1095);"
            + "INSERT INTO 酒店宾馆 (名称, 电话) VALUES ('酒店宾馆" + std::to_string(i + 1) + "', '0');";
        sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    slot->connection = OpenConnection(connectionString(slot->path));
    // Either file as the program keeps it: the change log that following other copies needs
    // is there on both.
    EnsureChangeLog(slot->connection);
    if (history) {
        history::EnsureChangeHistory(slot->connection);
        // The first change, a record's, before all the others: the one an old restore takes back.
        if (entries > 0)
        if (entries > 0) {
            Transaction first(slot->connection);
            auto rs = Recordset::open(slot->connection, QStringLiteral("Select * From [酒店宾馆] Where [编号]=1"));
            rs->setField(QStringLiteral("电话"), QStringLiteral("first"));
            rs->UpdateBatch(slot->connection);
            first.commit();
        }
        sqlite3_open(slot->path.toUtf8().constData(), &db);
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        // Each a change of its own, numbered as its entry, as the program writes them.
        if (entries > 0)
            sqlite3_exec(db, ("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < "
                          + std::to_string(entries - 1) + ") INSERT INTO tolvarin_history (entry_id, changed_at, "
                          "change_id, desk, login, kind, tbl, row_key, action, name, ctl, before_row, after_row) "
                          "SELECT m + i, '2026-06-01', m + i, 'desk' || (i % 20), 'clerk', 'edit', 'tblMap', i % "
                          + std::to_string(kRows) + " + 1, 'update', '酒店宾馆', 'usrHotel1', "
                          "'{\"Top\":100.0,\"Left\":200.0}', '{\"Top\":150.0,\"Left\":250.0}' "
                          "FROM n, (SELECT coalesce(max(entry_id), 0) + 1 AS m FROM tolvarin_history)")
                             .c_str(),
                     nullptr, nullptr, nullptr);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    return *slot;
}

// A release of a stored icon, as the board's store writes it: the row read and all six
// columns set in one transaction (only the position differs).
void release(const QString& connection, int i, int step)
{
    Transaction transaction(connection);
    auto rs = Recordset::open(connection, QStringLiteral("Select * From tblMap Where CtlName=?"),
                              {QStringLiteral("usrHotel%1").arg(i % kRows + 1)});
    rs->setField(QStringLiteral("CtlName"), QStringLiteral("usrHotel%1").arg(i % kRows + 1));
    rs->setField(QStringLiteral("ItemName"), QStringLiteral("酒店宾馆%1").arg(i % kRows + 2));
    rs->setField(QStringLiteral("Top"), double(100 + step));
    rs->setField(QStringLiteral("Left"), double(200 + step));
    rs->setField(QStringLiteral("Height"), 540.0);
    rs->setField(QStringLiteral("Width"), 1095.0);
    rs->Update();
    transaction.commit();
}

void BM_Release(benchmark::State& state)
{
    Fixture& f = fixture(state.range(0) != 0);
    // Never the values already stored, in any repetition: every release writes.
    static int counter[2] = {0, 0};
    int& i = counter[state.range(0) != 0];
    for (auto _ : state) {
        release(f.connection, i, 1 + i);
        ++i;
    }
}

// 更新 on a record: the field written back in one transaction.
void BM_RecordUpdate(benchmark::State& state)
{
    Fixture& f = fixture(state.range(0) != 0);
    static int counter[2] = {0, 0};
    int& i = counter[state.range(0) != 0];
    for (auto _ : state) {
        Transaction transaction(f.connection);
        auto rs = Recordset::open(f.connection, QStringLiteral("Select * From [酒店宾馆] Where [编号]=?"),
                                  {i % kRows + 1});
        rs->setField(QStringLiteral("电话"), QString::number(i));
        rs->UpdateBatch(f.connection);
        transaction.commit();
        ++i;
    }
}

// The look 撤销 makes before it writes: this desk's steps, among entries of 20 desks, and a
// desk's that has none among them.
void BM_DeskSteps(benchmark::State& state)
{
    Fixture& f = fixture(true, int(state.range(0)));
    const history::Identity who{QStringLiteral("desk7"), QStringLiteral("clerk")};
    const history::Identity stranger{QStringLiteral("desk-new"), QStringLiteral("clerk")};
    for (auto _ : state) {
        benchmark::DoNotOptimize(history::ReadDeskSteps(f.connection, who).undo);
        benchmark::DoNotOptimize(history::ReadDeskSteps(f.connection, stranger).undo);
    }
}

// 恢复 of the oldest change (a record's field) with a year of other desks' changes after it:
// the change's entries read, its row's later writers looked for (none of the others wrote
// it) and its inverse written; between two, untimed, the restore is undone again.
void BM_OldRestoreLook(benchmark::State& state)
{
    Fixture& f = fixture(true, int(state.range(0)));
    const qint64 first = history::ReadEntries(f.connection, [] {
                             history::Filter oldest;
                             oldest.table = QStringLiteral("酒店宾馆");
                             oldest.limit = 1000000;
                             return oldest;
                         }())
                             .last()
                             .change;
    struct NoMapRows : history::MapRowWriter {
        bool removeMapRow(qint64) override { return false; }
        void restoreMapRow(qint64, const QVariantMap&) override {}
        bool rewriteMapRow(qint64, const QVariantMap&) override { return false; }
    } noMapRows;
    for (auto _ : state) {
        const history::Inversion inverse =
            history::InvertChange(f.connection, first, history::ChangeKind::Restore, noMapRows);
        state.PauseTiming();
        if (inverse.done) {
            // Taken back: the first change stands again for the next look.
            history::InvertChange(f.connection, inverse.change, history::ChangeKind::Undo, noMapRows);
        }
        state.ResumeTiming();
    }
}

BENCHMARK(BM_Release)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Repetitions(5)->MinTime(0.5);
BENCHMARK(BM_RecordUpdate)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Repetitions(5)->MinTime(0.5);
BENCHMARK(BM_DeskSteps)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Repetitions(3);
// A year of a busy office: 200 changes a day at each of 20 desks.
BENCHMARK(BM_OldRestoreLook)->Arg(1460000)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3);

// The file's growth per change: n moves on a file with history beside the same on one without.
double bytesPerChange(int n)
{
    Fixture& with = fixture(true, -1);
    Fixture& without = fixture(false, -1);
    const qint64 w0 = QFileInfo(with.path).size();
    const qint64 o0 = QFileInfo(without.path).size();
    for (int i = 0; i < n; ++i) {
        release(with.connection, i, 1 + i);
        release(without.connection, i, 1 + i);
    }
    return double((QFileInfo(with.path).size() - w0) - (QFileInfo(without.path).size() - o0)) / n;
}

// A server database of kRows icons and kRows hotel records, with the history or without it;
// a connection of the program on it.
QString serverConnection(bool history)
{
    const std::string name = makeServerDatabase();
    const QString address = addressOf(name);
    CreateEmptyDatabase(address);
    PGconn* c = connectTo(name);
    run(c, ("INSERT INTO \"tblMap\" (\"CtlName\", \"ItemName\", \"Top\", \"Left\", \"Height\", \"Width\") "
            "SELECT 'usrHotel' || i, '酒店宾馆' || (i + 1), 100, 200, 540, 1095 FROM generate_series(1, "
            + std::to_string(kRows) + ") i; INSERT INTO \"酒店宾馆\" (\"名称\", \"电话\") SELECT '酒店宾馆' || (i + 1), "
            "'0' FROM generate_series(1, " + std::to_string(kRows) + ") i")
               .c_str());
    run(c, "VACUUM ANALYZE");
    PQfinish(c);
    const QString connection = OpenConnection(ConnectionStringFor(address));
    if (history)
        history::EnsureChangeHistory(connection);
    return connection;
}

// What inTurns measured: the medians of the wall times, and the means of this process's CPU
// time (the client's share, apart from the server's), milliseconds.
struct Turns {
    double with = 0;
    double without = 0;
    double cpuWith = 0;
    double cpuWithout = 0;
};

double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// The same work taken in turns on either file, n times each, so that a disk shared with other
// work weighs on both alike.
template <typename Work>
Turns inTurns(int n, Work work, const QString& withHistory, const QString& withoutHistory)
{
    std::vector<double> with, without;
    Turns turns;
    static int step = 100000;
    for (int i = 0; i < n; ++i) {
        ++step;
        for (const bool history : {false, true}) {
            const double cpu = threadCpuMs();
            const auto start = std::chrono::steady_clock::now();
            work(history ? withHistory : withoutHistory, i, step);
            const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
            (history ? with : without).push_back(took.count());
            (history ? turns.cpuWith : turns.cpuWithout) += (threadCpuMs() - cpu) / n;
        }
    }
    turns.with = FigureReporter::median(with);
    turns.without = FigureReporter::median(without);
    return turns;
}

// The processor time the server process of a connection has had so far, milliseconds, from its
// schedstat (a server on this machine; 0 for one elsewhere): what load leaves out of wall time.
double backendCpuMs(const QString& connection)
{
    const QSqlDatabase db = QSqlDatabase::database(connection);
    const qint64 pid = EngineOf(db).execute(db, QStringLiteral("SELECT pg_backend_pid()")).rows.value(0).value(0).toLongLong();
    std::FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/schedstat").c_str(), "r");
    unsigned long long ns = 0;
    if (f) {
        if (std::fscanf(f, "%llu", &ns) != 1)
            ns = 0;
        std::fclose(f);
    }
    return double(ns) / 1e6;
}

void printTurns(const char* name, const Turns& t)
{
    std::printf("%-28s %10.3f ms   beside the same without history %10.3f ms   ratio %6.2f   "
                "client CPU %.3f beside %.3f ms\n",
                name, t.with, t.without, t.with / t.without, t.cpuWith, t.cpuWithout);
}

void recordUpdate(const QString& connection, int i, int step)
{
    Transaction transaction(connection);
    auto rs = Recordset::open(connection, QStringLiteral("Select * From [酒店宾馆] Where [编号]=?"), {i % kRows + 1});
    rs->setField(QStringLiteral("电话"), QString::number(step));
    rs->UpdateBatch(connection);
    transaction.commit();
}

// 1,000 mixed actions of two desks (moves, renames of icon and record, record fields, and a
// place and a delete in turn), each one transaction, on a file; milliseconds for all.
double mixedActions(bool history)
{
    Fixture& f = fixture(history, -2);
    const QString other = OpenConnection(connectionString(f.path));
    const auto start = std::chrono::steady_clock::now();
    for (int action = 0; action < 1000; ++action) {
        const QString c = action % 2 ? other : f.connection;
        qputenv("TOLVARIN_DESK", action % 2 ? "desk-b" : "desk-a");
        const QSqlDatabase db = QSqlDatabase::database(c);
        const Engine& engine = EngineOf(db);
        const int row = action % kRows + 1;
        const QString key = QStringLiteral("usrHotel%1").arg(row);
        Transaction t(c);
        history::MarkChange(db);
        switch (action % 5) {
        case 0:
        case 1:
            engine.execute(db, QStringLiteral("UPDATE tblMap SET [Left] = ?, [Top] = ? WHERE CtlName = ?"),
                           {double(action), double(action), key});
            break;
        case 2:
            engine.execute(db, QStringLiteral("UPDATE tblMap SET ItemName = ? WHERE CtlName = ?"),
                           {QStringLiteral("新名%1").arg(action), key});
            engine.execute(db, QStringLiteral("UPDATE [酒店宾馆] SET [名称] = ? WHERE [编号] = ?"),
                           {QStringLiteral("新名%1").arg(action), row});
            break;
        case 3:
            engine.execute(db, QStringLiteral("UPDATE [酒店宾馆] SET [电话] = ? WHERE [编号] = ?"), {action, row});
            break;
        default:
            engine.execute(db, QStringLiteral("INSERT INTO tblMap (CtlName, ItemName) VALUES (?, ?)"),
                           {QStringLiteral("usrBank%1").arg(action), QStringLiteral("银行")});
            engine.execute(db, QStringLiteral("DELETE FROM tblMap WHERE CtlName = ?"),
                           {QStringLiteral("usrBank%1").arg(action - 5)});
            break;
        }
        t.commit();
    }
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    qunsetenv("TOLVARIN_DESK");
    CloseConnection(other);
    return took.count();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    FigureReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    PrintBeside(reporter, "BM_Release/1", "BM_Release/0");
    PrintBeside(reporter, "BM_RecordUpdate/1", "BM_RecordUpdate/0");
    for (const char* steps : {"BM_DeskSteps/100000", "BM_DeskSteps/1000000", "BM_OldRestoreLook/1460000/iterations:5"}) {
        if (reporter.has(steps))
            std::printf("%-28s %10.3f ms   (entries of 20 desks)\n", steps, reporter.time(steps));
    }
    printTurns("release in turns", inTurns(1000, release, fixture(true).connection, fixture(false).connection));
    printTurns("record update in turns",
               inTurns(1000, recordUpdate, fixture(true).connection, fixture(false).connection));
    if (serverNamed("bench_history (server)")) {
        const QString with = serverConnection(true);
        const QString without = serverConnection(false);
        using Work = void (*)(const QString&, int, int);
        for (const auto& [name, work] : {std::pair<const char*, Work>{"server release in turns", release},
                                          std::pair<const char*, Work>{"server record update", recordUpdate}}) {
            const double withCpu = backendCpuMs(with);
            const double withoutCpu = backendCpuMs(without);
            printTurns(name, inTurns(1000, work, with, without));
            const double serverWith = backendCpuMs(with) - withCpu;
            const double serverWithout = backendCpuMs(without) - withoutCpu;
            if (serverWithout > 0) {
                std::printf("%-28s %10.3f ms   beside the same without history %10.3f ms   ratio %6.2f\n",
                            "  its server's CPU", serverWith / 1000, serverWithout / 1000, serverWith / serverWithout);
            }
        }
        CloseConnection(with);
        CloseConnection(without);
        dropMadeDatabases();
    }
    const double mixedWithout = mixedActions(false);
    const double mixedWith = mixedActions(true);
    std::printf("%-28s %10.1f ms   beside the same without history %10.1f ms   ratio %6.2f\n",
                "1000 mixed actions, 2 desks", mixedWith, mixedWithout, mixedWith / mixedWithout);
    const double bytes = bytesPerChange(5000);
    // A busy office: 200 changes a day at each of 20 desks, all year.
    const double year = bytes * 200 * 20 * 365;
    std::printf("history bytes per change (a move) %10.0f   a year at 200 changes/day x 20 desks: %.0f MB\n",
                bytes, year / 1e6);
    return 0;
}
