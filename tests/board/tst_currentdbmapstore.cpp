// Tests of the board's storage on the shared connection: the upsert of one tblMap row by its
// bound key, the category record, the rows read back unconverted and read as typed rows, and
// the change feed of the engine in use (a file's, a server's).
#include "boardfixture.h"

#include "board/currentdbmapstore.h"
#include "store/changefeed.h"
#include "store/rowstream.h"
#include "store/storeerror.h"
#include "store/transaction.h"

#include <QSignalSpy>
#include <functional>

namespace {

// Rows 1 to count added to the shared database by statement, in one transaction.
void addMapRows(int count, const QString& statement, const std::function<QVariantList(int)>& values)
{
    // All the rows go into one transaction and are committed together after the last one. The
    // values function is called with the row number, starting at 1, and its list is bound to the
    // statement's placeholders in order.
    Transaction transaction(gCurrentDb().connectionName());
    for (int i = 1; i <= count; ++i)
        gCurrentDb().ExeSql(statement, values(i));
    transaction.commit();
}

} // namespace

// Runs CurrentDbMapStore against real databases, a file by default and a server where a test asks
// for one. The usual pattern is to prepare rows through BoardWorld, call the store, and then
// compare either the table itself or what the store reads back.
class tst_CurrentDbMapStore : public QObject {
    Q_OBJECT

private slots:
    void upsertAddsThenRewritesInPlace_data();
    void upsertAddsThenRewritesInPlace();
    void upsertRewritesTheFirstRowReadBack();
    void failedUpsertChangesNothing();
    void ensureAddsOrRewritesEvery();
    void ensureOnMissingTableThrows();
    void rowsReadBackUnconverted();
    void missingColumnNamedOnlyWhenRowsAreRead();
    void moveRewritesOnlyAStoredRow();
    void rowsOfKeysReadBack();
    void feedOnTheSharedConnection_data();
    void feedOnTheSharedConnection();
    void typedRowsAreTheConvertedRows();
    void typedReadNamesAMissingColumnOnlyWhenRowsAreRead();
    void typedReadOnAServerConvertsTheRecordsetRows();
    void typedReadOnAServerGoesOnAcrossBatches();
    void aVisitThatThrowsLeavesTheServerConnectionReady();

private:
    // Reads the table through BoardWorld and not through the store under test, so a mistake in the
    // store's own reading cannot hide one in its writing. Ordering by ID gives the order of
    // insertion. Mind the column order: Top comes before Left and Height before Width, the reverse
    // of insertMapRow's arguments.
    static QList<QVariantList> mapRows(const BoardWorld& world)
    {
        return world.query(QStringLiteral(
            "SELECT CtlName, ItemName, \"Top\", \"Left\", \"Height\", \"Width\" FROM tblMap ORDER BY ID"));
    }
};

void tst_CurrentDbMapStore::upsertAddsThenRewritesInPlace_data()
{
    QTest::addColumn<QString>("key");
    QTest::newRow("array name and digits") << "usrHotel1";
    // A key spliced into the statement would lose its ';' (statements are cleaned of them)
    // and never be found again.
    QTest::newRow("quote and semicolon") << "usr'Hotel;1";
    // Spliced into a condition, this text would be true for every row, and the upsert would hit
    // the unrelated usrBank1 row that the test stores first.
    QTest::newRow("condition text") << "x' OR '1'='1";
}

void tst_CurrentDbMapStore::upsertAddsThenRewritesInPlace()
{
    QFETCH(QString, key);
    BoardWorld world;
    // A bystander that must survive both upserts. The arguments are left 10, top 20, width 30 and
    // height 40, which mapRows returns as 20, 10, 40, 30.
    world.insertMapRow(QStringLiteral("usrBank1"), QStringLiteral("银行网点2"), 10, 20, 30, 40);
    CurrentDbMapStore store(gCurrentDb);

    store.upsertMapRow({key, QStringLiteral("第一"), 1.5f, 2.25f, 540.0f, 1095.0f});
    // The same key again: the first call added the row, this one must find it and rewrite it. The
    // table then holds two rows, not three. The fractions used, such as 4500.125, are exact in
    // single precision, so they compare equal after being stored as doubles.
    store.upsertMapRow({key, QStringLiteral("第二"), 4515.0f, 4500.125f, 600.0f, 1200.0f});

    const QList<QVariantList> rows = mapRows(world);
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[0], (QVariantList{"usrBank1", "银行网点2", 20.0, 10.0, 40.0, 30.0}));
    QCOMPARE(rows[1], (QVariantList{key, "第二", 4515.0, 4500.125, 600.0, 1200.0}));
}

