// The SQLite change feed: the change log is added to a file once and versioned, other
// connections' commits are told by key (whoever writes, however), nothing is told without a
// change or in the middle of this copy's own transaction, and a file without the log is still
// followed.
#include "storetesting.h"
#include "tempdatabase.h"

#include "store/connection.h"
#include "store/sqlitechangefeed.h"
#include "store/transaction.h"

#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

class TestChangeFeed : public QObject {
    Q_OBJECT
private slots:
    void logAddedOnceAndVersioned();
    void tellsWhatOthersCommit_data();
    void tellsWhatOthersCommit();
    void quietWithoutAChange();
    void waitsForItsOwnWork();
    void logKeepsOneRowPerKey();
    void fileWithItsVersionTakenIsFollowedAsAWhole();
    void noticesWithoutBeingAsked();
    void lockedFileIsNotWaitedFor();

private:
    // Every key told by the spy's signals so far, sorted.
    static QStringList toldKeys(const QSignalSpy& spy)
    {
        QStringList keys;
        for (const QList<QVariant>& call : spy)
            keys << call.at(0).toStringList();
        keys.sort();
        return keys;
    }
};

void TestChangeFeed::logAddedOnceAndVersioned()
{
    TempDatabase folder;
    const QString conn = OpenConnection(connectionStringFor(folder.databasePath()));
    QCOMPARE(rawValue(conn, "PRAGMA user_version").toInt(), 0);
    {
        SqliteChangeFeed feed(conn);
        feed.start();
        QVERIFY(feed.keepsLog());
    }
    QCOMPARE(rawValue(conn, "PRAGMA user_version").toInt(), SqliteChangeFeed::kLogVersion);
    QCOMPARE(rawValue(conn, "SELECT count(*) FROM sqlite_master WHERE name LIKE 'tolvarin_maplog%'").toInt(),
             4); // the table and its three triggers
    QVERIFY(rawExec(conn, "INSERT INTO tblMap (CtlName, ItemName) VALUES ('usrHotel1', '酒店宾馆2')"));
    const QString schema = "SELECT group_concat(sql, ';') FROM sqlite_master";
    const QString before = rawValue(conn, schema).toString();

    // A second start (another copy, or the next run) finds it and changes nothing.
    const QString other = OpenConnection(connectionStringFor(folder.databasePath()));
    SqliteChangeFeed again(other);
    again.start();
    QVERIFY(again.keepsLog());
    QCOMPARE(rawValue(conn, schema).toString(), before);
    QCOMPARE(rawValue(conn, "SELECT CtlName FROM tolvarin_maplog").toString(), QString("usrHotel1"));
    // tblMap itself is as it was: the log is a table of its own.
    QCOMPARE(rawValue(conn, "SELECT count(*) FROM tblMap").toInt(), 1);
    CloseConnection(other);
    CloseConnection(conn);
}

void TestChangeFeed::tellsWhatOthersCommit_data()
{
    QTest::addColumn<QStringList>("statements");
    QTest::addColumn<QStringList>("told");
    const QString moved = "UPDATE tblMap SET \"Left\" = 9000 WHERE CtlName = 'usrHotel1'";
    QTest::newRow("placed") << QStringList{"INSERT INTO tblMap (CtlName, ItemName) VALUES ('usrBank4', '银行网点5')"}
                            << QStringList{"usrBank4"};
    QTest::newRow("moved") << QStringList{moved} << QStringList{"usrHotel1"};
    QTest::newRow("renamed") << QStringList{"UPDATE tblMap SET ItemName = '新华酒店' WHERE CtlName = 'usrHotel1'"}
                             << QStringList{"usrHotel1"};
    QTest::newRow("deleted") << QStringList{"DELETE FROM tblMap WHERE CtlName = 'usrHotel1'"}
                             << QStringList{"usrHotel1"};
    QTest::newRow("key changed") << QStringList{"UPDATE tblMap SET CtlName = 'usrHotel7' WHERE CtlName = 'usrHotel1'"}
                                 << QStringList{"usrHotel1", "usrHotel7"};
    QTest::newRow("twice the same key") << QStringList{moved, moved} << QStringList{"usrHotel1"};
    QTest::newRow("a record only") << QStringList{"INSERT INTO [酒店宾馆] ([名称]) VALUES ('x')"} << QStringList{};
    QTest::newRow("an insert or ignore") << QStringList{"INSERT OR IGNORE INTO tblMap (CtlName) VALUES ('usrMine3')"}
                                         << QStringList{"usrMine3"};
}

