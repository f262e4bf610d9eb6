// The claim of a new icon's key in the database, on a file and on a server: a key another
// connection stored is never written over, the icon takes the next index free here and in the
// store with the caption of that index, a held lock is waited out or said, and two processes
// claiming at once lose nothing; the same for many keys claimed at once (an import's).
#include "boardfixture.h"

#include "board/currentdbmapstore.h"
#include "store/connection.h"
#include "store/storeerror.h"

#include <QProcess>
#include <QSet>

namespace {

MapRow hotelRow(int index)
{
    return {QStringLiteral("usrHotel%1").arg(index), QStringLiteral("酒店宾馆%1").arg(index + 1),
            1000.0f, 2000.0f, 540.0f, 1095.0f};
}

const auto everyIndexFree = [](int) { return true; };

} // namespace

class tst_KeyClaim : public QObject {
    Q_OBJECT

private slots:
    void initTestCase_data() { addEngineRows(); }
    void init()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        REQUIRE_ENGINE(engine);
        mEngine = engine;
    }
    void cleanup() { setBusyTimeoutForTesting(0); }
    void claims_data();
    void claims();
    void heldLockIsWaitedOut();
    void lockNotHadIsSaidAndNothingWritten();
    void twoProcessesRacing_data();
    void twoProcessesRacing();
    void claimsMany_data();
    void claimsMany();
    void manyWaitForAHeldLock();

private:
    TestEngine mEngine = TestEngine::Sqlite;
};

void tst_KeyClaim::claims_data()
{
    QTest::addColumn<QList<int>>("storedElsewhere");
    QTest::addColumn<QList<int>>("usedHere");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::addColumn<int>("claimed");
    QTest::newRow("free") << QList<int>{} << QList<int>{} << 1 << 32766 << 1;
    QTest::newRow("taken elsewhere") << QList<int>{1, 2} << QList<int>{} << 1 << 32766 << 3;
    QTest::newRow("taken elsewhere, then used here") << QList<int>{1} << QList<int>{2, 3} << 1 << 32766 << 4;
    QTest::newRow("a gap elsewhere is free") << QList<int>{1, 3} << QList<int>{} << 1 << 32766 << 2;
    QTest::newRow("every candidate taken") << QList<int>{5, 6, 7} << QList<int>{} << 5 << 7 << -1;
    QTest::newRow("the icon's own index is tried first") << QList<int>{} << QList<int>{4} << 4 << 32766 << 4;
}

void tst_KeyClaim::claims()
{
    QFETCH(QList<int>, storedElsewhere);
    QFETCH(QList<int>, usedHere);
    QFETCH(int, first);
    QFETCH(int, last);
    QFETCH(int, claimed);
    BoardWorld world(mEngine);
    for (int i : storedElsewhere)
        world.insertMapRow(QStringLiteral("usrHotel%1").arg(i), QStringLiteral("别人的%1").arg(i), 7, 7);
    const QString all = QStringLiteral("SELECT CtlName, ItemName, \"Left\" FROM tblMap ORDER BY ID");
    const QList<QVariantList> before = world.query(all);
    CurrentDbMapStore store(gCurrentDb);

    const int got = store.claimMapRow(
        first, last, [&usedHere](int i) { return !usedHere.contains(i); }, hotelRow);
    QCOMPARE(got, claimed);
    QList<QVariantList> rows = world.query(all);
    // No row another connection stored is written over.
    QCOMPARE(rows.mid(0, before.size()), before);
    if (claimed < 0) {
        QCOMPARE(rows.size(), before.size());
        return;
    }
    QCOMPARE(rows.size(), before.size() + 1);
    QCOMPARE(rows.last(), (QVariantList{QStringLiteral("usrHotel%1").arg(claimed),
                                        QStringLiteral("酒店宾馆%1").arg(claimed + 1), 2000.0}));
}

