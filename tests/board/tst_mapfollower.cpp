// Following other copies on the board: rows another connection adds, moves, renames and
// deletes show on the map when the feed tells; the icon in hand is left alone; a dropped icon
// whose key was taken meanwhile takes the next one; a release never brings back a row deleted
// elsewhere; a release the store refuses does not go on looking stored.
#include "boardfixture.h"

#include "board/iconarray.h"
#include "board/mapfollower.h"
#include "board/currentdbmapstore.h"
#include "store/changefeed.h"
#include "store/connection.h"

#include <QSignalSpy>
#include <functional>
#include <utility>

class tst_MapFollower : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { setBusyTimeoutForTesting(0); }
    void placedMovedRenamedDeletedElsewhere();
    void rowAddedWhileLoadingNotMissed();
    void iconInHandLeftAlone();
    void keyTakenWhileDropping();
    void deletedElsewhereNotBroughtBack();
    void firstStoreNotHadLeavesTheMap();
    void moveNotStoredGoesBack();
    void ownChangesToldBackChangeNothing();
    void fileWithoutLogFollowedAsAWhole();

private:
    static void tell(BoardWorld& world) { world.board->follower()->feed().checkNow(); }
    static QList<QVariantList> mapRows(const BoardWorld& world)
    {
        return world.query(QStringLiteral("SELECT CtlName, ItemName, \"Left\", \"Top\" FROM tblMap ORDER BY ID"));
    }
    // The icon is shown at left, top with caption, and nothing stands in front of it there.
    static void shows(BoardWorld& world, usrItem* icon, const QString& caption, float left, float top)
    {
        QVERIFY(icon->Visible());
        QCOMPARE(icon->Text(), caption);
        QCOMPARE(icon->Left(), left);
        QCOMPARE(icon->Top(), top);
        QCOMPARE(world.topmostIconAt(BoardWorld::onImage(icon)), icon);
    }
};

void tst_MapFollower::placedMovedRenamedDeletedElsewhere()
{
    BoardWorld world;
    world.makeBoard();
    world.board->LoadMap();
    QVERIFY(world.board->follower());
    QSignalSpy followed(world.board.get(), &Board::mapFollowed);
    IconArray& hotel = world.board->array(0);

    // Another copy places 1, 2, 3 and 5 (its 4 is still being dragged there).
    for (int i : {1, 2, 3, 5})
        world.insertMapRow(QStringLiteral("usrHotel%1").arg(i), QStringLiteral("酒店宾馆%1").arg(i + 1),
                           1200 + 400 * i, 300 * i);
    tell(world);
    QCOMPARE(followed.count(), 1);
    for (int i : {1, 2, 3, 5})
        shows(world, hotel.Item(i), QStringLiteral("酒店宾馆%1").arg(i + 1), 1200 + 400 * i, 300 * i);
    QVERIFY(!hotel.Item(4)->Visible());
    QCOMPARE(hotel.highest(), 6);
    usrItem* toolbox = hotel.Item(6);
    QCOMPARE(toolbox->Text(), QStringLiteral("酒店宾馆"));
    QCOMPARE(world.topmostIconAt(BoardWorld::toolboxPoint(0)), toolbox);

    // Its 4 arrives; one icon moves, one is renamed through its record, one is deleted.
    world.insertMapRow(QStringLiteral("usrHotel4"), QStringLiteral("酒店宾馆5"), 2800, 1200);
    world.exec(QStringLiteral("UPDATE tblMap SET \"Left\" = 3333.5, \"Top\" = 2222 WHERE CtlName = 'usrHotel1'"));
    world.exec(QStringLiteral("UPDATE tblMap SET ItemName = '新华酒店' WHERE CtlName = 'usrHotel2'"));
    world.exec(QStringLiteral("DELETE FROM tblMap WHERE CtlName = 'usrHotel3'"));
    tell(world);
    shows(world, hotel.Item(4), QStringLiteral("酒店宾馆5"), 2800, 1200);
    shows(world, hotel.Item(1), QStringLiteral("酒店宾馆2"), 3333.5f, 2222);
    QCOMPARE(hotel.Item(2)->Text(), QStringLiteral("新华酒店"));
    QVERIFY(!hotel.Item(3)->Visible());
    QCOMPARE(hotel.highest(), 6);

    // This copy goes on numbering after them.
    world.mouse->click(BoardWorld::toolboxPoint(0));
    QCOMPARE(mapRows(world).last()[0].toString(), QStringLiteral("usrHotel6"));
    QVERIFY(world.dialogs.messages.isEmpty());
}