void TestChangeFeed::tellsWhatOthersCommit()
{
    QFETCH(QStringList, statements);
    QFETCH(QStringList, told);
    TempDatabase folder;
    runSql(folder.databasePath(), "INSERT INTO tblMap (CtlName, ItemName) VALUES ('usrHotel1', '酒店宾馆2')");
    const QString conn = OpenConnection(connectionStringFor(folder.databasePath()));
    SqliteChangeFeed feed(conn);
    QSignalSpy keys(&feed, &ChangeFeed::mapKeysChanged);
    QSignalSpy reset(&feed, &ChangeFeed::mapReset);
    feed.start();
    // Another copy, or an older one that knows nothing of the log: a plain connection.
    for (const QString& statement : statements)
        runSql(folder.databasePath(), statement);
    feed.checkNow();
    QCOMPARE(toldKeys(keys), told);
    QCOMPARE(keys.count(), told.isEmpty() ? 0 : 1); // one telling for all that happened
    QCOMPARE(reset.count(), 0);
    CloseConnection(conn);
}

void TestChangeFeed::quietWithoutAChange()
{
    TempDatabase folder;
    const QString conn = OpenConnection(connectionStringFor(folder.databasePath()));
    SqliteChangeFeed feed(conn);
    QSignalSpy keys(&feed, &ChangeFeed::mapKeysChanged);
    QSignalSpy reset(&feed, &ChangeFeed::mapReset);
    feed.start();
    feed.checkNow();
    runSql(folder.databasePath(), "INSERT INTO tblMap (CtlName) VALUES ('usrGov1')");
    feed.checkNow();
    feed.checkNow(); // told once, not again
    QCOMPARE(keys.count(), 1);
    feed.stop();
    runSql(folder.databasePath(), "INSERT INTO tblMap (CtlName) VALUES ('usrGov2')");
    feed.checkNow(); // stopped: nothing told
    QCOMPARE(keys.count(), 1);
    QCOMPARE(reset.count(), 0);
    CloseConnection(conn);
}

void TestChangeFeed::waitsForItsOwnWork()
{
    TempDatabase folder;
    const QString conn = OpenConnection(connectionStringFor(folder.databasePath()));
    SqliteChangeFeed feed(conn);
    QSignalSpy keys(&feed, &ChangeFeed::mapKeysChanged);
    feed.start();
    runSql(folder.databasePath(), "INSERT INTO tblMap (CtlName) VALUES ('usrPost1')");
    {
        // A command of this copy holds a transaction on the connection (a read one here,
        // since the other writer must get through): the feed does not read inside it.
        QSqlQuery begin(QSqlDatabase::database(conn));
        QVERIFY(begin.exec("BEGIN"));
        feed.checkNow();
        QCOMPARE(keys.count(), 0);
        QVERIFY(begin.exec("COMMIT"));
    }
    feed.checkNow();
    QCOMPARE(toldKeys(keys), QStringList{"usrPost1"});

    // Nor while a statement of this copy is running on it (waiting for a lock, say).
    runSql(folder.databasePath(), "INSERT INTO tblMap (CtlName) VALUES ('usrPost2')");
    {
        QSqlQuery running(QSqlDatabase::database(conn));
        running.setForwardOnly(true);
        QVERIFY(running.exec("SELECT CtlName FROM tblMap"));
        QVERIFY(running.next());
        feed.checkNow();
        QCOMPARE(keys.count(), 1);
    }
    feed.checkNow();
    QCOMPARE(toldKeys(keys), (QStringList{"usrPost1", "usrPost2"}));
    CloseConnection(conn);
}

void TestChangeFeed::logKeepsOneRowPerKey()
{
    TempDatabase folder;
    const QString conn = OpenConnection(connectionStringFor(folder.databasePath()));
    SqliteChangeFeed feed(conn);
    feed.start();
    runSql(folder.databasePath(), "INSERT INTO tblMap (CtlName) VALUES ('usrShool1'), ('usrShool2')");
    for (int i = 0; i < 50; ++i)
        runSql(folder.databasePath(), "UPDATE tblMap SET \"Top\" = ? WHERE CtlName = 'usrShool1'", {i});
    QCOMPARE(rawValue(conn, "SELECT count(*) FROM tolvarin_maplog").toInt(), 2);
    // The key changed last is last in the log.
    QCOMPARE(rawValue(conn, "SELECT CtlName FROM tolvarin_maplog ORDER BY seq DESC").toString(),
             QString("usrShool1"));
    CloseConnection(conn);
}