void tst_CurrentDbMapStore::upsertRewritesTheFirstRowReadBack()
{
    BoardWorld world;
    world.insertMapRow(QStringLiteral("usrGov1"), QStringLiteral("甲"), 1, 1);
    // Nothing in the table forbids two rows with one key, so the store has to settle which of them
    // an upsert changes.
    world.insertMapRow(QStringLiteral("usrGov1"), QStringLiteral("乙"), 2, 2);
    CurrentDbMapStore store(gCurrentDb);

    store.upsertMapRow({QStringLiteral("usrGov1"), QStringLiteral("丙"), 3.0f, 3.0f, 3.0f, 3.0f});

    const QList<QVariantList> rows = mapRows(world);
    QCOMPARE(rows.size(), 2);
    // The earlier row takes the new caption and the later duplicate keeps its own; no third row is
    // added.
    QCOMPARE(rows[0][1].toString(), QStringLiteral("丙"));
    QCOMPARE(rows[1][1].toString(), QStringLiteral("乙"));
    // The row a release rewrites is the one loading meets first.
    const std::vector<StoredMapRow> read = store.readMapRows();
    QCOMPARE(read.size(), size_t(2));
    QCOMPARE(read[0].itemName.toString(), QStringLiteral("丙"));
}

void tst_CurrentDbMapStore::failedUpsertChangesNothing()
{
    BoardWorld world;
    world.insertMapRow(QStringLiteral("usrPost1"), QStringLiteral("邮政网点2"), 100, 200);
    // The trigger aborts any UPDATE of tblMap. As the key already has a row, the upsert takes the
    // rewriting path and runs into it.
    world.exec(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON tblMap "
                              "BEGIN SELECT RAISE(ABORT, 'the map refuses changes'); END"));
    CurrentDbMapStore store(gCurrentDb);
    const QList<QVariantList> before = mapRows(world);

    // The database's refusal has to reach the caller as a StoreError, so that a failed save is not
    // taken for a finished one.
    QVERIFY_THROWS_EXCEPTION(StoreError, store.upsertMapRow({QStringLiteral("usrPost1"),
                                                             QStringLiteral("新"), 5.0f, 5.0f,
                                                             5.0f, 5.0f}));
    QCOMPARE(mapRows(world), before);
    // Nothing stays locked: another connection writes at once.
    world.insertMapRow(QStringLiteral("usrPost2"), QStringLiteral("邮政网点3"), 1, 1);
}

void tst_CurrentDbMapStore::ensureAddsOrRewritesEvery()
{
    BoardWorld world;
    CurrentDbMapStore store(gCurrentDb);
    // The table has no record of this name yet, so the call adds one.
    store.ensureCategoryRecord(QStringLiteral("住宅区"), QStringLiteral("小区名称"),
                               QStringLiteral("住宅区2"));
    QCOMPARE(world.query(QStringLiteral("SELECT [小区名称] FROM [住宅区]")),
             (QList<QVariantList>{{"住宅区2"}}));

    // Makes a second record of the same name by hand, so the next call meets two matches.
    world.exec(QStringLiteral("INSERT INTO [住宅区] ([小区名称]) VALUES ('住宅区2')"));
    store.ensureCategoryRecord(QStringLiteral("住宅区"), QStringLiteral("小区名称"),
                               QStringLiteral("住宅区2"));
    // Still two: with matching records present, ensuring adds no third and does not fail on the
    // duplicate.
    QCOMPARE(world.query(QStringLiteral("SELECT COUNT(*) FROM [住宅区] WHERE [小区名称] = '住宅区2'"))[0][0]
                 .toInt(),
             2);
}

