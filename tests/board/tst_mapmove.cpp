// A release of a stored icon on a database other desks write too, on a file and on a server:
// it moves the row only where the row still holds what this desk read, writes the position
// alone, says every move it could not store, and two desks racing lose no move and leave no
// record of a stale name.
#include "boardfixture.h"

#include "base/banner.h"
#include "board/currentdbmapstore.h"
#include "store/connection.h"
#include "store/storeerror.h"
#include "store/transaction.h"

#include <QHash>
#include <QProcess>
#include <QSet>

#include <memory>

namespace {

const QString kKey = QStringLiteral("usrHotel1");
// The store cases' row as this desk read it.
const MapRow kRead{kKey, QStringLiteral("甲"), 100.0f, 200.0f, 540.0f, 1095.0f};
const QString kAllRows = QStringLiteral(
    "SELECT CtlName, ItemName, \"Top\", \"Left\", \"Height\", \"Width\" FROM tblMap ORDER BY ID");
const QString kHotels = QStringLiteral("SELECT [名称] FROM [酒店宾馆] ORDER BY [编号]");

// The lines another desk printed; fails the test when it did not end well.
QStringList runDesk(const QStringList& args)
{
    QProcess desk;
    desk.start(MAP_DESK_PATH, args);
    if (!desk.waitForFinished(240000) || desk.exitStatus() != QProcess::NormalExit
        || desk.exitCode() != 0) {
        qWarning("map_desk %s: %s", qPrintable(args.join(' ')), desk.readAllStandardError().constData());
        return {QStringLiteral("desk did not end well")};
    }
    return QString::fromUtf8(desk.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

} // namespace

class tst_MapMove : public QObject {
    Q_OBJECT

private slots:
    void initTestCase_data() { addEngineRows(); }
    void init()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        REQUIRE_ENGINE(engine);
        mEngine = engine;
    }
    void cleanup() { resetCurrentDbForTesting(); }
    void movesOnlyWhatWasRead_data();
    void movesOnlyWhatWasRead();
    void renamesOnlyWhatWasRead_data();
    void renamesOnlyWhatWasRead();
    void recordFailureKeepsTheMove();
    void movedRowsKeepTheirOrder();
    void renameOnAnotherDeskWhileDragging();
    void moveOnAnotherDeskWhileDragging();
    void twoDesksRacingLoseNoMove();
    void renamesRacingMovesLeaveNoStaleRecord();

private:
    // The store cases' start: the key's row 甲 stored at Left 200, Top 100 (kRead), a store on
    // the shared database, and then what another connection does meanwhile.
    static std::unique_ptr<CurrentDbMapStore> storeAfter(BoardWorld& world, const QString& meanwhile = QString())
    {
        world.insertMapRow(kKey, QStringLiteral("甲"), 200, 100);
        auto store = std::make_unique<CurrentDbMapStore>(gCurrentDb);
        if (!meanwhile.isEmpty())
            world.exec(meanwhile);
        return store;
    }
    // A stored hotel at Left 2000, Top 1500 with its record, and a board that loaded it.
    void boardWithOneHotel(BoardWorld& world)
    {
        world.insertMapRow(kKey, QStringLiteral("酒店宾馆2"), 2000, 1500);
        world.exec(QStringLiteral("INSERT INTO [酒店宾馆] ([名称]) VALUES ('酒店宾馆2')"));
        world.makeBoard();
        world.board->LoadMap();
    }
    // Drags the hotel by (600, 450) twips while another desk runs with deskArgs between the
    // press and the release; returns what that desk printed.
    static QStringList dragWhileAnotherDesk(BoardWorld& world, const QStringList& deskArgs)
    {
        const QPointF at = BoardWorld::onImage(world.board->array(0).Item(1));
        world.mouse->press(at);
        const QStringList printed = runDesk(QStringList{world.databasePath()} + deskArgs);
        world.mouse->move(at + QPointF(600, 450));
        world.mouse->release(at + QPointF(600, 450));
        return printed;
    }
    // One message was shown, under the banner: the move could not be stored.
    static void saidNotMoved(const BoardWorld& world)
    {
        QCOMPARE(world.dialogs.shown.size(), size_t(1));
        QVERIFY2(world.dialogs.shown[0].text.contains(QStringLiteral("的新位置未能保存，已放回原处")),
                 qPrintable(world.dialogs.shown[0].text));
        QCOMPARE(world.dialogs.shown[0].title, AppBanner());
    }
    TestEngine mEngine = TestEngine::Sqlite;
};

void tst_MapMove::movesOnlyWhatWasRead_data()
{
    QTest::addColumn<QString>("meanwhile"); // what another connection does after the read
    QTest::addColumn<int>("result");
    QTest::addColumn<QList<QVariantList>>("rows");
    const auto row = [](const char* caption, double top, double left, double width = 1095) {
        return QVariantList{kKey, QString::fromUtf8(caption), top, left, 540.0, width};
    };
    using R = MapStore::MoveResult;
    QTest::newRow("nothing") << QString() << int(R::Moved) << QList<QVariantList>{row("甲", 300, 400)};
    QTest::newRow("renamed") << "UPDATE tblMap SET ItemName = '乙'" << int(R::Changed)
                             << QList<QVariantList>{row("乙", 100, 200)};
    QTest::newRow("moved") << "UPDATE tblMap SET \"Left\" = 999" << int(R::Changed)
                           << QList<QVariantList>{row("甲", 100, 999)};
    QTest::newRow("resized") << "UPDATE tblMap SET \"Width\" = 10" << int(R::Changed)
                             << QList<QVariantList>{row("甲", 100, 200, 10)};
    QTest::newRow("deleted") << "DELETE FROM tblMap" << int(R::Gone) << QList<QVariantList>{};
    QTest::newRow("a second row of the key")
        << "INSERT INTO tblMap (CtlName, ItemName, \"Top\", \"Left\", \"Height\", \"Width\") "
           "VALUES ('usrHotel1', '丙', 7, 7, 540, 1095)"
        << int(R::Moved)
        << QList<QVariantList>{row("甲", 300, 400), QVariantList{kKey, "丙", 7.0, 7.0, 540.0, 1095.0}};
}

void tst_MapMove::movesOnlyWhatWasRead()
{
    QFETCH(QString, meanwhile);
    QFETCH(int, result);
    QFETCH(QList<QVariantList>, rows);
    BoardWorld world(mEngine);
    const auto store = storeAfter(world, meanwhile);

    int alongside = 0;
    QCOMPARE(int(store->moveMapRow(kRead, 300.0f, 400.0f, [&] { ++alongside; })), result);
    QCOMPARE(alongside, result == int(MapStore::MoveResult::Moved) ? 1 : 0);
    QCOMPARE(world.query(kAllRows), rows);
}

void tst_MapMove::renamesOnlyWhatWasRead_data()
{
    QTest::addColumn<QString>("meanwhile"); // what another connection does after the read
    QTest::addColumn<int>("result");
    QTest::addColumn<QList<QVariantList>>("rows");
    const auto row = [](const char* caption, double left = 200) {
        return QVariantList{kKey, QString::fromUtf8(caption), 100.0, left, 540.0, 1095.0};
    };
    using R = MapStore::RenameResult;
    QTest::newRow("nothing") << QString() << int(R::Renamed) << QList<QVariantList>{row("乙")};
    QTest::newRow("renamed") << "UPDATE tblMap SET ItemName = '丙'" << int(R::Changed)
                             << QList<QVariantList>{row("丙")};
    // A move writes the position alone: the rename still goes with it.
    QTest::newRow("moved") << "UPDATE tblMap SET \"Left\" = 999" << int(R::Renamed)
                           << QList<QVariantList>{row("乙", 999)};
    QTest::newRow("deleted") << "DELETE FROM tblMap" << int(R::Gone) << QList<QVariantList>{};
    QTest::newRow("a second row of the key")
        << "INSERT INTO tblMap (CtlName, ItemName, \"Top\", \"Left\", \"Height\", \"Width\") "
           "VALUES ('usrHotel1', '丙', 7, 7, 540, 1095)"
        << int(R::Renamed)
        << QList<QVariantList>{row("乙"), QVariantList{kKey, "乙", 7.0, 7.0, 540.0, 1095.0}};
}

void tst_MapMove::renamesOnlyWhatWasRead()
{
    QFETCH(QString, meanwhile);
    QFETCH(int, result);
    QFETCH(QList<QVariantList>, rows);
    BoardWorld world(mEngine);
    const auto store = storeAfter(world, meanwhile);
    // As the record form renames: in the transaction its record is written in.
    Transaction transaction(gCurrentDb().connectionName());
    QCOMPARE(int(store->renameMapRows(kKey, QStringLiteral("甲"), QStringLiteral("乙"))), result);
    transaction.commit();
    QCOMPARE(world.query(kAllRows), rows);
}

void tst_MapMove::recordFailureKeepsTheMove()
{
    BoardWorld world(mEngine);
    const auto store = storeAfter(world);
    try {
        store->moveMapRow(kRead, 300.0f, 400.0f, [&] {
            gCurrentDb().ExeSql(QStringLiteral("INSERT INTO [酒店宾馆] ([名称]) VALUES ('甲')"));
            throw StoreError(QStringLiteral("记录写不进去"));
        });
        QFAIL("the failure of the record was not passed on");
    } catch (const StoreError& e) {
        QCOMPARE(e.message(), QStringLiteral("记录写不进去"));
    }
    // The position is stored; what the failing part wrote is not.
    QCOMPARE(world.query(kAllRows), (QList<QVariantList>{{kKey, "甲", 300.0, 400.0, 540.0, 1095.0}}));
    QVERIFY(world.query(kHotels).isEmpty());
    // Nothing stays open: the next move goes through.
    QCOMPARE(store->moveMapRow({kKey, QStringLiteral("甲"), 300.0f, 400.0f, 540.0f, 1095.0f}, 1.0f,
                              2.0f, {}),
             MapStore::MoveResult::Moved);
}

void tst_MapMove::movedRowsKeepTheirOrder()
{
    BoardWorld world(mEngine);
    const QStringList keys{"usrHotel1", "usrBank1", "usrHotel2"};
    for (const QString& key : keys)
        world.insertMapRow(key, key, 100, 100);
    CurrentDbMapStore store(gCurrentDb);
    // A server writes a changed row anew, behind the others; the order stays that of adding.
    QCOMPARE(store.moveMapRow({keys[0], keys[0], 100.0f, 100.0f, 540.0f, 1095.0f}, 5.0f, 5.0f, {}),
             MapStore::MoveResult::Moved);
    QStringList read;
    for (const StoredMapRow& row : store.readMapRows())
        read << row.ctlName;
    QCOMPARE(read, keys);
    QStringList typed;
    store.readTypedMapRows([&typed](TypedMapRow& row) { typed << row.ctlName; });
    QCOMPARE(typed, keys);
    QStringList ofKeys;
    for (const StoredMapRow& row : store.readMapRows(QStringList{keys[2], keys[0]}))
        ofKeys << row.ctlName;
    QCOMPARE(ofKeys, (QStringList{keys[0], keys[2]}));
}

void tst_MapMove::renameOnAnotherDeskWhileDragging()
{
    BoardWorld world(mEngine);
    boardWithOneHotel(world);
    usrItem* icon = world.board->array(0).Item(1);
    // Desk A renames the icon through its record while this desk holds it.
    QCOMPARE(dragWhileAnotherDesk(world, {"rename", kKey, "1", "7"}), QStringList{"renamed 7号1"});

    // The rename stays, with its icon and its record; no record of the old name comes back.
    QCOMPARE(world.query(kAllRows), (QList<QVariantList>{{kKey, "7号1", 1500.0, 2000.0, 540.0, 1095.0}}));
    QCOMPARE(world.query(kHotels), (QList<QVariantList>{{"7号1"}}));
    // The move that could not be stored is said, and the icon shows the row.
    saidNotMoved(world);
    QCOMPARE(icon->Text(), QStringLiteral("7号1"));
    QCOMPARE(icon->Left(), 2000.0f);
    QCOMPARE(icon->Top(), 1500.0f);
}

void tst_MapMove::moveOnAnotherDeskWhileDragging()
{
    BoardWorld world(mEngine);
    boardWithOneHotel(world);
    usrItem* icon = world.board->array(0).Item(1);
    // Desk A moves the same icon and stores it first.
    QCOMPARE(dragWhileAnotherDesk(world, {"move", kKey, "1", "3"}), QStringList{"moved 2000 30001"});

    // A's move stays; this desk's is said and its icon shows where A put it.
    QCOMPARE(world.query(kAllRows),
             (QList<QVariantList>{{kKey, "酒店宾馆2", 30001.0, 30001.0, 540.0, 1095.0}}));
    saidNotMoved(world);
    QCOMPARE(icon->Left(), 30001.0f);
    QCOMPARE(icon->Top(), 30001.0f);

    // Its next drag, from where it now shows, is stored.
    const QPointF again = BoardWorld::onImage(icon);
    world.mouse->press(again);
    world.mouse->move(again - QPointF(1000, 1000));
    world.mouse->release(again - QPointF(1000, 1000));
    QCOMPARE(world.dialogs.shown.size(), size_t(1));
    QCOMPARE(world.query(kAllRows),
             (QList<QVariantList>{{kKey, "酒店宾馆2", 29001.0, 29001.0, 540.0, 1095.0}}));
}

void tst_MapMove::twoDesksRacingLoseNoMove()
{
    BoardWorld world(mEngine);
    world.insertMapRow(kKey, QStringLiteral("酒店宾馆2"), 1, 1);
    const int each = 60;
    QProcess a;
    QProcess b;
    a.start(MAP_DESK_PATH, {world.databasePath(), "move", kKey, QString::number(each), "1"});
    b.start(MAP_DESK_PATH, {world.databasePath(), "move", kKey, QString::number(each), "2"});
    QVERIFY(a.waitForFinished(240000));
    QVERIFY(b.waitForFinished(240000));
    QCOMPARE(a.exitCode(), 0);
    QCOMPARE(b.exitCode(), 0);

    // Every stored move started from the place the one before it left: two moves from one
    // place would mean one silently wrote over the other.
    QHash<QString, QString> next; // from -> to
    int said = 0;
    for (QProcess* p : {&a, &b}) {
        for (const QString& line : QString::fromUtf8(p->readAllStandardOutput()).split('\n', Qt::SkipEmptyParts)) {
            const QStringList words = line.split(' ');
            if (words[0] == QLatin1String("moved")) {
                QVERIFY2(!next.contains(words[1]), qPrintable("two moves from " + words[1]));
                next.insert(words[1], words[2]);
            } else {
                ++said;
            }
        }
    }
    QCOMPARE(next.size() + said, 2 * each);
    QString at = QStringLiteral("1");
    for (int n = 0; n < next.size(); ++n) {
        QVERIFY2(next.contains(at), qPrintable("the moves break off at " + at));
        at = next.value(at);
    }
    QCOMPARE(world.query(QStringLiteral("SELECT \"Left\" FROM tblMap"))[0][0].toDouble(), at.toDouble());
    QVERIFY(next.size() > 0);
}

void tst_MapMove::renamesRacingMovesLeaveNoStaleRecord()
{
    BoardWorld world(mEngine);
    world.insertMapRow(kKey, QStringLiteral("酒店宾馆2"), 1, 1);
    world.exec(QStringLiteral("INSERT INTO [酒店宾馆] ([名称]) VALUES ('酒店宾馆2')"));
    QProcess renamer;
    QProcess mover;
    renamer.start(MAP_DESK_PATH, {world.databasePath(), "rename", kKey, "30", "5"});
    mover.start(MAP_DESK_PATH, {world.databasePath(), "move", kKey, "80", "1"});
    QVERIFY(renamer.waitForFinished(240000));
    QVERIFY(mover.waitForFinished(240000));
    QCOMPARE(renamer.exitCode(), 0);
    QCOMPARE(mover.exitCode(), 0);
    QStringList renamed;
    for (const QString& line : QString::fromUtf8(renamer.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts)) {
        if (line.startsWith(QLatin1String("renamed ")))
            renamed << line.mid(8);
    }
    QVERIFY(!renamed.isEmpty());
    // The last rename stays on the row, and its record is the only one: no move wrote a stale
    // caption back or ensured a record of a name the icon no longer had.
    QCOMPARE(world.query(QStringLiteral("SELECT ItemName FROM tblMap"))[0][0].toString(), renamed.last());
    QCOMPARE(world.query(kHotels), (QList<QVariantList>{{renamed.last()}}));
}

QTEST_MAIN(tst_MapMove)
#include "tst_mapmove.moc"
