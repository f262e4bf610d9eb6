// The server engine's costs beside plain libpq on the same server in the same run: opening the
// tblMap recordset of 10,000 and 100,000 rows against a libpq read of the same rows; one
// release of a stored icon (the tblMap upsert and the category record ensured, through the
// board's store on gCurrentDb) and the first release of a new one (its key claimed under the
// lock of claims, its record added) against the same statements prepared in plain libpq. The
// server is the one the PG* environment names (pg_virtualenv -t build/bin/bench_server);
// without one it says so.
#include "benchpg.h"
#include "figures.h"

#include "board/currentdbmapstore.h"
#include "store/connection.h"
#include "store/currentdb.h"
#include "store/recordset.h"
#include "store/postgres/pgengine.h"
#include "store/schema.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <benchmark/benchmark.h>
#include <libpq-fe.h>

#include <charconv>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Fixture {
    std::string name;     // the database
    QString address;      // postgresql://...
    QString connection;   // the layer's own connection on it
};

// One database per row count, made with the tables and filled in one statement, so the
// filling costs nothing here.
Fixture& fixture(int rows)
{
    static std::map<int, std::unique_ptr<Fixture>> fixtures;
    auto& slot = fixtures[rows];
    if (slot)
        return *slot;
    slot = std::make_unique<Fixture>();
    slot->name = makeServerDatabase();
    slot->address = addressOf(slot->name);
    CreateEmptyDatabase(slot->address);
    PGconn* c = connectTo(slot->name);
    const std::string fill =
        "INSERT INTO \"tblMap\" (\"CtlName\", \"ItemName\", \"Top\", \"Left\", \"Height\", \"Width\") "
        "SELECT 'usrHotel' || i, '酒店宾馆' || (i + 1), 100 + i % 7000, 1200 + i % 9000, 540, 1095 "
        "FROM generate_series(1, " + std::to_string(rows) + ") i";
    run(c, fill.c_str());
    run(c, "ANALYZE");
    PQfinish(c);
    slot->connection = OpenConnection(ConnectionStringFor(slot->address));
    return *slot;
}