void tst_CurrentDbMapStore::ensureOnMissingTableThrows()
{
    BoardWorld world;
    world.exec(QStringLiteral("DROP TABLE [学校]"));
    CurrentDbMapStore store(gCurrentDb);
    QVERIFY_THROWS_EXCEPTION(StoreError, store.ensureCategoryRecord(QStringLiteral("学校"),
                                                                    QStringLiteral("名称"),
                                                                    QStringLiteral("学校2")));
    // Here the table exists and the column does not, which must fail in the same way as a missing
    // table.
    QVERIFY_THROWS_EXCEPTION(StoreError, store.ensureCategoryRecord(QStringLiteral("医院"),
                                                                    QStringLiteral("没有的列"),
                                                                    QStringLiteral("医院2")));
    // The failed call must not leave a half-made record behind in the existing table.
    QCOMPARE(world.query(QStringLiteral("SELECT COUNT(*) FROM [医院]"))[0][0].toInt(), 0);
}

void tst_CurrentDbMapStore::rowsReadBackUnconverted()
{
    BoardWorld world;
    CurrentDbMapStore store(gCurrentDb);
    // An empty table gives an empty list and no error.
    QVERIFY(store.readMapRows().empty());

    world.insertMapRow(QStringLiteral("usrMine3"), QStringLiteral("矿产资源4"), 1234.5, 777.25, 1095, 540);
    world.insertMapRow(QString(), QStringLiteral("无键"), 1, 2);
    // The key is set to NULL by a separate statement, found through its caption, because an empty
    // QString on insertion may not be stored as NULL.
    world.exec(QStringLiteral("UPDATE tblMap SET CtlName = NULL WHERE ItemName = '无键'"));
    // SQLite keeps text that is no number as text even in a numeric column, so a place can really
    // hold "abc".
    world.insertMapRow(QStringLiteral("usrHotel1"), QVariant(), QStringLiteral("abc"), QVariant());
    world.insertMapRow(QStringLiteral("usrMine1"), QStringLiteral("矿产资源2"), 1, 2);

    const std::vector<StoredMapRow> rows = store.readMapRows();
    QCOMPARE(rows.size(), size_t(4));
    QCOMPARE(rows[0].ctlName, QStringLiteral("usrMine3"));
    QCOMPARE(rows[0].itemName.toString(), QStringLiteral("矿产资源4"));
    QCOMPARE(rows[0].left.toDouble(), 1234.5);
    QCOMPARE(rows[0].top.toDouble(), 777.25);
    QCOMPARE(rows[0].width.toDouble(), 1095.0);
    QCOMPARE(rows[0].height.toDouble(), 540.0);
    QCOMPARE(rows[1].ctlName, QString()); // no value: an empty key
    // A missing caption stays null here and does not become an empty string, so callers can still
    // tell the two apart.
    QVERIFY(rows[2].itemName.isNull());
    QCOMPARE(rows[2].left.toString(), QStringLiteral("abc")); // as stored, not converted
    QVERIFY(rows[2].top.isNull());
    QCOMPARE(rows[3].ctlName, QStringLiteral("usrMine1")); // the store's order, not the key's
    // The read is over: another connection writes at once.
    world.insertMapRow(QStringLiteral("usrMine2"), QStringLiteral("矿产资源3"), 1, 2);
}