void tst_KeyClaim::heldLockIsWaitedOut()
{
    BoardWorld world(mEngine);
    CurrentDbMapStore store(gCurrentDb);
    store.readMapRows(); // opens the shared connection, with the usual busy timeout
    LockHolder holder(world.databasePath(), 400);
    holder.start();
    holder.locked.acquire();
    // The other writer adds usrHotel1 while it holds the lock; the claim waits for it, then
    // sees its row and takes the next index.
    QCOMPARE(store.claimMapRow(1, 32766, everyIndexFree, hotelRow), 2);
    holder.wait();
    QCOMPARE(world.query(QStringLiteral("SELECT CtlName, ItemName FROM tblMap ORDER BY ID")),
             (QList<QVariantList>{{"usrHotel1", "另一副本的"}, {"usrHotel2", "酒店宾馆3"}}));
}

void tst_KeyClaim::lockNotHadIsSaidAndNothingWritten()
{
    BoardWorld world(mEngine);
    setBusyTimeoutForTesting(150);
    CurrentDbMapStore store(gCurrentDb);
    store.readMapRows();
    LockHolder holder(world.databasePath(), 1500);
    holder.start();
    holder.locked.acquire();
    QVERIFY_THROWS_EXCEPTION(StoreError, store.claimMapRow(1, 32766, everyIndexFree, hotelRow));
    holder.wait();
    QCOMPARE(world.query(QStringLiteral("SELECT CtlName, ItemName FROM tblMap")),
             (QList<QVariantList>{{"usrHotel1", "另一副本的"}}));
    // Nothing of the failed claim stays: the next one goes through.
    QCOMPARE(store.claimMapRow(1, 32766, everyIndexFree, hotelRow), 2);
}

void tst_KeyClaim::twoProcessesRacing_data()
{
    QTest::addColumn<QString>("batchOfA");
    QTest::newRow("one key at a time") << QStringLiteral("1");
    QTest::newRow("imports of 20 beside single claims") << QStringLiteral("20");
}

void tst_KeyClaim::twoProcessesRacing()
{
    QFETCH(QString, batchOfA);
    BoardWorld world(mEngine);
    const int each = 120;
    QProcess a;
    QProcess b;
    // A pause between two claims, as between two drags, so that the two runs overlap.
    a.start(MAP_CLAIMER_PATH, {world.databasePath(), QString::number(each), "1", "3", batchOfA});
    b.start(MAP_CLAIMER_PATH, {world.databasePath(), QString::number(each), "2", "3", "1"});
    QVERIFY(a.waitForFinished(240000));
    QVERIFY(b.waitForFinished(240000));
    QVERIFY2(a.exitStatus() == QProcess::NormalExit && a.exitCode() == 0, a.readAllStandardError().constData());
    QVERIFY2(b.exitStatus() == QProcess::NormalExit && b.exitCode() == 0, b.readAllStandardError().constData());

    const auto indexes = [](QProcess& p) {
        QSet<int> got;
        for (const QByteArray& line : p.readAllStandardOutput().split('\n')) {
            if (!line.isEmpty())
                got.insert(line.toInt());
        }
        return got;
    };
    const QSet<int> ofA = indexes(a);
    const QSet<int> ofB = indexes(b);
    QCOMPARE(ofA.size(), each);
    QCOMPARE(ofB.size(), each);
    QVERIFY(!ofA.intersects(ofB));

    QCOMPARE(world.query(QStringLiteral("SELECT count(*), count(DISTINCT CtlName), count(DISTINCT ItemName) "
                                        "FROM tblMap"))[0],
             (QVariantList{2 * each, 2 * each, 2 * each}));
    // Every row is the one its own process stored, its caption that of its index.
    for (const QVariantList& row :
         world.query(QStringLiteral("SELECT CtlName, ItemName, \"Left\" FROM tblMap"))) {
        const int index = row[0].toString().mid(8).toInt();
        QCOMPARE(row[1].toString(), QStringLiteral("酒店宾馆%1").arg(index + 1));
        QCOMPARE(row[2].toInt(), ofA.contains(index) ? 1 : 2);
        QVERIFY(ofA.contains(index) || ofB.contains(index));
    }
}