void BM_OpenRecordset(benchmark::State& state)
{
    Fixture& f = fixture(int(state.range(0)));
    for (auto _ : state) {
        auto rs = Recordset::open(f.connection, QStringLiteral("Select * From tblMap"));
        benchmark::DoNotOptimize(rs->RecordCount());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The floor: the same rows in key order through libpq, every column copied out, texts as
// strings and numbers parsed.
void BM_PlainLibpqRead(benchmark::State& state)
{
    Fixture& f = fixture(int(state.range(0)));
    PGconn* c = connectTo(f.name);
    for (auto _ : state) {
        PGresult* r = PQexecParams(c, "SELECT * FROM \"tblMap\" ORDER BY \"ID\"", 0, nullptr,
                                   nullptr, nullptr, nullptr, 0);
        const int n = PQntuples(r);
        std::vector<std::string> texts;
        std::vector<double> numbers;
        texts.reserve(size_t(n) * 2);
        numbers.reserve(size_t(n) * 5);
        for (int row = 0; row < n; ++row) {
            long long id = 0;
            const char* v = PQgetvalue(r, row, 0);
            std::from_chars(v, v + PQgetlength(r, row, 0), id);
            numbers.push_back(double(id));
            for (int col = 1; col <= 2; ++col)
                texts.emplace_back(PQgetvalue(r, row, col), size_t(PQgetlength(r, row, col)));
            for (int col = 3; col <= 6; ++col) {
                double d = 0;
                v = PQgetvalue(r, row, col);
                std::from_chars(v, v + PQgetlength(r, row, col), d);
                numbers.push_back(d);
            }
        }
        PQclear(r);
        benchmark::DoNotOptimize(texts.data());
        benchmark::DoNotOptimize(numbers.data());
    }
    PQfinish(c);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// A release through the board's store on the shared connection, as on a file: the icon's row
// upserted in one transaction, its category record ensured in another.
void BM_ReleaseLayer(benchmark::State& state)
{
    Fixture& f = fixture(int(state.range(0)));
    const QString address = f.address;
    setDatabaseLocator([address] { return std::optional<QString>(address); });
    CurrentDbMapStore store(gCurrentDb);
    int i = 0;
    for (auto _ : state) {
        ++i;
        store.upsertMapRow({QStringLiteral("usrHotel5000"), QStringLiteral("酒店宾馆5001"),
                            float(i % 5000), float(1000 + i % 3000), 540.0f, 1095.0f});
        store.ensureCategoryRecord(QStringLiteral("酒店宾馆"), QStringLiteral("名称"),
                                   QStringLiteral("酒店宾馆5001"));
    }
    resetCurrentDbForTesting();
    setDatabaseLocator({});
}

PGresult* execPrepared(PGconn* c, const char* name, int n, const char* const* values)
{
    PGresult* r = PQexecPrepared(c, name, n, values, nullptr, nullptr, 0);
    if (PQresultStatus(r) != PGRES_COMMAND_OK && PQresultStatus(r) != PGRES_TUPLES_OK) {
        std::fprintf(stderr, "bench_server: %s: %s\n", name, PQerrorMessage(c));
        std::exit(1);
    }
    return r;
}

// The same release in plain libpq with prepared statements: find the row by key, update it
// by its key (or add it), commit; find the record by name, add it when there is none, commit.
void BM_ReleasePlainLibpq(benchmark::State& state)
{
    Fixture& f = fixture(int(state.range(0)));
    PGconn* c = connectTo(f.name);
    const auto prepare = [c](const char* name, const char* sql) {
        PQclear(PQprepare(c, name, sql, 0, nullptr));
    };
    prepare("find", "SELECT \"ID\" FROM \"tblMap\" WHERE \"CtlName\" = $1 LIMIT 1");
    prepare("update", "UPDATE \"tblMap\" SET \"ItemName\" = $1, \"Top\" = $2, \"Left\" = $3, "
                      "\"Height\" = $4, \"Width\" = $5 WHERE \"ID\" = $6");
    prepare("insert", "INSERT INTO \"tblMap\" (\"CtlName\", \"ItemName\", \"Top\", \"Left\", "
                      "\"Height\", \"Width\") VALUES ($1, $2, $3, $4, $5, $6)");
    prepare("record", "SELECT \"编号\" FROM \"酒店宾馆\" WHERE \"名称\" = $1");
    prepare("addRecord", "INSERT INTO \"酒店宾馆\" (\"名称\") VALUES ($1)");
    int i = 0;
    for (auto _ : state) {
        ++i;
        const std::string top = std::to_string(double(float(i % 5000)));
        const std::string left = std::to_string(double(float(1000 + i % 3000)));
        const char* key[] = {"usrHotel5000"};
        run(c, "BEGIN");
        PGresult* found = execPrepared(c, "find", 1, key);
        if (PQntuples(found) > 0) {
            const char* values[] = {"酒店宾馆5001", top.c_str(), left.c_str(), "540", "1095",
                                    PQgetvalue(found, 0, 0)};
            PQclear(execPrepared(c, "update", 6, values));
        } else {
            const char* values[] = {"usrHotel5000", "酒店宾馆5001", top.c_str(), left.c_str(),
                                    "540", "1095"};
            PQclear(execPrepared(c, "insert", 6, values));
        }
        PQclear(found);
        run(c, "COMMIT");
        const char* name[] = {"酒店宾馆5001"};
        run(c, "BEGIN");
        PGresult* records = execPrepared(c, "record", 1, name);
        if (PQntuples(records) == 0)
            PQclear(execPrepared(c, "addRecord", 1, name));
        PQclear(records);
        run(c, "COMMIT");
    }
    PQfinish(c);
}

// The first release of an icon taken from the toolbox, through the board's store: its key
// claimed (the lock of claims taken, the key looked for, the row added) in one transaction, its
// new record added in another. Each run claims a key of its own.
void BM_ClaimLayer(benchmark::State& state)
{
    Fixture& f = fixture(10000);
    const QString address = f.address;
    setDatabaseLocator([address] { return std::optional<QString>(address); });
    CurrentDbMapStore store(gCurrentDb);
    static int next = 0;
    for (auto _ : state) {
        ++next;
        const int got = store.claimMapRow(
            next, 32766, [](int) { return true; },
            [](int i) {
                return MapRow{QStringLiteral("usrBank%1").arg(i), QStringLiteral("银行网点%1").arg(i + 1),
                              float(i % 5000), 1000.0f, 540.0f, 1095.0f};
            });
        store.ensureCategoryRecord(QStringLiteral("银行网点"), QStringLiteral("名称"),
                                   QStringLiteral("银行网点%1").arg(got + 1));
        next = got;
    }
    resetCurrentDbForTesting();
    setDatabaseLocator({});
}

// The same claim in plain libpq with prepared statements: the advisory lock, the key looked
// for, the row added, commit; the record looked for and added, commit.
void BM_ClaimPlainLibpq(benchmark::State& state)
{
    Fixture& f = fixture(10000);
    PGconn* c = connectTo(f.name);
    const auto prepare = [c](const char* name, const char* sql) {
        PQclear(PQprepare(c, name, sql, 0, nullptr));
    };
    prepare("lock", "SELECT pg_advisory_xact_lock($1)");
    prepare("find", "SELECT \"ID\" FROM \"tblMap\" WHERE \"CtlName\" = $1 LIMIT 1");
    prepare("insert", "INSERT INTO \"tblMap\" (\"CtlName\", \"ItemName\", \"Top\", \"Left\", "
                      "\"Height\", \"Width\") VALUES ($1, $2, $3, $4, $5, $6)");
    prepare("record", "SELECT \"编号\" FROM \"邮政网点\" WHERE \"名称\" = $1");
    prepare("addRecord", "INSERT INTO \"邮政网点\" (\"名称\") VALUES ($1)");
    const std::string lock = std::to_string(PgEngine::kMapKeysLock);
    static int i = 0; // a new key in every run, as the layer's
    for (auto _ : state) {
        ++i;
        const std::string key = "usrPost" + std::to_string(i);
        const std::string caption = "邮政网点" + std::to_string(i + 1);
        const std::string top = std::to_string(double(float(i % 5000)));
        run(c, "BEGIN");
        const char* lockValue[] = {lock.c_str()};
        PQclear(execPrepared(c, "lock", 1, lockValue));
        const char* keyValue[] = {key.c_str()};
        PGresult* found = execPrepared(c, "find", 1, keyValue);
        if (PQntuples(found) == 0) {
            const char* values[] = {key.c_str(), caption.c_str(), top.c_str(), "1000", "540", "1095"};
            PQclear(execPrepared(c, "insert", 6, values));
        }
        PQclear(found);
        run(c, "COMMIT");
        const char* name[] = {caption.c_str()};
        run(c, "BEGIN");
        PGresult* records = execPrepared(c, "record", 1, name);
        if (PQntuples(records) == 0)
            PQclear(execPrepared(c, "addRecord", 1, name));
        PQclear(records);
        run(c, "COMMIT");
    }
    PQfinish(c);
}

BENCHMARK(BM_OpenRecordset)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainLibpqRead)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReleaseLayer)->Arg(100)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReleasePlainLibpq)->Arg(100)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClaimLayer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClaimPlainLibpq)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (!serverNamed("bench_server"))
        return 0;
    benchmark::Initialize(&argc, argv);
    FigureReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    PrintBeside(reporter, "BM_OpenRecordset/10000", "BM_PlainLibpqRead/10000");
    PrintBeside(reporter, "BM_OpenRecordset/100000", "BM_PlainLibpqRead/100000");
    PrintBeside(reporter, "BM_ReleaseLayer", "BM_ReleasePlainLibpq");
    PrintBeside(reporter, "BM_ClaimLayer", "BM_ClaimPlainLibpq");
    benchmark::Shutdown();

    // The layer's connections go before their databases do.
    resetCurrentDbForTesting();
    for (const QString& name : QSqlDatabase::connectionNames())
        CloseConnection(name);
    dropMadeDatabases();
    return 0;
}
