// The exchange beside its libraries' own floors, in the same run: 100,000 hotels exported to
// .xlsx (beside libxlsxwriter writing the same cells from a plain SQLite read) and to CSV
// (beside the same read written with a plain buffer); 10,000 rows of CSV imported with their
// icons (beside GDAL reading the same file, and that read plus plain SQLite inserts); a backup of
// a 100 MB file while another connection writes, with that writer's longest release.
#include "figures.h"

#include "board/currentdbmapstore.h"
#include "board/importplacer.h"
#include "store/catalogue.h"
#include "store/connection.h"
#include "store/currentdb.h"
#include "store/exchange/backup.h"
#include "store/exchange/categorytable.h"
#include "store/exchange/csvexport.h"
#include "store/exchange/sheetimport.h"
#include "store/exchange/xlsxexport.h"
#include "store/schema.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <functional>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <benchmark/benchmark.h>
#include <gdal.h>
#include <ogr_api.h>
#include <sqlite3.h>
#include <thread>
#include <xlsxwriter.h>

namespace {

constexpr int kExportRows = 100000;
// Both sizes the CSV written by importCsv and serves as the count of placed icons that
// BM_ImportCsv demands before it accepts a run.
constexpr int kImportRows = 10000;

// The directory is made on the first call and shared by all the benchmarks, so each one must use
// file names of its own within it.
QTemporaryDir& folder()
{
    static QTemporaryDir dir;
    return dir;
}

// qFatal ends the program on a failed statement, so a half-built database can never produce
// figures. The error text is not freed on that path because the process is ending.
void exec(sqlite3* db, const char* sql)
{
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK)
        qFatal("%s: %s", sql, error);
}

// A database of kExportRows hotels, each with its icon.
const QString& exportDatabase()
{
    // The static initialiser builds the file once per process and later calls only return the
    // path. BM_ExportXlsx and BM_ExportCsv reach it through places() before their loops start,
    // which keeps the building out of their timing.
    static const QString path = [] {
        const QString p = folder().filePath(QStringLiteral("export.mdb"));
        CreateEmptyDatabase(p);
        sqlite3* db = nullptr;
        sqlite3_open(QFile::encodeName(p).constData(), &db);
        exec(db, "BEGIN");
        // The recursion stops once i reaches 100000, so the rows run from 1 to 100000 inclusive.
        // Row 1203, for example, gets the name 酒店1203, the phone 0571-1203 and 1203 % 500 = 203
        // rooms.
        exec(db, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i < 100000) "
                 "INSERT INTO 酒店宾馆 (名称, 电话, 电子邮箱, 房间数目, 级别) "
                 "SELECT '酒店' || i, '0571-' || i, 'h' || i || '@example.org', i % 500, '三星' FROM n");
        // ItemName repeats the hotel's name, which is what the floors' queries join on. The
        // position comes from the record number: 450 gives Top 300 + 150 * 20 = 3300 and Left 1200
        // + 50 * 20 = 2200. Positions repeat every 1,200 records, so icons stand on one another.
        exec(db, "INSERT INTO tblMap (CtlName, ItemName, Top, Left, Height, Width) "
                 "SELECT 'usrHotel' || 编号, 名称, 300 + 编号 % 300 * 20, 1200 + 编号 % 400 * 20, 540, 1095 FROM 酒店宾馆");
        exec(db, "COMMIT");
        sqlite3_close(db);
        return p;
    }();
    return path;
}

// The connection is opened on the first call and stays open under the kept name, so later
// iterations only read. The floors, by contrast, open and close a connection of their own in each
// iteration.
QString exportConnection()
{
    static const QString name = OpenConnection(ConnectionStringFor(exportDatabase()));
    return name;
}