void tst_CurrentDbMapStore::missingColumnNamedOnlyWhenRowsAreRead()
{
    BoardWorld world;
    world.exec(QStringLiteral("DROP TABLE tblMap"));
    // The table is rebuilt without its Width column, the one the error further down must name.
    world.exec(QStringLiteral("CREATE TABLE tblMap (ID INTEGER PRIMARY KEY, CtlName TEXT, ItemName TEXT, "
                              "\"Top\" REAL, \"Left\" REAL, \"Height\" REAL)"));
    CurrentDbMapStore store(gCurrentDb);
    // With no row to take a value from, the missing column goes unnoticed and the read succeeds.
    QVERIFY(store.readMapRows().empty());

    world.exec(QStringLiteral("INSERT INTO tblMap (CtlName, ItemName) VALUES ('tblOther1', 'x')"));
    try {
        store.readMapRows();
        // Reached only if the read did not throw; QFAIL records the failure and leaves the test
        // function.
        QFAIL("a row without Width was read");
    } catch (const StoreError& e) {
        // The message has to name the column, so that a person can tell what is wrong with the
        // table.
        QVERIFY2(e.message().contains(QStringLiteral("Width")), qPrintable(e.message()));
    }
}

void tst_CurrentDbMapStore::moveRewritesOnlyAStoredRow()
{
    BoardWorld world;
    world.insertMapRow(QStringLiteral("usrBank2"), QStringLiteral("甲"), 10, 10);
    world.insertMapRow(QStringLiteral("usrBank2"), QStringLiteral("乙"), 20, 20);
    CurrentDbMapStore store(gCurrentDb);
    // Holds exactly what the first of the two rows contains, as a desk would have read it before
    // moving the icon. The second row shares the key but has another caption and place.
    const MapRow read{QStringLiteral("usrBank2"), QStringLiteral("甲"), 10.0f, 10.0f, 540.0f, 1095.0f};
    // The new place is given as top and then left: 3 ends up in Top and 4 in Left. The empty
    // function means that no further work is done within the move's transaction.
    QCOMPARE(store.moveMapRow(read, 3.0f, 4.0f, {}), MapStore::MoveResult::Moved);
    QCOMPARE(mapRows(world),
             (QList<QVariantList>{{"usrBank2", "甲", 3.0, 4.0, 540.0, 1095.0}, {"usrBank2", "乙", 20.0, 20.0, 540.0, 1095.0}}));
    // A key without a row (deleted elsewhere) is not brought back.
    world.exec(QStringLiteral("DELETE FROM tblMap"));
    // An upsert would add the row again at this point; a move reports Gone and leaves the table
    // empty.
    QCOMPARE(store.moveMapRow(read, 1.0f, 1.0f, {}), MapStore::MoveResult::Gone);
    QVERIFY(mapRows(world).isEmpty());
}

void tst_CurrentDbMapStore::rowsOfKeysReadBack()
{
    BoardWorld world;
    // Captions run one ahead of the index, so usrPost3 is stored as number 4, which the check on
    // the two rows of that key relies on.
    for (int i = 1; i <= 700; ++i)
        world.insertMapRow(QStringLiteral("usrPost%1").arg(i), QStringLiteral("邮政网点%1").arg(i + 1), i, i);
    world.insertMapRow(QStringLiteral("usrPost3"), QStringLiteral("重复"), 1, 1);
    CurrentDbMapStore store(gCurrentDb);
    // An empty list of keys means no rows, unlike the call without an argument, which reads the
    // whole table.
    QVERIFY(store.readMapRows(QStringList{}).empty());
    QVERIFY(store.readMapRows(QStringList{"usrPost9999"}).empty());
    // More keys than one statement binds, a key of two rows, the user's text never spliced in.
    QStringList keys{"usrPost3", "x' OR '1'='1"};
    for (int i = 100; i <= 700; ++i)
        keys << QStringLiteral("usrPost%1").arg(i);
    const std::vector<StoredMapRow> rows = store.readMapRows(keys);
    // Keys 100 to 700 are 601 rows, and usrPost3 adds its two. The condition text matches no key;
    // spliced into the statement it would have brought in all 701 rows.
    QCOMPARE(rows.size(), size_t(2 + 601));
    // In the store's order: of the two rows of one key, the one added first comes first.
    QStringList ofThree;
    for (const StoredMapRow& row : rows) {
        if (row.ctlName == QStringLiteral("usrPost3"))
            ofThree << row.itemName.toString();
    }
    QCOMPARE(ofThree, (QStringList{"邮政网点4", "重复"}));
    // Its first row was the third one stored, ahead of usrPost100, so it leads the result although
    // its duplicate was stored last.
    QCOMPARE(rows[0].ctlName, QStringLiteral("usrPost3"));
}

