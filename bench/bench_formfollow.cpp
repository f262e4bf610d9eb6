// Following one record another desk changed, in the hotel form opened on 100,000 records,
// beside the floor: reading the form's recordset again (the data control's Refresh).
#include "figures.h"
#include "quietdialogs.h"
#include "app/startup.h"
#include "base/modini.h"
#include "base/seams.h"
#include "records/recordfollower.h"
#include "records/recordform.h"
#include "records/recordforms.h"
#include "store/catalogue.h"
#include "store/changefeed.h"
#include "store/currentdb.h"
#include "store/datacontrol.h"
#include "store/recordset.h"
#include "store/schema.h"

#include <QApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <memory>

namespace {

// The seeding in main, the keys picked in both loops and the row checks after them rely on this
// one number, with record keys running from 1 to kRows.
constexpr int kRows = 100000;
QString gDatabasePath;
RecordForm* gForm = nullptr;
std::unique_ptr<ChangeFeed> gFeed;
RecordFollower* gFollower = nullptr;

// Another desk's write: its own connection on the file, one record's phone changed.
void writeElsewhere(sqlite3* other, qint64 key, int round)
{
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(other, "UPDATE 酒店宾馆 SET 电话 = ? WHERE 编号 = ?", -1, &stmt, nullptr);
    // The bytes belong to a temporary that dies at the end of this statement, so SQLITE_TRANSIENT
    // makes SQLite take its own copy before the step reads them.
    sqlite3_bind_text(stmt, 1, QByteArray::number(round).constData(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(stmt, 2, key);
    sqlite3_step(stmt);
    sqlite3_finalize(stmt);
}

// The caller closes the handle. Without SQLITE_OPEN_CREATE a missing file is not created, so main
// must have made the database first.
sqlite3* openOther()
{
    sqlite3* other = nullptr;
    sqlite3_open_v2(gDatabasePath.toUtf8().constData(), &other, SQLITE_OPEN_READWRITE, nullptr);
    return other;
}

// The follow: the changed record read again through the form's source and put in place.
void BM_FollowOneRecord(benchmark::State& state)
{
    sqlite3* other = openOther();
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // 7919 shares no factor with 100000, so the keys jump about the table and none comes twice
        // within kRows rounds: round 0 gives 1, round 1 gives 7920, round 13 gives 2948.
        const qint64 key = 1 + (round * 7919) % kRows;
        writeElsewhere(other, key, ++round);
        state.ResumeTiming();
        // The key is handed over directly, so the measured time holds no wait for gFeed to report
        // the write.
        gFollower->followKeys({key});
    }
    sqlite3_close(other);
    // The writes only update, so any other count means that merging the rows dropped or doubled
    // one.
    if (gForm->recordset()->RecordCount() != kRows)
        state.SkipWithError("rows lost");
}

// Floor: the form's records read again as a whole after the same write.
void BM_RereadForm(benchmark::State& state)
{
    sqlite3* other = openOther();
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The same sequence of keys as in BM_FollowOneRecord, so both loops answer the same
        // writes.
        const qint64 key = 1 + (round * 7919) % kRows;
        writeElsewhere(other, key, ++round);
        state.ResumeTiming();
        gForm->dataControl()->Refresh();
    }
    sqlite3_close(other);
    if (gForm->recordset()->RecordCount() != kRows)
        state.SkipWithError("rows lost");
}

class FollowReporter : public FigureReporter {
public:
    void Finalize() override
    {
        FigureReporter::Finalize();
        const double follow = time("BM_FollowOneRecord");
        const double reread = time("BM_RereadForm");
        // Guards both divisions. With 0.5 ms against 200 ms the line shows ratio 0.0025 and 400
        // times faster.
        if (follow > 0 && reread > 0)
            std::printf("\nFollowing one changed record in the hotel form of %d records: %.3f ms; reading the "
                        "form's recordset again: %.1f ms; ratio %.4f x (%.0f times faster)\n",
                        kRows, follow, reread, follow / reread, reread / follow);
    }
};

} // namespace

int main(int argc, char** argv)
{
    // Qt picks its platform plugin while QApplication is constructed, so the default must be set
    // before; a value already in the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    installStartup();
    QTemporaryDir dir;
    QuietDialogs dialogs;
    setDialogs(&dialogs);
    setAppFolderForTesting(dir.path());
    gDatabasePath = dir.filePath(QStringLiteral("Data.mdb"));
    CreateEmptyDatabase(gDatabasePath);
    // The recursion counts i from 0 up to the bound kRows - 1, which makes exactly kRows records,
    // all there before the form opens.
    gCurrentDb().ExeSql(QStringLiteral(
                            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                            "INSERT INTO [酒店宾馆] (名称, 电话, 房间数目) SELECT '宾馆' || i, '0571-' || i, i % 300 FROM n"),
                        {kRows - 1});
    const Category& hotel = Catalogue().at(0);
    ShowCategoryForm(hotel, RecordDesk{gCurrentDb});
    gForm = qobject_cast<RecordForm*>(LoadedCategoryForm(hotel));
    gFeed = MakeChangeFeed(gCurrentDb().connectionName());
    gFollower = new RecordFollower(*gForm, *gFeed);
    // Events queued by opening the form are handled here rather than during a timed loop.
    QCoreApplication::processEvents();

    // The names must stay equal to the ones FollowReporter looks up.
    benchmark::RegisterBenchmark("BM_FollowOneRecord", BM_FollowOneRecord)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_RereadForm", BM_RereadForm)->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    FollowReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // The form goes while the feed its follower refers to still exists, and the feed before the
    // connection it was made on is reset.
    delete gForm;
    gFeed.reset();
    resetCurrentDbForTesting();
    // The dialogs object is local to main, so the pointer to it is withdrawn before it is
    // destroyed.
    setDialogs(nullptr);
    return 0;
}