void tst_KeyClaim::claimsMany_data()
{
    QTest::addColumn<QStringList>("storedElsewhere");
    QTest::addColumn<QList<int>>("usedHere");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::addColumn<QList<int>>("claimed");
    QTest::newRow("free") << QStringList{} << QList<int>{} << 3 << 1 << 32766 << QList<int>{1, 2, 3};
    QTest::newRow("taken elsewhere and used here")
        << QStringList{"usrHotel1", "usrHotel4"} << QList<int>{2} << 3 << 1 << 32766 << QList<int>{3, 5, 6};
    QTest::newRow("from the first index given") << QStringList{} << QList<int>{} << 2 << 7 << 32766 << QList<int>{7, 8};
    // An index is taken by every key loading reads as it (a leading zero, a blank before the
    // digits), not by another letter case, a key with no index or another array's key.
    QTest::newRow("keys read as the index")
        << QStringList{"usrHotel01", "usrHotel 2", "usrhotel3", "usrHotel4x", "usrBank5"} << QList<int>{}
        << 3 << 1 << 32766 << QList<int>{3, 4, 5};
    QTest::newRow("too few free: none claimed")
        << QStringList{"usrHotel5", "usrHotel7"} << QList<int>{6} << 2 << 5 << 8 << QList<int>{};
}

void tst_KeyClaim::claimsMany()
{
    QFETCH(QStringList, storedElsewhere);
    QFETCH(QList<int>, usedHere);
    QFETCH(int, count);
    QFETCH(int, first);
    QFETCH(int, last);
    QFETCH(QList<int>, claimed);
    BoardWorld world(mEngine);
    for (const QString& key : storedElsewhere)
        world.insertMapRow(key, QStringLiteral("别人的"), 7, 7);
    const QString all = QStringLiteral("SELECT CtlName, ItemName, \"Top\", \"Left\", \"Height\", \"Width\" FROM tblMap ORDER BY ID");
    const QList<QVariantList> before = world.query(all);
    std::vector<MapRow> rows;
    for (int n = 0; n < count; ++n)
        rows.push_back({QStringLiteral("不读"), QStringLiteral("导入的%1").arg(n), 100.0f + n, 200.5f + n, 540.0f, 1095.0f});
    CurrentDbMapStore store(gCurrentDb);

    const std::vector<int> got = store.claimMapRows(QStringLiteral("usrHotel"), rows, first, last,
                                                    [&usedHere](int i) { return !usedHere.contains(i); });
    QCOMPARE(QList<int>(got.begin(), got.end()), claimed);
    const QList<QVariantList> after = world.query(all);
    // No row another connection stored is written over; each row under its own key.
    QCOMPARE(after.mid(0, before.size()), before);
    QCOMPARE(after.size(), before.size() + claimed.size());
    for (qsizetype n = 0; n < claimed.size(); ++n) {
        QCOMPARE(after.at(before.size() + n),
                 (QVariantList{QStringLiteral("usrHotel%1").arg(claimed.at(n)), QStringLiteral("导入的%1").arg(n),
                               100.0 + n, 200.5 + n, 540.0, 1095.0}));
    }
}

void tst_KeyClaim::manyWaitForAHeldLock()
{
    BoardWorld world(mEngine);
    CurrentDbMapStore store(gCurrentDb);
    store.readMapRows();
    LockHolder holder(world.databasePath(), 400);
    holder.start();
    holder.locked.acquire();
    // usrHotel1 is added while the lock is held: the claim waits for it and goes past it.
    const std::vector<int> got = store.claimMapRows(QStringLiteral("usrHotel"), {hotelRow(0), hotelRow(0)}, 1, 32766, everyIndexFree);
    holder.wait();
    QCOMPARE(got, (std::vector<int>{2, 3}));
    QCOMPARE(world.query(QStringLiteral("SELECT CtlName FROM tblMap ORDER BY ID")),
             (QList<QVariantList>{{"usrHotel1"}, {"usrHotel2"}, {"usrHotel3"}}));
}

QTEST_MAIN(tst_KeyClaim)
#include "tst_keyclaim.moc"