void tst_CurrentDbMapStore::feedOnTheSharedConnection_data()
{
    QTest::addColumn<TestEngine>("engine");
    QTest::addColumn<QString>("feedClass");
    // The same test body runs on both engines; only the class of feed that the store picks
    // differs.
    QTest::newRow("a file") << TestEngine::Sqlite << "SqliteChangeFeed";
    QTest::newRow("a server") << TestEngine::Postgres << "PgChangeFeed";
}

void tst_CurrentDbMapStore::feedOnTheSharedConnection()
{
    QFETCH(TestEngine, engine);
    QFETCH(QString, feedClass);
    REQUIRE_ENGINE(engine);
    BoardWorld world(engine);
    CurrentDbMapStore store(gCurrentDb);
    ChangeFeed* feed = store.changeFeed();
    QVERIFY(feed);
    // Asking again returns the same object, so the spy below and any later caller listen to one
    // feed.
    QCOMPARE(store.changeFeed(), feed);
    // The runtime class name is compared, since the store returns the feed through its base type
    // ChangeFeed.
    QCOMPARE(QString(feed->metaObject()->className()), feedClass);
    QSignalSpy told(feed, &ChangeFeed::mapKeysChanged);
    // Started before the row is inserted, so that the insertion counts as a change to report.
    feed->start();
    world.insertMapRow(QStringLiteral("usrGov4"), QStringLiteral("行政区5"), 1, 1);
    // The comma expression runs checkNow on each retry and then compares the count, so the test
    // does not depend on the feed's own timing. One insertion must give exactly one signal.
    QTRY_COMPARE((feed->checkNow(), told.count()), 1);
    QCOMPARE(told.at(0).at(0).toStringList(), QStringList{"usrGov4"});
}

