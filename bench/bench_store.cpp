// The store's costs beside their floors: opening a recordset over tblMap against a plain
// sqlite3 read of the same rows, and one durable icon upsert against the same upsert in plain
// SQLite on the same indexed schema, and the upsert while another reader holds the file briefly.
#include "figures.h"
#include "store/connection.h"
#include "store/recordset.h"
#include "store/schema.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <semaphore>
#include <string>
#include <thread>
#include <vector>

namespace {

// The database file lives inside dir, which QTemporaryDir deletes when it is destroyed, so path
// and connection are only good while the Fixture exists.
struct Fixture {
    QTemporaryDir dir;
    QString path;
    QString connection;
};

// One database per row count, filled with plain SQLite so the filling costs nothing here.
Fixture& fixture(int rows)
{
    // Static, so a database lasts until the program exits. The library may call a benchmark
    // function several times to settle its iteration count, and each call finds the file already
    // filled. Benchmarks asking for the same row count share one file, so what the upserts write
    // stays there for the others.
    static std::map<int, std::unique_ptr<Fixture>> fixtures;
    // operator[] adds a null pointer for a row count not seen before, which is how a first call is
    // told from a later one.
    auto& slot = fixtures[rows];
    if (slot)
        return *slot;
    slot = std::make_unique<Fixture>();
    slot->path = slot->dir.filePath(QStringLiteral("Data.mdb"));
    CreateEmptyDatabase(slot->path);
    sqlite3* db = nullptr;
    sqlite3_open(slot->path.toUtf8().constData(), &db);
    // One transaction around all the inserts; without it each row would be a commit of its own,
    // with its own wait for the disk.
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO tblMap (CtlName, ItemName, Top, Left, Height, Width) "
                       "VALUES (?, ?, ?, ?, 540, 1095)",
                       -1, &insert, nullptr);
    for (int i = 1; i <= rows; ++i) {
        // Keys run from 1 and captions one ahead: row 5000 is usrHotel5000 with the caption
        // 酒店宾馆5001, the very row and text the upserts below write.
        const std::string key = "usrHotel" + std::to_string(i);
        const std::string name = "酒店宾馆" + std::to_string(i + 1);
        sqlite3_bind_text(insert, 1, key.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 2, name.c_str(), -1, SQLITE_TRANSIENT);
        // The remainders keep positions in a bounded range: Top is 100 to 7099 and Left 1200 to
        // 10199. Row 10000 gets Top 3100 and Left 2200.
        sqlite3_bind_double(insert, 3, 100.0 + i % 7000);
        sqlite3_bind_double(insert, 4, 1200.0 + i % 9000);
        sqlite3_step(insert);
        // A stepped statement must be reset before it takes new bindings. The reset keeps the old
        // ones, which is harmless as SQLITE_TRANSIENT made SQLite copy the strings.
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    // Opened only after the filling connection has committed and closed, so the store meets a
    // complete table and no competing lock.
    slot->connection = OpenConnection(
        QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source='") + slot->path
        + QStringLiteral("';Persist Security Info=False;Mode=Share Deny None;"));
    return *slot;
}

void BM_OpenRecordset(benchmark::State& state)
{
    // Fetched before the loop, so that building the database is not timed.
    Fixture& f = fixture(int(state.range(0)));
    for (auto _ : state) {
        auto rs = Recordset::open(f.connection, QStringLiteral("Select * From tblMap"));
        benchmark::DoNotOptimize(rs->RecordCount());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The floor: every row and column read with the C API, text copied out.
void BM_PlainSqliteRead(benchmark::State& state)
{
    Fixture& f = fixture(int(state.range(0)));
    sqlite3* db = nullptr;
    sqlite3_open(f.path.toUtf8().constData(), &db);
    for (auto _ : state) {
        // Prepared anew in each pass, because Recordset::open is also handed its SQL as text every
        // time.
        sqlite3_stmt* select = nullptr;
        sqlite3_prepare_v2(db, "Select * From tblMap", -1, &select, nullptr);
        std::vector<std::string> texts;
        std::vector<double> numbers;
        // Two texts and five numbers a row: 10,000 rows reserve 20,000 strings and 50,000 doubles,
        // so the vectors never regrow while reading.
        texts.reserve(size_t(state.range(0)) * 2);
        numbers.reserve(size_t(state.range(0)) * 5);
        while (sqlite3_step(select) == SQLITE_ROW) {
            numbers.push_back(double(sqlite3_column_int64(select, 0)));
            for (int c = 1; c <= 2; ++c) {
                // The pointer is null for an SQL NULL, which std::string must not be given, and
                // lasts only until the next step, hence the copy.
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(select, c));
                texts.emplace_back(text ? text : "");
            }
            for (int c = 3; c <= 6; ++c)
                numbers.push_back(sqlite3_column_double(select, c));
        }
        sqlite3_finalize(select);
        benchmark::DoNotOptimize(texts.data());
        benchmark::DoNotOptimize(numbers.data());
    }
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The release of an icon: select its row by CtlName, update it (or add it), Update, Close.
void BM_UpsertLayer(benchmark::State& state)
{
    // With 10,000 rows usrHotel5000 is present, so the loop measures the update and not AddNew.
    Fixture& f = fixture(10000);
    int i = 0;
    for (auto _ : state) {
        ++i;
        auto rs = Recordset::open(f.connection,
                                  QStringLiteral("Select * From tblMap Where CtlName='usrHotel5000'"));
        if (rs->RecordCount() == 0)
            rs->AddNew();
        rs->setField(QStringLiteral("CtlName"), QStringLiteral("usrHotel5000"));
        rs->setField(QStringLiteral("ItemName"), QStringLiteral("酒店宾馆5001"));
        // The position changes from one pass to the next, so there is a new value to write: pass 1
        // gives Top 1 and Left 1001, pass 5000 gives Top 0 and Left 3000.
        rs->setField(QStringLiteral("Top"), float(i % 5000));
        rs->setField(QStringLiteral("Left"), float(1000 + i % 3000));
        rs->setField(QStringLiteral("Height"), 540.0f);
        rs->setField(QStringLiteral("Width"), 1095.0f);
        rs->Update();
        rs->Close();
    }
}

// The same release while another program reads the file: a reader holds its shared lock for
// 1 ms from just before each upsert, so the upsert's commit waits for it. Beside the upsert
// alone (BM_UpsertLayer) this is what the wait for a brief lock costs a writer.
void BM_UpsertBesideReader(benchmark::State& state)
{
    Fixture& f = fixture(10000);
    // Both start empty. go lets the reader begin one round and holding reports that its lock is
    // taken; strict alternation keeps either count from passing 1, the most a binary semaphore may
    // hold.
    std::binary_semaphore go(0), holding(0);
    std::atomic<bool> done{false};
    std::thread reader([&] {
        sqlite3* db = nullptr;
        sqlite3_open(f.path.toUtf8().constData(), &db);
        sqlite3_busy_timeout(db, 10000);
        for (;;) {
            go.acquire();
            if (done)
                break;
            // A plain BEGIN takes no lock; the SELECT takes the shared lock and the open
            // transaction keeps it until COMMIT. Without BEGIN the lock would end with the SELECT.
            sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
            sqlite3_exec(db, "SELECT count(*) FROM tblMap WHERE ID < 10", nullptr, nullptr, nullptr);
            holding.release();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        }
        sqlite3_close(db);
    });
    int i = 0;
    for (auto _ : state) {
        ++i;
        // This handover is inside the timed loop, so the reader's BEGIN and SELECT count towards
        // each pass along with the upsert.
        go.release();
        holding.acquire();
        auto rs = Recordset::open(f.connection,
                                  QStringLiteral("Select * From tblMap Where CtlName='usrHotel5000'"));
        rs->setField(QStringLiteral("Top"), float(i % 5000));
        rs->Update();
        rs->Close();
    }
    // Set before the last release: the reader tests done only after waking. The other way round it
    // could start one more round and then wait on go for ever, and join would never return.
    done = true;
    go.release();
    reader.join();
}

// The same upsert in plain SQLite, durable in the same way (synchronous FULL, rollback journal).
void BM_UpsertPlain(benchmark::State& state)
{
    Fixture& f = fixture(10000);
    sqlite3* db = nullptr;
    sqlite3_open(f.path.toUtf8().constData(), &db);
    // synchronous belongs to the connection, not to the file, so it has to be set on this one.
    sqlite3_exec(db, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
    sqlite3_busy_timeout(db, 10000);
    sqlite3_stmt* find = nullptr;
    sqlite3_stmt* update = nullptr;
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "SELECT rowid FROM tblMap WHERE CtlName = ? LIMIT 1", -1, &find, nullptr);
    sqlite3_prepare_v2(db, "UPDATE tblMap SET ItemName=?, Top=?, Left=?, Height=?, Width=? WHERE rowid=?",
                       -1, &update, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO tblMap (CtlName, ItemName, Top, Left, Height, Width) "
                           "VALUES (?, ?, ?, ?, ?, ?)",
                       -1, &insert, nullptr);
    int i = 0;
    for (auto _ : state) {
        ++i;
        sqlite3_bind_text(find, 1, "usrHotel5000", -1, SQLITE_STATIC);
        const bool found = sqlite3_step(find) == SQLITE_ROW;
        // Read before the reset, after which the column's value is no longer available.
        const sqlite3_int64 rowid = found ? sqlite3_column_int64(find, 0) : 0;
        sqlite3_reset(find);
        sqlite3_stmt* write = found ? update : insert;
        // p numbers the placeholders for either statement. The update binds ItemName to Width as 1
        // to 5 and the rowid as 6; the insert binds CtlName as 1 and ItemName to Width as 2 to 6.
        int p = 1;
        if (!found)
            sqlite3_bind_text(write, p++, "usrHotel5000", -1, SQLITE_STATIC);
        sqlite3_bind_text(write, p++, "酒店宾馆5001", -1, SQLITE_STATIC);
        sqlite3_bind_double(write, p++, double(float(i % 5000)));
        sqlite3_bind_double(write, p++, double(float(1000 + i % 3000)));
        sqlite3_bind_double(write, p++, 540.0);
        sqlite3_bind_double(write, p++, 1095.0);
        if (found)
            sqlite3_bind_int64(write, p++, rowid);
        // No transaction is open, so this step commits by itself and includes the durable write.
        sqlite3_step(write);
        sqlite3_reset(write);
    }
    sqlite3_finalize(find);
    sqlite3_finalize(update);
    sqlite3_finalize(insert);
    sqlite3_close(db);
}

// The finder's keystroke: a new '%text%' filter over the whole of tblMap, then its count.
void BM_FilterContains(benchmark::State& state)
{
    Fixture& f = fixture(int(state.range(0)));
    auto rs = Recordset::open(f.connection, QStringLiteral("Select ItemName  ,ctlName   from tblMap "));
    int i = 0;
    for (auto _ : state) {
        // Consecutive passes always differ in text: 1, 2 and so on to 96, then 0. One-digit texts
        // match far more names than two-digit ones, so the cost of a pass varies.
        rs->setFilter(QStringLiteral("ItemName LIKE '%") + QString::number(++i % 97)
                      + QStringLiteral("%'"));
        benchmark::DoNotOptimize(rs->RecordCount());
    }
}

// Its floor: the same case-insensitive contains over the same names held in a plain list.
void BM_ContainsLoop(benchmark::State& state)
{
    Fixture& f = fixture(int(state.range(0)));
    // The recordset only supplies the names; copying them out happens before the timed loop.
    auto rs = Recordset::open(f.connection, QStringLiteral("Select ItemName From tblMap"));
    QStringList names;
    for (; !rs->eof(); rs->MoveNext())
        names << rs->Fields(0).toString();
    int i = 0;
    for (auto _ : state) {
        // The same sequence of search texts as in BM_FilterContains.
        const QString text = QString::number(++i % 97);
        QVector<int> hits;
        for (int k = 0; k < names.size(); ++k)
            if (names.at(k).contains(text, Qt::CaseInsensitive))
                hits.append(k);
        benchmark::DoNotOptimize(hits.size());
    }
}

// Each Arg becomes part of the benchmark's name, as in BM_FilterContains/10000. The lookups in
// main use these names, so a changed Arg must be changed there too.
BENCHMARK(BM_FilterContains)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ContainsLoop)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenRecordset)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainSqliteRead)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UpsertLayer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UpsertPlain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UpsertBesideReader)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    FigureReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    PrintBeside(reporter, "BM_OpenRecordset/10000", "BM_PlainSqliteRead/10000");
    PrintBeside(reporter, "BM_OpenRecordset/100000", "BM_PlainSqliteRead/100000");
    PrintBeside(reporter, "BM_UpsertLayer", "BM_UpsertPlain");
    // Here the store's own undisturbed upsert serves as the floor, so the difference is what the
    // reader adds.
    PrintBeside(reporter, "BM_UpsertBesideReader", "BM_UpsertLayer");
    PrintBeside(reporter, "BM_FilterContains/10000", "BM_ContainsLoop/10000");
    benchmark::Shutdown();
    return 0;
}