namespace {

// The shared connection's store, with another copy committing a row the moment the board's
// read of tblMap at loading has ended.
class CommitAfterRead final : public MapStore {
public:
    explicit CommitAfterRead(std::function<void()> commit) : mCommit(std::move(commit)) {}
    void upsertMapRow(const MapRow& row) override { mStore.upsertMapRow(row); }
    void ensureCategoryRecord(const QString& table, const QString& nameColumn,
                              const QString& name) override
    {
        mStore.ensureCategoryRecord(table, nameColumn, name);
    }
    int claimMapRow(int first, int last, const std::function<bool(int)>& freeHere,
                    const std::function<MapRow(int)>& rowFor) override
    {
        return mStore.claimMapRow(first, last, freeHere, rowFor);
    }
    MoveResult moveMapRow(const MapRow& read, float top, float left,
                          const std::function<void()>& alongside) override
    {
        return mStore.moveMapRow(read, top, left, alongside);
    }
    std::vector<StoredMapRow> readMapRows(const QStringList& keys) override { return mStore.readMapRows(keys); }
    ChangeFeed* changeFeed() override { return mStore.changeFeed(); }
    std::vector<StoredMapRow> readMapRows() override
    {
        std::vector<StoredMapRow> rows = mStore.readMapRows();
        committed();
        return rows;
    }
    void readTypedMapRows(const std::function<void(TypedMapRow& row)>& visit) override
    {
        mStore.readTypedMapRows(visit);
        committed();
    }

private:
    void committed()
    {
        if (mCommit)
            std::exchange(mCommit, nullptr)();
    }
    CurrentDbMapStore mStore{gCurrentDb};
    std::function<void()> mCommit;
};

} // namespace

// Following starts before the map is read: a row another copy commits just after the read is
// told, and shows.
void tst_MapFollower::rowAddedWhileLoadingNotMissed()
{
    BoardWorld world;
    world.insertMapRow(QStringLiteral("usrShool1"), QStringLiteral("学校2"), 2000, 1500);
    world.makeBoard(std::make_unique<CommitAfterRead>([&world] {
        world.insertMapRow(QStringLiteral("usrShool2"), QStringLiteral("学校3"), 2600, 1800);
    }));
    world.board->LoadMap();
    IconArray& school = world.board->array(3);
    shows(world, school.Item(1), QStringLiteral("学校2"), 2000, 1500);
    QVERIFY(!school.exists(3));

    tell(world);
    shows(world, school.Item(2), QStringLiteral("学校3"), 2600, 1800);
    QCOMPARE(school.highest(), 3);
}

void tst_MapFollower::iconInHandLeftAlone()
{
    BoardWorld world;
    world.insertMapRow(QStringLiteral("usrBank1"), QStringLiteral("银行网点2"), 2000, 1500);
    world.makeBoard();
    world.board->LoadMap();
    usrItem* icon = world.board->array(5).Item(1);
    const QPointF at = BoardWorld::onImage(icon);
    world.mouse->press(at);
    world.mouse->move(at + QPointF(300, 150));

    world.exec(QStringLiteral("UPDATE tblMap SET \"Left\" = 9000, ItemName = '别处改的' WHERE CtlName = 'usrBank1'"));
    tell(world);
    QCOMPARE(icon->Left(), 2300.0f);
    QCOMPARE(icon->Top(), 1650.0f);
    QCOMPARE(icon->Text(), QStringLiteral("银行网点2"));
    QCOMPARE(world.board->follower()->heldKeys(), QStringList{"usrBank1"});
    world.mouse->move(at + QPointF(400, 150));
    QCOMPARE(icon->Left(), 2400.0f); // still following the mouse

    // The release does not write over what the other copy stored since the press: the move
    // is said, the icon shows the row as it is, and nothing held is left.
    world.mouse->release(at + QPointF(400, 150));
    QCOMPARE(mapRows(world), (QList<QVariantList>{{"usrBank1", "别处改的", 9000.0, 1500.0}}));
    QCOMPARE(world.dialogs.messages.size(), 1);
    QVERIFY(world.dialogs.messages[0].contains(QStringLiteral("的新位置未能保存，已放回原处")));
    QVERIFY(world.board->follower()->heldKeys().isEmpty());
    QCOMPARE(icon->Left(), 9000.0f);
    QCOMPARE(icon->Text(), QStringLiteral("别处改的"));

    // Pressed and released again where it now shows, it is stored there.
    const QPointF again = BoardWorld::onImage(icon);
    world.mouse->press(again);
    world.mouse->move(again + QPointF(-150, 0));
    world.mouse->release(again + QPointF(-150, 0));
    QCOMPARE(mapRows(world), (QList<QVariantList>{{"usrBank1", "别处改的", 8850.0, 1500.0}}));
    QCOMPARE(world.dialogs.messages.size(), 1);
}