// The typed read steps the statement itself; what it gives must be what converting the rows
// read back unconverted gives, for every kind of value a field can hold.
void tst_CurrentDbMapStore::typedRowsAreTheConvertedRows()
{
    BoardWorld world;
    world.insertMapRow(QStringLiteral("usrHotel1"), QStringLiteral("酒店宾馆2"), 1234.5, 777.25);
    world.insertMapRow(QStringLiteral("usrHotel2"), QVariant(), 1, 2);
    // A number as caption, text as left and a padded number as top: the typed read has to treat
    // each as the ordinary conversion does.
    world.insertMapRow(QStringLiteral("usrHotel3"), 42, QStringLiteral("abc"), QStringLiteral(" 12 "));
    world.insertMapRow(QStringLiteral("usrHotel4"), 1.5, 1e39, -3);
    // Byte arrays as caption and left, with no top at all. What these turn into is not spelled out
    // below; the requirement is that both ways of reading agree.
    world.insertMapRow(QStringLiteral("usrHotel5"), QByteArray("字节"), QByteArray("7"), QVariant());
    world.insertMapRow(QString(), QStringLiteral("无键"), 1, 2);
    world.exec(QStringLiteral("UPDATE tblMap SET CtlName = NULL WHERE ItemName = '无键'"));
    // The key is written as the number 12 and must come back as the text "12".
    world.exec(QStringLiteral("INSERT INTO tblMap (CtlName, ItemName, \"Top\", \"Left\", \"Height\", \"Width\") "
                              "VALUES (12, 'x', 1, 2, 3, 4)"));

    CurrentDbMapStore store(gCurrentDb);
    std::vector<TypedMapRow> typed;
    store.readTypedMapRows([&typed](TypedMapRow& row) { typed.push_back(row); });
    // The same rows through the seam's own conversion of the unconverted ones.
    struct Converting : MapStore {
        // Gives back rows handed to it and inherits readTypedMapRows from MapStore, so calling
        // that runs the base class's conversion on them. The other overrides are stubs that only
        // make the class complete.
        std::vector<StoredMapRow> rows;
        void upsertMapRow(const MapRow&) override {}
        void ensureCategoryRecord(const QString&, const QString&, const QString&) override {}
        int claimMapRow(int, int, const std::function<bool(int)>&,
                        const std::function<MapRow(int)>&) override
        {
            return -1;
        }
        MoveResult moveMapRow(const MapRow&, float, float, const std::function<void()>&) override
        {
            return MoveResult::Gone;
        }
        std::vector<StoredMapRow> readMapRows(const QStringList&) override { return {}; }
        ChangeFeed* changeFeed() override { return nullptr; }
        std::vector<StoredMapRow> readMapRows() override { return rows; }
    } converting;
    // Both sides start from the same table: the store's typed read above, and its unconverted rows
    // passed through the base conversion here.
    converting.rows = store.readMapRows();
    std::vector<TypedMapRow> expected;
    converting.readTypedMapRows([&expected](TypedMapRow& row) { expected.push_back(row); });

    // Five usrHotel rows, the one without a key and the one with key 12 make seven. Rows that
    // cannot be fully converted are still delivered, marked by their flags.
    QCOMPARE(typed.size(), size_t(7));
    QCOMPARE(typed.size(), expected.size());
    for (size_t i = 0; i < typed.size(); ++i) {
        const TypedMapRow& a = typed[i];
        const TypedMapRow& b = expected[i];
        QCOMPARE(a.ctlName, b.ctlName);
        QCOMPARE(a.hasItemName, b.hasItemName);
        QCOMPARE(a.itemName, b.itemName);
        QCOMPARE(a.geometryRead, b.geometryRead);
        // The numbers are compared only where the geometry was read; the flag itself has already
        // been found equal on both sides.
        if (a.geometryRead) {
            QCOMPARE(a.left, b.left);
            QCOMPARE(a.top, b.top);
            QCOMPARE(a.width, b.width);
            QCOMPARE(a.height, b.height);
        }
    }
    QCOMPARE(typed[0].left, 1234.5f);
    QVERIFY(!typed[1].hasItemName);
    QVERIFY(!typed[2].geometryRead); // "abc" is no number
    QCOMPARE(typed[2].itemName, QStringLiteral("42"));
    QVERIFY(!typed[3].geometryRead); // 1e39 is past what a single-precision number holds
    QCOMPARE(typed[5].ctlName, QString());
    QCOMPARE(typed[6].ctlName, QStringLiteral("12"));
    // The read is over: another connection writes at once.
    world.insertMapRow(QStringLiteral("usrHotel6"), QStringLiteral("酒店宾馆7"), 1, 2);
}

void tst_CurrentDbMapStore::typedReadNamesAMissingColumnOnlyWhenRowsAreRead()
{
    BoardWorld world;
    world.exec(QStringLiteral("DROP TABLE tblMap"));
    world.exec(QStringLiteral("CREATE TABLE tblMap (ID INTEGER PRIMARY KEY, CtlName TEXT, ItemName TEXT, "
                              "\"Top\" REAL, \"Left\" REAL, \"Height\" REAL)"));
    CurrentDbMapStore store(gCurrentDb);
    int rows = 0;
    // The visitor is not called for an empty table, so the missing Width is not reported here
    // either.
    store.readTypedMapRows([&rows](TypedMapRow&) { ++rows; });
    QCOMPARE(rows, 0);

    world.exec(QStringLiteral("INSERT INTO tblMap (CtlName, ItemName) VALUES ('tblOther1', 'x')"));
    try {
        store.readTypedMapRows([&rows](TypedMapRow&) { ++rows; });
        QFAIL("a row without Width was read");
    } catch (const StoreError& e) {
        QVERIFY2(e.message().contains(QStringLiteral("Width")), qPrintable(e.message()));
    }
    world.exec(QStringLiteral("DROP TABLE tblMap"));
    // A missing table fails at once, whether or not there would be rows, unlike a missing column.
    QVERIFY_THROWS_EXCEPTION(StoreError, store.readTypedMapRows([](TypedMapRow&) {}));
}