std::vector<IconPlace> places()
{
    static const std::vector<IconPlace> all = [] {
        std::vector<IconPlace> v;
        sqlite3* db = nullptr;
        sqlite3_open(QFile::encodeName(exportDatabase()).constData(), &db);
        sqlite3_stmt* st = nullptr;
        // The columns are selected in the order in which IconPlace is filled below: Left before
        // Top and Width before Height, the reverse of the order used by the insert. Swapping them
        // here alone would silently exchange the coordinates.
        sqlite3_prepare_v2(db, "SELECT CtlName, ItemName, Left, Top, Width, Height FROM tblMap", -1, &st, nullptr);
        // SQLite's text pointers last only until the next step, so fromUtf8 has to copy each value
        // into the vector's element at once.
        while (sqlite3_step(st) == SQLITE_ROW)
            v.push_back(IconPlace{QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))),
                                  QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 1))),
                                  sqlite3_column_double(st, 2), sqlite3_column_double(st, 3),
                                  sqlite3_column_double(st, 4), sqlite3_column_double(st, 5)});
        sqlite3_finalize(st);
        sqlite3_close(db);
        return v;
    }();
    return all;
}

void BM_ExportXlsx(benchmark::State& state)
{
    // The icon list is copied before the loop, so the timing covers reading the category's table
    // and writing the workbook, but not reading tblMap.
    const std::vector<IconPlace> icons = places();
    const QString out = folder().filePath(QStringLiteral("out.xlsx"));
    for (auto _ : state) {
        // The comparison with the floor holds only while entry 0 of the catalogue is the hotel
        // table that the floor names in its SQL.
        const CategoryTable table = ReadCategoryTable(exportConnection(), Catalogue().at(0), &icons);
        WriteWorkbook(out, {&table});
    }
}