void TestChangeFeed::fileWithItsVersionTakenIsFollowedAsAWhole()
{
    TempDatabase folder;
    runSql(folder.databasePath(), "PRAGMA user_version = 7");
    const QString conn = OpenConnection(connectionStringFor(folder.databasePath()));
    SqliteChangeFeed feed(conn);
    QSignalSpy keys(&feed, &ChangeFeed::mapKeysChanged);
    QSignalSpy reset(&feed, &ChangeFeed::mapReset);
    feed.start();
    QVERIFY(!feed.keepsLog());
    QCOMPARE(rawValue(conn, "SELECT count(*) FROM sqlite_master WHERE name LIKE 'tolvarin%'").toInt(), 0);
    QCOMPARE(rawValue(conn, "PRAGMA user_version").toInt(), 7);
    feed.checkNow();
    QCOMPARE(reset.count(), 0);
    runSql(folder.databasePath(), "INSERT INTO tblMap (CtlName) VALUES ('usrHouse1')");
    feed.checkNow();
    QCOMPARE(reset.count(), 1);
    QCOMPARE(keys.count(), 0);
    CloseConnection(conn);
}

void TestChangeFeed::noticesWithoutBeingAsked()
{
    TempDatabase folder;
    const QString conn = OpenConnection(connectionStringFor(folder.databasePath()));
    SqliteChangeFeed feed(conn);
    QSignalSpy keys(&feed, &ChangeFeed::mapKeysChanged);
    feed.start();
    runSql(folder.databasePath(), "INSERT INTO tblMap (CtlName) VALUES ('usrMarket1')");
    QTRY_COMPARE(keys.count(), 1);
    QCOMPARE(toldKeys(keys), QStringList{"usrMarket1"});
    CloseConnection(conn);
}

void TestChangeFeed::lockedFileIsNotWaitedFor()
{
    TempDatabase folder;
    const QString conn = OpenConnection(connectionStringFor(folder.databasePath()));
    SqliteChangeFeed feed(conn);
    QSignalSpy keys(&feed, &ChangeFeed::mapKeysChanged);
    feed.start();
    runSql(folder.databasePath(), "INSERT INTO tblMap (CtlName) VALUES ('usrPost1')");
    int waits = 0;
    setBusyWaitObserver([&](const QString&, int, int) { ++waits; });
    {
        // Another program keeps the file locked: the look gives up at once, waiting for nothing.
        QSqlDatabase holder = QSqlDatabase::addDatabase("QSQLITE", "holder");
        holder.setDatabaseName(folder.databasePath());
        QVERIFY(holder.open());
        QVERIFY(QSqlQuery(holder).exec("BEGIN EXCLUSIVE"));
        feed.checkNow();
        QCOMPARE(waits, 0);
        QCOMPARE(keys.count(), 0);
        QVERIFY(QSqlQuery(holder).exec("ROLLBACK"));
        holder.close();
    }
    QSqlDatabase::removeDatabase("holder");
    // The next look, with the lock gone, tells what was missed.
    feed.checkNow();
    QCOMPARE(toldKeys(keys), QStringList{"usrPost1"});
    // The connection's other statements still wait for a lock as before.
    {
        QSqlDatabase holder = QSqlDatabase::addDatabase("QSQLITE", "holder2");
        holder.setDatabaseName(folder.databasePath());
        QVERIFY(holder.open());
        QVERIFY(QSqlQuery(holder).exec("BEGIN EXCLUSIVE"));
        setBusyWaitObserver([&](const QString&, int, int) {
            if (++waits == 2)
                QSqlQuery(holder).exec("ROLLBACK");
        });
        QCOMPARE(rawValue(conn, "SELECT count(*) FROM tblMap").toInt(), 1);
        QVERIFY(waits >= 2);
        setBusyWaitObserver({});
        holder.close();
    }
    QSqlDatabase::removeDatabase("holder2");
    CloseConnection(conn);
}

QTEST_GUILESS_MAIN(TestChangeFeed)
#include "tst_changefeed.moc"