// On a server the shared connection has no SQLite statement to step: the typed read gives the
// rows the recordset reads, converted.
void tst_CurrentDbMapStore::typedReadOnAServerConvertsTheRecordsetRows()
{
    REQUIRE_ENGINE(TestEngine::Postgres);
    InstalledDoubles doubles;
    TempDatabase server(TempDatabase::Start::WithDatabase, TestEngine::Postgres);
    CurrentDbMapStore store(gCurrentDb);
    // MapRow lists top before left: 777.25 is the top and 1234.5 the left, as the checks below
    // expect.
    store.upsertMapRow({QStringLiteral("usrHotel1"), QStringLiteral("酒店宾馆2"), 777.25f, 1234.5f, 540.0f, 1095.0f});
    store.upsertMapRow({QStringLiteral("usrBank3"), QStringLiteral("银行网点4"), 10.0f, 20.0f, 540.0f, 1095.0f});
    // Inserted by statement because an upsert always writes a place; this row's four numbers stay
    // NULL.
    gCurrentDb().ExeSql(QStringLiteral("Insert Into tblMap (CtlName, ItemName) Values (?, ?)"),
                        {QStringLiteral("usrPost2"), QStringLiteral("无位置")});

    std::vector<TypedMapRow> typed;
    store.readTypedMapRows([&typed](TypedMapRow& row) { typed.push_back(row); });
    const std::vector<StoredMapRow> stored = store.readMapRows();
    QCOMPARE(typed.size(), size_t(3));
    QCOMPARE(typed.size(), stored.size());
    // Caption and key must agree with the unconverted read row by row, which also fixes that both
    // reads use the same order.
    for (size_t i = 0; i < typed.size(); ++i) {
        QCOMPARE(typed[i].ctlName, stored[i].ctlName);
        QCOMPARE(typed[i].itemName, stored[i].itemName.toString());
    }
    QCOMPARE(typed[0].ctlName, QStringLiteral("usrHotel1"));
    QVERIFY(typed[0].hasItemName);
    QVERIFY(typed[0].geometryRead);
    QCOMPARE(typed[0].left, 1234.5f);
    QCOMPARE(typed[0].top, 777.25f);
    QCOMPARE(typed[0].width, 1095.0f);
    QCOMPARE(typed[0].height, 540.0f);
    QVERIFY(typed[1].geometryRead);
    QCOMPARE(typed[2].itemName, QStringLiteral("无位置"));
    // NULL numbers leave the geometry unread, yet the row still arrives with its key and caption.
    QVERIFY(!typed[2].geometryRead);
}