void tst_MapFollower::keyTakenWhileDropping()
{
    BoardWorld world;
    world.makeBoard();
    world.board->LoadMap();
    IconArray& hotel = world.board->array(0);
    const QPointF start = BoardWorld::toolboxPoint(0);
    world.mouse->press(start);
    world.mouse->move(start + QPointF(2000, 300));
    // Meanwhile another copy stores its own first hotel under the same key.
    world.insertMapRow(QStringLiteral("usrHotel1"), QStringLiteral("酒店宾馆2"), 3000, 2500);
    tell(world);
    QCOMPARE(hotel.Item(1)->Left(), 2000.0f); // the dropped one is untouched while in hand
    world.mouse->release(start + QPointF(2000, 300));

    // Its row is not written over; the dropped icon took the next key and its caption.
    QCOMPARE(mapRows(world), (QList<QVariantList>{{"usrHotel1", "酒店宾馆2", 3000.0, 2500.0},
                                                  {"usrHotel2", "酒店宾馆3", 2000.0, 1620.0}}));
    QCOMPARE(world.query(QStringLiteral("SELECT [名称] FROM [酒店宾馆]")), (QList<QVariantList>{{"酒店宾馆3"}}));
    shows(world, hotel.Item(2), QStringLiteral("酒店宾馆3"), 2000, 1620);
    shows(world, hotel.Item(1), QStringLiteral("酒店宾馆2"), 3000, 2500);
    QCOMPARE(hotel.highest(), 3);
    QCOMPARE(world.topmostIconAt(start), hotel.Item(3));
    QCOMPARE(hotel.Item(3)->Text(), QStringLiteral("酒店宾馆"));
    QVERIFY(world.dialogs.messages.isEmpty());

    // Moving either stores its own row.
    world.mouse->press(BoardWorld::onImage(hotel.Item(1)));
    world.mouse->release(BoardWorld::onImage(hotel.Item(1)) + QPointF(0, 0));
    world.mouse->press(BoardWorld::onImage(hotel.Item(2)));
    world.mouse->move(BoardWorld::onImage(hotel.Item(2)) + QPointF(15, 0));
    world.mouse->release(BoardWorld::onImage(hotel.Item(2)));
    QCOMPARE(mapRows(world), (QList<QVariantList>{{"usrHotel1", "酒店宾馆2", 3000.0, 2500.0},
                                                  {"usrHotel2", "酒店宾馆3", 2015.0, 1620.0}}));
}

void tst_MapFollower::deletedElsewhereNotBroughtBack()
{
    BoardWorld world;
    world.insertMapRow(QStringLiteral("usrPost1"), QStringLiteral("邮政网点2"), 2000, 1500);
    world.makeBoard();
    world.board->LoadMap();
    usrItem* icon = world.board->array(6).Item(1);
    // Deleted by another copy, pressed here before the feed told.
    world.exec(QStringLiteral("DELETE FROM tblMap"));
    QSignalSpy failed(world.board.get(), &Board::storeFailed);
    world.mouse->press(BoardWorld::onImage(icon));
    world.mouse->move(BoardWorld::onImage(icon) + QPointF(450, 0));
    world.mouse->release(BoardWorld::onImage(icon) + QPointF(450, 0));
    QVERIFY(mapRows(world).isEmpty());
    QCOMPARE(world.query(QStringLiteral("SELECT COUNT(*) FROM [邮政网点]"))[0][0].toInt(), 0);
    QVERIFY(!icon->Visible());
    QCOMPARE(world.dialogs.messages.size(), 1);
    QVERIFY(world.dialogs.messages[0].contains(QStringLiteral("已被其他用户从地图上删除")));
    QCOMPARE(failed.count(), 1);
}