// The floor: the same rows read with plain SQLite, the same cells written by libxlsxwriter.
void BM_FloorXlsx(benchmark::State& state)
{
    const QByteArray out = QFile::encodeName(folder().filePath(QStringLiteral("floor.xlsx")));
    for (auto _ : state) {
        sqlite3* db = nullptr;
        sqlite3_open_v2(QFile::encodeName(exportDatabase()).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* st = nullptr;
        // The left join keeps a hotel that has no icon, with NULL for Left and Top. Since the join
        // is on the caption, two icons with the same caption would double a hotel's row; the
        // generated names are all different.
        sqlite3_prepare_v2(db, "SELECT h.*, m.Left, m.Top FROM 酒店宾馆 h LEFT JOIN tblMap m ON m.ItemName = h.名称 ORDER BY h.编号", -1, &st, nullptr);
        lxw_workbook_options options{};
        // In this mode libxlsxwriter holds only the current row in memory and writes it out when a
        // later one begins. Cells must therefore be written in rising row order, as the loop below
        // does; a cell for an earlier row would be lost.
        options.constant_memory = LXW_TRUE;
        lxw_workbook* book = workbook_new_opt(out.constData(), &options);
        lxw_worksheet* sheet = workbook_add_worksheet(book, "酒店宾馆");
        worksheet_freeze_panes(sheet, 1, 0);
        const int columns = sqlite3_column_count(st);
        for (int c = 0; c < columns; ++c)
            worksheet_write_string(sheet, 0, lxw_col_t(c), sqlite3_column_name(st, c), nullptr);
        // Row 0 already holds the column names, and it is the row frozen above.
        lxw_row_t row = 1;
        while (sqlite3_step(st) == SQLITE_ROW) {
            for (int c = 0; c < columns; ++c) {
                // The stored type of each value decides the kind of cell, so a column may mix
                // numbers and text. NULL and blobs fall to the default and leave the cell empty.
                switch (sqlite3_column_type(st, c)) {
                case SQLITE_INTEGER:
                case SQLITE_FLOAT:
                    worksheet_write_number(sheet, row, lxw_col_t(c), sqlite3_column_double(st, c), nullptr);
                    break;
                case SQLITE_TEXT:
                    worksheet_write_string(sheet, row, lxw_col_t(c), reinterpret_cast<const char*>(sqlite3_column_text(st, c)), nullptr);
                    break;
                default:
                    break;
                }
            }
            ++row;
        }
        // Closing is what assembles the .xlsx file and frees the workbook, so it belongs inside
        // the timed loop.
        workbook_close(book);
        // The statement goes before the connection, because sqlite3_close refuses to close while a
        // statement is still open.
        sqlite3_finalize(st);
        sqlite3_close(db);
    }
}

void BM_ExportCsv(benchmark::State& state)
{
    // As in BM_ExportXlsx, the icons are fetched ahead of the loop and only the table's read and
    // the writing of the file are timed.
    const std::vector<IconPlace> icons = places();
    const QString out = folder().filePath(QStringLiteral("out.csv"));
    for (auto _ : state) {
        const CategoryTable table = ReadCategoryTable(exportConnection(), Catalogue().at(0), &icons);
        WriteCsv(out, table);
    }
}

// The floor: the same read, each value's text appended to one buffer, written once.
void BM_FloorCsv(benchmark::State& state)
{
    const QString out = folder().filePath(QStringLiteral("floor.csv"));
    for (auto _ : state) {
        sqlite3* db = nullptr;
        sqlite3_open_v2(QFile::encodeName(exportDatabase()).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "SELECT h.*, m.Left, m.Top FROM 酒店宾馆 h LEFT JOIN tblMap m ON m.ItemName = h.名称 ORDER BY h.编号", -1, &st, nullptr);
        QByteArray text("\xEF\xBB\xBF");
        const int columns = sqlite3_column_count(st);
        while (sqlite3_step(st) == SQLITE_ROW) {
            for (int c = 0; c < columns; ++c) {
                if (c)
                    text += ',';
                // SQLite converts numbers to text here. It returns a null pointer for NULL, which
                // is turned into an empty field so that the commas still line up.
                text += reinterpret_cast<const char*>(sqlite3_column_text(st, c) ? sqlite3_column_text(st, c) : (const unsigned char*)"");
            }
            text += "\r\n";
        }
        // WriteOnly truncates, so each iteration replaces the file of the one before. The
        // destructor closes the file at the end of the iteration, within the timing.
        QFile file(out);
        file.open(QIODevice::WriteOnly);
        file.write(text);
        sqlite3_finalize(st);
        sqlite3_close(db);
    }
}

const QString& importCsv()
{
    static const QString path = [] {
        const QString p = folder().filePath(QStringLiteral("import.csv"));
        // The order of these headings fixes the field numbers that BM_FloorImport reads: 0 to 3
        // for the record, 4 for Left and 5 for Top.
        QByteArray csv("\xEF\xBB\xBF名称,电话,房间数目,级别,Left,Top\r\n");
        // The icons form a grid of 100 columns and 100 rows. Row 250, for example, has Left 1200 +
        // 50 * 60 = 4200, Top 300 + 2 * 40 = 380 and 250 % 300 = 250 rooms.
        for (int i = 0; i < kImportRows; ++i)
            csv += QStringLiteral("宾馆%1,0571-%2,%3,三星,%4,%5\r\n").arg(i).arg(i).arg(i % 300)
                       .arg(1200 + (i % 100) * 60).arg(300 + (i / 100) * 40).toUtf8();
        QFile file(p);
        file.open(QIODevice::WriteOnly);
        file.write(csv);
        return p;
    }();
    return path;
}

// The schema is created once in this template; each import then starts from a cheap copy of it.
const QString& emptyDatabase()
{
    static const QString path = [] {
        const QString p = folder().filePath(QStringLiteral("empty.mdb"));
        CreateEmptyDatabase(p);
        return p;
    }();
    return path;
}

// A fresh copy of the empty database as the shared one.
QString freshShared(int n)
{
    // The shared connection is dropped first, because it may still be on the very file that is
    // removed below.
    resetCurrentDbForTesting();
    const QString p = folder().filePath(QStringLiteral("import%1.mdb").arg(n));
    // QFile::copy does not overwrite. Each repetition calls the benchmark anew and counts from 1
    // again, so import1.mdb is usually there from the repetition before.
    QFile::remove(p);
    QFile::copy(emptyDatabase(), p);
    // The path is captured by value, since the locator is called after this function has returned.
    setDatabaseLocator([p] { return std::optional<QString>(p); });
    return p;
}

void BM_ImportCsv(benchmark::State& state)
{
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        freshShared(++n);
        // The program's connection is open before an import starts (its opening checks and
        // sets up the file: not the import's work).
        const QString connection = gCurrentDb().connectionName();
        // From here the whole import is timed: parsing the CSV, matching its header to the
        // category's fields, and writing the records and their icons.
        state.ResumeTiming();
        const Sheet sheet = ReadSheet(importCsv());
        const ImportPlan plan = GuessImportPlan(connection, Catalogue().at(0), sheet.header);
        // The store and the placer are local to the iteration and must outlive the ImportSheet
        // call, because the bound callback holds only a pointer to the placer.
        CurrentDbMapStore store(gCurrentDb);
        ImportIconPlacer placer(store);
        const ImportReport report = ImportSheet(connection, sheet, plan,
            std::bind_front(&ImportIconPlacer::place, &placer));
        // An import that placed fewer icons than there are rows would look fast, so anything short
        // of the full count is reported as an error instead of a time.
        if (!report.ok || report.placed != kImportRows)
            state.SkipWithError(report.text().toUtf8().constData());
    }
}