// A server's rows are visited as they arrive (at this size one copy, two of the former cursor's
// batches): they come in the recordset's order, each as the recordset converts it, and the
// connection is free after.
void tst_CurrentDbMapStore::typedReadOnAServerGoesOnAcrossBatches()
{
    REQUIRE_ENGINE(TestEngine::Postgres);
    InstalledDoubles doubles;
    TempDatabase server(TempDatabase::Start::WithDatabase, TestEngine::Postgres);
    CurrentDbMapStore store(gCurrentDb);
    constexpr int kRows = 8200;
    // Every seventh row without a caption, every eleventh without a place.
    addMapRows(kRows, QStringLiteral("Insert Into tblMap (CtlName, ItemName, [Top], [Left], [Height], [Width]) "
                                     "Values (?, ?, ?, ?, 540, 1095)"),
               [](int i) {
                   // Each value follows from the row number, so a lost, repeated or swapped row
                   // shows up. Row 3 has top 0.75 and left 8197; row 7 has no caption; row 11 has
                   // no top; row 77 lacks both.
                   return QVariantList{QStringLiteral("usrBank%1").arg(i),
                                       i % 7 ? QVariant(QStringLiteral("银行网点%1").arg(i)) : QVariant(),
                                       i % 11 ? QVariant(i * 0.25) : QVariant(), double(kRows - i)};
               });
    std::vector<TypedMapRow> typed;
    store.readTypedMapRows([&typed](TypedMapRow& row) { typed.push_back(row); });
    const std::vector<StoredMapRow> stored = store.readMapRows();
    QCOMPARE(typed.size(), size_t(kRows));
    QCOMPARE(stored.size(), size_t(kRows));
    for (size_t i = 0; i < typed.size(); ++i) {
        // Rows were numbered from 1 while the vector counts from 0, so entry 6 is usrBank7, the
        // first without a caption.
        const int n = int(i) + 1;
        QCOMPARE(typed[i].ctlName, stored[i].ctlName);
        QCOMPARE(typed[i].ctlName, QStringLiteral("usrBank%1").arg(n));
        QCOMPARE(typed[i].hasItemName, n % 7 != 0);
        QCOMPARE(typed[i].itemName, stored[i].itemName.toString());
        // Only Top is NULL in each eleventh row, and Left, Height and Width are filled: one
        // missing number is enough to leave the whole geometry unread.
        QCOMPARE(typed[i].geometryRead, n % 11 != 0);
        if (typed[i].geometryRead) {
            // Quarters up to 2050 are exact in single precision, so plain equality is enough.
            QCOMPARE(typed[i].top, float(n * 0.25));
            QCOMPARE(typed[i].left, float(kRows - n));
        }
    }
    // No transaction or cursor is left behind: the next write goes through.
    store.upsertMapRow({QStringLiteral("usrBank1"), QStringLiteral("改名"), 1.0f, 2.0f, 540.0f, 1095.0f});
    QCOMPARE(store.readMapRows({QStringLiteral("usrBank1")}).at(0).itemName.toString(), QStringLiteral("改名"));
}

void tst_CurrentDbMapStore::aVisitThatThrowsLeavesTheServerConnectionReady()
{
    REQUIRE_ENGINE(TestEngine::Postgres);
    InstalledDoubles doubles;
    TempDatabase server(TempDatabase::Start::WithDatabase, TestEngine::Postgres);
    CurrentDbMapStore store(gCurrentDb);
    constexpr int kRows = 3000;
    addMapRows(kRows, QStringLiteral("Insert Into tblMap (CtlName, ItemName, [Top], [Left]) Values (?, ?, ?, ?)"),
               [](int i) {
                   return QVariantList{QStringLiteral("usrMine%1").arg(i), QStringLiteral("矿产资源%1").arg(i), i, i};
               });
    // Thrown at the 100th of 3,000 rows, while the rest are still on their way.
    int visited = 0;
    bool thrown = false;
    try {
        // Calls the row stream directly on the shared connection, so the exception comes from
        // inside the visitor while the statement is still being read.
        StreamRows(gCurrentDb().connectionName(), QStringLiteral("Select * From tblMap"), [](const QStringList&) {},
                   [&visited](const StreamedRow&) {
                       // The count goes up before the test, so the exception leaves during the
                       // 100th visit and the counter stays at 100.
                       if (++visited == 100)
                           throw StoreError(QStringLiteral("停在这里"));
                   });
    } catch (const StoreError& e) {
        // Comparing the text shows that the visitor's own exception came through, and not another
        // StoreError raised while the stream was being ended.
        thrown = e.message() == QStringLiteral("停在这里");
    }
    QVERIFY(thrown);
    // No further row may be handed to the visitor once it has thrown.
    QCOMPARE(visited, 100);
    // Nothing of the read is left on the connection: a write and a whole read go through.
    store.upsertMapRow({QStringLiteral("usrMine1"), QStringLiteral("改名"), 1.0f, 2.0f, 540.0f, 1095.0f});
    // Still 3,000 rows: the upsert found usrMine1 and rewrote it, and the whole table can be read
    // after the broken-off stream.
    QCOMPARE(store.readMapRows().size(), size_t(kRows));
    QCOMPARE(store.readMapRows({QStringLiteral("usrMine1")}).at(0).itemName.toString(), QStringLiteral("改名"));
}

QTEST_MAIN(tst_CurrentDbMapStore)
#include "tst_currentdbmapstore.moc"