void tst_MapFollower::firstStoreNotHadLeavesTheMap()
{
    BoardWorld world;
    setBusyTimeoutForTesting(150);
    world.makeBoard();
    world.board->LoadMap();
    IconArray& hotel = world.board->array(0);
    LockHolder holder(world.databasePath(), 1500);
    holder.start();
    holder.locked.acquire();
    const QPointF start = BoardWorld::toolboxPoint(0);
    world.mouse->press(start);
    world.mouse->move(start + QPointF(2000, 300));
    world.mouse->release(start + QPointF(2000, 300));
    holder.wait();

    QCOMPARE(world.dialogs.messages.size(), 1);
    QVERIFY(world.dialogs.messages[0].contains(QStringLiteral("未能保存，已从地图上取下")));
    QVERIFY(!hotel.Item(1)->Visible());
    QCOMPARE(world.board->iconRole(0, 1), Board::IconRole::Spare);
    QCOMPARE(world.query(QStringLiteral("SELECT COUNT(*) FROM [酒店宾馆]"))[0][0].toInt(), 0);
    // The other writer's row under that key shows in its place once the feed tells.
    tell(world);
    shows(world, hotel.Item(1), QStringLiteral("另一副本的"), 2500, 2000);
}

void tst_MapFollower::moveNotStoredGoesBack()
{
    BoardWorld world;
    setBusyTimeoutForTesting(150);
    world.insertMapRow(QStringLiteral("usrMine1"), QStringLiteral("矿产资源2"), 2000, 1500);
    world.makeBoard();
    world.board->LoadMap();
    usrItem* icon = world.board->array(8).Item(1);
    LockHolder holder(world.databasePath(), 1500);
    holder.start();
    holder.locked.acquire();
    const QPointF at = BoardWorld::onImage(icon);
    world.mouse->press(at);
    world.mouse->move(at + QPointF(900, 600));
    world.mouse->release(at + QPointF(900, 600));
    holder.wait();
    QCOMPARE(world.dialogs.messages.size(), 1);
    QVERIFY(world.dialogs.messages[0].contains(QStringLiteral("新位置未能保存，已放回原处")));
    QCOMPARE(icon->Left(), 2000.0f);
    QCOMPARE(icon->Top(), 1500.0f);
    QVERIFY(icon->Visible());
    QCOMPARE(world.query(QStringLiteral("SELECT \"Left\", \"Top\" FROM tblMap WHERE CtlName = 'usrMine1'")),
             (QList<QVariantList>{{2000.0, 1500.0}}));
}

void tst_MapFollower::ownChangesToldBackChangeNothing()
{
    BoardWorld world;
    world.makeBoard();
    world.board->LoadMap();
    const QPointF start = BoardWorld::toolboxPoint(3);
    for (int n = 0; n < 3; ++n) {
        world.mouse->press(start);
        world.mouse->move(start + QPointF(1500 + 600 * n, 0));
        world.mouse->release(start + QPointF(1500 + 600 * n, 0));
    }
    const std::vector<IconState> before = world.snapshot();
    // Any other commit makes the feed tell this copy's own keys too.
    world.exec(QStringLiteral("INSERT INTO tblMap (CtlName) VALUES ('noCategory')"));
    tell(world);
    QCOMPARE(world.snapshot(), before);
}

void tst_MapFollower::fileWithoutLogFollowedAsAWhole()
{
    BoardWorld world;
    world.exec(QStringLiteral("PRAGMA user_version = 3")); // taken by something else
    world.insertMapRow(QStringLiteral("usrHouse1"), QStringLiteral("住宅区2"), 2000, 1500);
    world.makeBoard();
    world.board->LoadMap();
    IconArray& house = world.board->array(7);
    world.exec(QStringLiteral("DELETE FROM tblMap"));
    world.insertMapRow(QStringLiteral("usrHouse2"), QStringLiteral("住宅区3"), 2500, 1800);
    tell(world);
    QVERIFY(!house.Item(1)->Visible());
    shows(world, house.Item(2), QStringLiteral("住宅区3"), 2500, 1800);
    QCOMPARE(house.highest(), 3);
}

QTEST_MAIN(tst_MapFollower)
#include "tst_mapfollower.moc"