// Times the parsing alone, the part of BM_ImportCsv that can be set against GDAL's read.
// DoNotOptimize keeps the result in use.
void BM_ReadSheet(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadSheet(importCsv()).rowCount());
}

// GDAL's own floor: every feature of the file read, each field as a string.
void BM_GdalRead(benchmark::State& state)
{
    GDALAllRegister();
    // Only the CSV driver may open the file, so GDAL spends no time probing other formats. Both
    // lists must end in a null pointer.
    const char* drivers[] = {"CSV", nullptr};
    // The first line supplies the field names, and switching type detection off leaves every field
    // a string, which spares GDAL a scan for types.
    const char* options[] = {"HEADERS=YES", "AUTODETECT_TYPE=NO", nullptr};
    for (auto _ : state) {
        GDALDatasetH ds = GDALOpenEx(QFile::encodeName(importCsv()).constData(), GDAL_OF_VECTOR, drivers, options, nullptr);
        OGRLayerH layer = GDALDatasetGetLayer(ds, 0);
        const int fields = OGR_FD_GetFieldCount(OGR_L_GetLayerDefn(layer));
        // Summing the lengths makes the loop fetch every field's text, not merely step over the
        // features.
        size_t bytes = 0;
        while (OGRFeatureH f = OGR_L_GetNextFeature(layer)) {
            for (int c = 0; c < fields; ++c)
                bytes += std::strlen(OGR_F_GetFieldAsString(f, c));
            // Each feature returned by OGR_L_GetNextFeature belongs to the caller and would leak
            // without this.
            OGR_F_Destroy(f);
        }
        benchmark::DoNotOptimize(bytes);
        GDALClose(ds);
    }
}

// GDAL's read plus the rows written with plain SQLite: a record and a tblMap row each, one
// transaction, prepared statements.
void BM_FloorImport(benchmark::State& state)
{
    GDALAllRegister();
    const char* drivers[] = {"CSV", nullptr};
    const char* options[] = {"HEADERS=YES", "AUTODETECT_TYPE=NO", nullptr};
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString p = folder().filePath(QStringLiteral("floor%1.mdb").arg(++n));
        // The names start again at floor1.mdb in each repetition, so the old file has to go before
        // the copy. Both steps are kept out of the timing.
        QFile::remove(p);
        QFile::copy(emptyDatabase(), p);
        state.ResumeTiming();
        sqlite3* db = nullptr;
        sqlite3_open(QFile::encodeName(p).constData(), &db);
        // A single transaction covers all 20,000 inserts; without it SQLite would commit, and sync
        // the file, after each one.
        exec(db, "BEGIN");
        sqlite3_stmt* record = nullptr;
        sqlite3_stmt* icon = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO 酒店宾馆 (名称, 电话, 房间数目, 级别) VALUES (?, ?, ?, ?)", -1, &record, nullptr);
        sqlite3_prepare_v2(db, "INSERT INTO tblMap (CtlName, ItemName, Left, Top, Height, Width) VALUES (?, ?, ?, ?, 540, 1095)", -1, &icon, nullptr);
        GDALDatasetH ds = GDALOpenEx(QFile::encodeName(importCsv()).constData(), GDAL_OF_VECTOR, drivers, options, nullptr);
        OGRLayerH layer = GDALDatasetGetLayer(ds, 0);
        int index = 0;
        while (OGRFeatureH f = OGR_L_GetNextFeature(layer)) {
            // SQLITE_TRANSIENT makes SQLite copy the text at once. This is needed because GDAL may
            // reuse its buffer on the next field read, and several fields are read before the
            // step.
            sqlite3_bind_text(record, 1, OGR_F_GetFieldAsString(f, 0), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(record, 2, OGR_F_GetFieldAsString(f, 1), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int(record, 3, OGR_F_GetFieldAsInteger(f, 2));
            sqlite3_bind_text(record, 4, OGR_F_GetFieldAsString(f, 3), -1, SQLITE_TRANSIENT);
            sqlite3_step(record);
            // A statement that has been stepped must be reset before it can be bound again for the
            // next row.
            sqlite3_reset(record);
            // The index is raised before use, so the keys run from usrHotel1 to usrHotel10000.
            const QByteArray key = "usrHotel" + QByteArray::number(++index);
            sqlite3_bind_text(icon, 1, key.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(icon, 2, OGR_F_GetFieldAsString(f, 0), -1, SQLITE_TRANSIENT);
            sqlite3_bind_double(icon, 3, OGR_F_GetFieldAsDouble(f, 4));
            sqlite3_bind_double(icon, 4, OGR_F_GetFieldAsDouble(f, 5));
            sqlite3_step(icon);
            sqlite3_reset(icon);
            OGR_F_Destroy(f);
        }
        GDALClose(ds);
        sqlite3_finalize(record);
        sqlite3_finalize(icon);
        exec(db, "COMMIT");
        sqlite3_close(db);
    }
}

// A file of about 100 MB.
const QString& bigDatabase()
{
    static const QString path = [] {
        const QString p = folder().filePath(QStringLiteral("big.mdb"));
        CreateEmptyDatabase(p);
        sqlite3* db = nullptr;
        sqlite3_open(QFile::encodeName(p).constData(), &db);
        exec(db, "CREATE TABLE filler (b BLOB)");
        // 25,000 blobs of 4,000 bytes make the 100 MB. A single statement inserts them all, so it
        // needs no explicit transaction.
        exec(db, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i < 25000) "
                 "INSERT INTO filler SELECT randomblob(4000) FROM n");
        sqlite3_close(db);
        return p;
    }();
    return path;
}

// The backup while another desk's connection places an icon every 20 ms; counters: the writer's
// longest release during the backup, its releases, the backup's new starts.
void backupWhile(benchmark::State& state, bool writing)
{
    const QString path = bigDatabase();
    for (auto _ : state) {
        // These are shared with the writer thread and made anew in each iteration. The thread
        // holds references to them, so it must be joined before they go out of scope.
        std::atomic<bool> stop{false};
        std::atomic<double> longest{0};
        std::atomic<int> releases{0};
        std::thread writer;
        if (writing) {
            // The thread opens, uses and closes its own connection, because Qt allows a database
            // connection to be used only from the thread that created it.
            writer = std::thread([&] {
                // A desk's connection, waiting for the backup's lock as the program waits.
                const QString name = OpenConnection(ConnectionStringFor(path));
                int i = 0;
                while (!stop) {
                    // The clock covers making the query, any wait for a lock and the insert's own
                    // commit, as there is no surrounding transaction. A failed insert is printed
                    // but still counts as a release, with its time.
                    QElapsedTimer t;
                    t.start();
                    QSqlQuery insert(QSqlDatabase::database(name, false));
                    if (!insert.exec(QStringLiteral("INSERT INTO tblMap (CtlName, ItemName, Top, Left, Height, Width) "
                                                    "VALUES ('usrBank%1', 'x', 1, 2, 540, 1095)").arg(++i)))
                        std::fprintf(stderr, "bench_exchange: %s\n", qPrintable(insert.lastError().text()));
                    const double ms = t.nsecsElapsed() / 1e6;
                    // The separate compare and store are enough because the writer is the only
                    // thread that changes this value.
                    if (ms > longest)
                        longest = ms;
                    ++releases;
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                }
                CloseConnection(name);
            });
        }
        const BackupOutcome outcome = BackupDatabase(path, QStringLiteral("测速"), 2);
        // The flag must be set before the join, or the writer would never finish. The writer first
        // completes its current insert and pause, so the join can add some 20 ms or more to the
        // iteration.
        stop = true;
        if (writer.joinable())
            writer.join();
        if (!outcome.ok)
            state.SkipWithError(outcome.message.toUtf8().constData());
        // The counters are read after the join, when the writer can no longer change them. They
        // are assigned, not summed, so they describe the latest iteration; without a writer the
        // first two are 0.
        state.counters["longest_release_ms"] = longest.load();
        state.counters["releases"] = releases.load();
        state.counters["restarts"] = outcome.restarts;
        state.counters["MB"] = outcome.bytes / 1e6;
    }
}
void BM_BackupWhileWriting(benchmark::State& state) { backupWhile(state, true); }
void BM_BackupAlone(benchmark::State& state) { backupWhile(state, false); }

// The floor of a backup: the file copied as bytes (no consistency, no check).
void BM_FileCopy(benchmark::State& state)
{
    const QString to = folder().filePath(QStringLiteral("copy.mdb"));
    for (auto _ : state) {
        // The old copy is removed first, since QFile::copy fails when the target exists and would
        // then time nothing.
        QFile::remove(to);
        QFile::copy(bigDatabase(), to);
    }
}

} // namespace

BENCHMARK(BM_ExportXlsx)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_FloorXlsx)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_ExportCsv)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_FloorCsv)->Unit(benchmark::kMillisecond)->Repetitions(3);
// One iteration per repetition gives each import an untouched database and a separate sample; the
// same holds for BM_FloorImport.
BENCHMARK(BM_ImportCsv)->Unit(benchmark::kMillisecond)->Repetitions(7)->Iterations(1);
BENCHMARK(BM_ReadSheet)->Unit(benchmark::kMillisecond)->Repetitions(7);
BENCHMARK(BM_GdalRead)->Unit(benchmark::kMillisecond)->Repetitions(7);
BENCHMARK(BM_FloorImport)->Unit(benchmark::kMillisecond)->Repetitions(7)->Iterations(1);
BENCHMARK(BM_BackupWhileWriting)->Unit(benchmark::kMillisecond)->Repetitions(3)->Iterations(1);
BENCHMARK(BM_BackupAlone)->Unit(benchmark::kMillisecond)->Repetitions(3)->Iterations(1);
BENCHMARK(BM_FileCopy)->Unit(benchmark::kMillisecond)->Repetitions(3)->Iterations(1);

int main(int argc, char** argv)
{
    // Qt's SQL drivers are plugins and need an application object; no window is shown, so the core
    // one is enough.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    FigureReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    // The pairs are given by benchmark name, so renaming a benchmark function means changing it
    // here too. The import appears twice, beside the full floor and beside GDAL's read alone.
    PrintBeside(reporter, "BM_ExportXlsx", "BM_FloorXlsx");
    PrintBeside(reporter, "BM_ExportCsv", "BM_FloorCsv");
    PrintBeside(reporter, "BM_ReadSheet", "BM_GdalRead");
    PrintBeside(reporter, "BM_ImportCsv", "BM_FloorImport");
    PrintBeside(reporter, "BM_ImportCsv", "BM_GdalRead");
    PrintBeside(reporter, "BM_BackupWhileWriting", "BM_BackupAlone");
    PrintBeside(reporter, "BM_BackupAlone", "BM_FileCopy");
    std::printf("backup while writing: the writer's longest release %.1f ms over %.0f releases, %.0f new starts\n",
                reporter.counter("BM_BackupWhileWriting", "longest_release_ms"),
                reporter.counter("BM_BackupWhileWriting", "releases"),
                reporter.counter("BM_BackupWhileWriting", "restarts"));
    // _Exit ends the process without running static destructors or flushing the standard streams,
    // so the printed figures have to be flushed first or they could be lost when output goes to a
    // file or a pipe.
    std::fflush(nullptr);
    std::_Exit(0);
}
