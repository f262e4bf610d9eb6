// The change feed on both engines: other connections' commits are told by key (whoever
// writes, however), this copy's own writes and unchanged databases tell nothing, nothing is
// told in the middle of this copy's own transaction, and changes are noticed without being
// asked. The file's feed: the change log is added once and versioned, and a file without it
// is still followed. The server's feed: its triggers are made once and versioned, and a
// connection the server dropped is followed again once it serves.
#include "storetesting.h"
#include "tempdatabase.h"

#include "store/connection.h"
#include "store/postgres/pgchangefeed.h"
#include "store/sqlite/sqlitechangefeed.h"
#include "store/transaction.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>
#include <optional>

class TestChangeFeed : public QObject {
    Q_OBJECT
private slots:
    void initTestCase_data();
    void init();
    void cleanup();

    void logAddedOnceAndVersioned();
    void serverNoticesMadeOnceAndVersioned();
    void tellsWhatOthersCommit_data();
    void tellsWhatOthersCommit();
    void ownWritesNotTold();
    void tellsRecordsOthersWrite();
    void quietWithoutAChange();
    void waitsForItsOwnWork();
    void logKeepsOneRowPerKey();
    void fileWithItsVersionTakenIsFollowedAsAWhole();
    void droppedLogIsMadeAgain_data();
    void droppedLogIsMadeAgain();
    void fileThatGoesAwayIsSaidAndFollowedAgain();
    void noticesWithoutBeingAsked();
    void lockedFileIsNotWaitedFor();
    void followsAgainWhenTheServerDropsIt();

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
    TestEngine engine() const { return mDir->engine(); }
    bool onServer() const { return engine() == TestEngine::Postgres; }
    // A statement of another copy: on the file through a plain connection of its own (an
    // older copy that knows nothing of the log), on the server through a connection of the
    // program's own (the triggers tell whoever writes).
    void otherWrites(const QString& statement, const QVariantList& params = {})
    {
        if (!onServer()) {
            runSql(mDir->databasePath(), statement, params);
            return;
        }
        if (mOther.isEmpty())
            mOther = OpenConnection(connectionStringFor(mDir->databasePath()));
        // Run once: QVERIFY2 evaluates its message even when the check holds.
        const QString error = rawError(mOther, statement, params);
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }
    // Writes a last key from the other copy and waits until feed has told it: a server's
    // notifications come in commit order, so everything written before it has been told
    // then. The keys told, each once (notifications of separate commits may come apart),
    // the last key left out.
    QStringList toldUpToALastKey(ChangeFeed& feed, const QSignalSpy& spy)
    {
        const QString last = "usrMarket99";
        otherWrites("INSERT INTO tblMap (CtlName) VALUES ('usrMarket99')");
        for (int i = 0; i < 400 && !toldKeys(spy).contains(last); ++i) {
            feed.checkNow();
            QTest::qWait(25);
        }
        QStringList keys = toldKeys(spy);
        if (!keys.contains(last))
            return {"(the last key was never told)"};
        keys.removeAll(last);
        keys.removeDuplicates();
        return keys;
    }

    std::unique_ptr<TempDatabase> mDir;
    QString mConn;  // the feed's connection, as the shared one would be
    QString mOther; // another copy's connection on the server
};

void TestChangeFeed::initTestCase_data()
{
    addEngineRows();
}

void TestChangeFeed::init()
{
    QFETCH_GLOBAL(TestEngine, engine);
    REQUIRE_ENGINE(engine);
    mDir = std::make_unique<TempDatabase>(TempDatabase::Start::WithDatabase, engine);
    mConn = OpenConnection(connectionStringFor(mDir->databasePath()));
}

void TestChangeFeed::cleanup()
{
    if (!mOther.isEmpty())
        CloseConnection(mOther);
    mOther.clear();
    if (!mConn.isEmpty())
        CloseConnection(mConn);
    mConn.clear();
    mDir.reset();
}

void TestChangeFeed::logAddedOnceAndVersioned()
{
    if (onServer())
        QSKIP("the file's own bookkeeping");
    const QString conn = mConn;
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
    const QString other = OpenConnection(connectionStringFor(mDir->databasePath()));
    SqliteChangeFeed again(other);
    again.start();
    QVERIFY(again.keepsLog());
    QCOMPARE(rawValue(conn, schema).toString(), before);
    QCOMPARE(rawValue(conn, "SELECT CtlName FROM tolvarin_maplog").toString(), QString("usrHotel1"));
    // tblMap itself is as it was: the log is a table of its own.
    QCOMPARE(rawValue(conn, "SELECT count(*) FROM tblMap").toInt(), 1);
    CloseConnection(other);
}

void TestChangeFeed::serverNoticesMadeOnceAndVersioned()
{
    if (!onServer())
        QSKIP("the server's own bookkeeping");
    // The function and its two triggers, as the catalogue has them.
    const QString made =
        "SELECT p.oid || ' ' || obj_description(p.oid, 'pg_proc') || ' ' || "
        "(SELECT string_agg(t.oid || ':' || t.tgname, ',' ORDER BY t.tgname) FROM pg_trigger t "
        "WHERE t.tgfoid = p.oid AND t.tgrelid = '\"tblMap\"'::regclass) "
        "FROM pg_proc p WHERE p.proname = 'tolvarin_map_notify'";
    const QString version = QString("version %1").arg(PgChangeFeed::kNoticesVersion);
    // tolvarin-newdb made them with the tables.
    const QString fromNewDb = rawValue(mConn, made).toString();
    QVERIFY2(fromNewDb.contains(version) && fromNewDb.contains(":tolvarin_map_notify,")
                 && fromNewDb.endsWith(":tolvarin_map_notify_truncate"),
             qPrintable(fromNewDb));
    {
        PgChangeFeed feed(mConn);
        feed.start();
        QVERIFY(feed.hasNotices());
    }
    QCOMPARE(rawValue(mConn, made).toString(), fromNewDb); // found, not made again

    // A database that lacks them (an older one) gets them from the first copy that follows it.
    QVERIFY(rawExec(mConn, "DROP FUNCTION tolvarin_map_notify() CASCADE"));
    QVERIFY(rawValue(mConn, made).isNull());
    const QString columns = "SELECT string_agg(attname, ',' ORDER BY attnum) FROM pg_attribute "
                            "WHERE attrelid = '\"tblMap\"'::regclass AND attnum > 0";
    const QString tableBefore = rawValue(mConn, columns).toString();
    {
        PgChangeFeed feed(mConn);
        feed.start();
        QVERIFY(feed.hasNotices());
    }
    const QString added = rawValue(mConn, made).toString();
    QVERIFY2(added.contains(version) && added.count(":tolvarin_map_notify") == 2, qPrintable(added));
    // A second copy finds them and changes nothing; tblMap itself is as it was.
    const QString other = OpenConnection(connectionStringFor(mDir->databasePath()));
    {
        PgChangeFeed again(other);
        again.start();
        QVERIFY(again.hasNotices());
    }
    CloseConnection(other);
    QCOMPARE(rawValue(mConn, made).toString(), added);
    QCOMPARE(rawValue(mConn, columns).toString(), tableBefore);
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
    if (onServer() && statements.first().contains("OR IGNORE"))
        QSKIP("SQLite's own statement");
    otherWrites("INSERT INTO tblMap (CtlName, ItemName) VALUES ('usrHotel1', '酒店宾馆2')");
    std::unique_ptr<ChangeFeed> feed = MakeChangeFeed(mConn);
    QSignalSpy keys(feed.get(), &ChangeFeed::mapKeysChanged);
    QSignalSpy reset(feed.get(), &ChangeFeed::mapReset);
    feed->start();
    for (const QString& statement : statements)
        otherWrites(statement);
    if (!onServer()) {
        feed->checkNow();
        QCOMPARE(toldKeys(keys), told);
        QCOMPARE(keys.count(), told.isEmpty() ? 0 : 1); // one telling for all that happened
    } else {
        QCOMPARE(toldUpToALastKey(*feed, keys), told);
    }
    QCOMPARE(reset.count(), 0);
}

void TestChangeFeed::tellsRecordsOthersWrite()
{
    otherWrites("INSERT INTO [酒店宾馆] ([编号], [名称]) VALUES (5, '江滨酒店'), (6, '长江饭店')");
    std::unique_ptr<ChangeFeed> feed = MakeChangeFeed(mConn);
    QSignalSpy records(feed.get(), &ChangeFeed::recordsChanged);
    QSignalSpy reset(feed.get(), &ChangeFeed::recordsReset);
    feed->start();
    // What each table's records were told, "table:key" sorted.
    const auto told = [&] {
        QStringList out;
        for (const QList<QVariant>& call : records) {
            for (qint64 key : call.at(1).value<QList<qint64>>())
                out << call.at(0).toString() + ":" + QString::number(key);
        }
        out.sort();
        out.removeDuplicates();
        return out;
    };
    // This copy's own write is not told on the server (the file's log tells it with the next).
    QVERIFY(rawExec(mConn, "UPDATE [学校] SET [名称] = 'x' WHERE 1 = 0"));
    otherWrites("UPDATE [酒店宾馆] SET [名称] = '新华酒店' WHERE [编号] = 5");
    otherWrites("DELETE FROM [酒店宾馆] WHERE [编号] = 6");
    otherWrites("INSERT INTO [银行网点] ([编号], [名称]) VALUES (3, '工商银行')");
    otherWrites("INSERT INTO tblMap (CtlName) VALUES ('usrBank1')"); // the map's own, told apart
    const QStringList expected{"酒店宾馆:5", "酒店宾馆:6", "银行网点:3"};
    QTRY_COMPARE((feed->checkNow(), told()), expected);
    QCOMPARE(reset.count(), 0);
}

void TestChangeFeed::ownWritesNotTold()
{
    std::unique_ptr<ChangeFeed> feed = MakeChangeFeed(mConn);
    QSignalSpy keys(feed.get(), &ChangeFeed::mapKeysChanged);
    QSignalSpy reset(feed.get(), &ChangeFeed::mapReset);
    feed->start();
    // This copy's own writes go through the shared connection: its map shows them already.
    QVERIFY(rawExec(mConn, "INSERT INTO tblMap (CtlName) VALUES ('usrHospital1')"));
    {
        Transaction transaction(mConn);
        QVERIFY(rawExec(mConn, "UPDATE tblMap SET ItemName = 'x' WHERE CtlName = 'usrHospital1'"));
        transaction.commit();
    }
    feed->checkNow();
    QCOMPARE(keys.count(), 0);
    QCOMPARE(reset.count(), 0);
    // The server tells every listener of every commit; the feed leaves out this connection's.
    // (The file's log tells this copy's keys along with the next one another copy writes.)
    if (onServer())
        QCOMPARE(toldUpToALastKey(*feed, keys), QStringList{});
}

void TestChangeFeed::quietWithoutAChange()
{
    std::unique_ptr<ChangeFeed> feed = MakeChangeFeed(mConn);
    QSignalSpy keys(feed.get(), &ChangeFeed::mapKeysChanged);
    QSignalSpy reset(feed.get(), &ChangeFeed::mapReset);
    feed->start();
    feed->checkNow();
    QCOMPARE(keys.count(), 0);
    otherWrites("INSERT INTO tblMap (CtlName) VALUES ('usrGov1')");
    QTRY_COMPARE((feed->checkNow(), keys.count()), 1);
    feed->checkNow(); // told once, not again
    QTest::qWait(100);
    feed->checkNow();
    QCOMPARE(keys.count(), 1);
    feed->stop();
    otherWrites("INSERT INTO tblMap (CtlName) VALUES ('usrGov2')");
    QTest::qWait(100);
    feed->checkNow(); // stopped: nothing told
    QCOMPARE(keys.count(), 1);
    QCOMPARE(reset.count(), 0);
}

void TestChangeFeed::waitsForItsOwnWork()
{
    const QString conn = mConn;
    std::unique_ptr<ChangeFeed> feed = MakeChangeFeed(conn);
    QSignalSpy keys(feed.get(), &ChangeFeed::mapKeysChanged);
    feed->start();
    {
        // A command of this copy holds a transaction on the connection (a read one on the
        // file, since the other writer must get through): the feed does not tell inside it.
        std::optional<Transaction> transaction;
        QSqlQuery begin(QSqlDatabase::database(conn));
        if (onServer())
            transaction.emplace(conn);
        else
            QVERIFY(begin.exec("BEGIN"));
        if (onServer()) // statements of the command around the other's commit
            QVERIFY(rawValue(conn, "SELECT count(*) FROM tblMap").isValid());
        otherWrites("INSERT INTO tblMap (CtlName) VALUES ('usrPost1')");
        if (onServer())
            QVERIFY(rawValue(conn, "SELECT count(*) FROM tblMap").isValid());
        feed->checkNow();
        QTest::qWait(100);
        QCOMPARE(keys.count(), 0);
        if (onServer())
            transaction->commit();
        else
            QVERIFY(begin.exec("COMMIT"));
    }
    // On the server the notification comes with the commit's own result, where no socket
    // shows it: it is told all the same.
    QTRY_COMPARE((onServer() ? void() : feed->checkNow(), toldKeys(keys)), QStringList{"usrPost1"});
    if (onServer())
        return;

    // Nor while a statement of this copy is running on it (waiting for a lock, say).
    otherWrites("INSERT INTO tblMap (CtlName) VALUES ('usrPost2')");
    {
        QSqlQuery running(QSqlDatabase::database(conn));
        running.setForwardOnly(true);
        QVERIFY(running.exec("SELECT CtlName FROM tblMap"));
        QVERIFY(running.next());
        feed->checkNow();
        QCOMPARE(keys.count(), 1);
    }
    feed->checkNow();
    QCOMPARE(toldKeys(keys), (QStringList{"usrPost1", "usrPost2"}));
}

void TestChangeFeed::logKeepsOneRowPerKey()
{
    if (onServer())
        QSKIP("the file's own bookkeeping");
    const QString conn = mConn;
    SqliteChangeFeed feed(conn);
    feed.start();
    otherWrites("INSERT INTO tblMap (CtlName) VALUES ('usrShool1'), ('usrShool2')");
    for (int i = 0; i < 50; ++i)
        otherWrites("UPDATE tblMap SET \"Top\" = ? WHERE CtlName = 'usrShool1'", {i});
    QCOMPARE(rawValue(conn, "SELECT count(*) FROM tolvarin_maplog").toInt(), 2);
    // The key changed last is last in the log.
    QCOMPARE(rawValue(conn, "SELECT CtlName FROM tolvarin_maplog ORDER BY seq DESC").toString(),
             QString("usrShool1"));
}

void TestChangeFeed::fileWithItsVersionTakenIsFollowedAsAWhole()
{
    if (onServer())
        QSKIP("the file's own bookkeeping");
    CloseConnection(mConn);
    runSql(mDir->databasePath(), "PRAGMA user_version = 7");
    mConn = OpenConnection(connectionStringFor(mDir->databasePath()));
    const QString conn = mConn;
    SqliteChangeFeed feed(conn);
    QSignalSpy keys(&feed, &ChangeFeed::mapKeysChanged);
    QSignalSpy reset(&feed, &ChangeFeed::mapReset);
    feed.start();
    QVERIFY(!feed.keepsLog());
    QCOMPARE(rawValue(conn, "SELECT count(*) FROM sqlite_master WHERE name LIKE 'tolvarin%'").toInt(), 0);
    QCOMPARE(rawValue(conn, "PRAGMA user_version").toInt(), 7);
    feed.checkNow();
    QCOMPARE(reset.count(), 0);
    otherWrites("INSERT INTO tblMap (CtlName) VALUES ('usrHouse1')");
    feed.checkNow();
    QCOMPARE(reset.count(), 1);
    QCOMPARE(keys.count(), 0);
}

void TestChangeFeed::droppedLogIsMadeAgain_data()
{
    QTest::addColumn<QStringList>("drops");
    QTest::addColumn<bool>("whileFollowing");
    const QStringList table{"DROP TABLE tolvarin_maplog"};
    const QStringList trigger{"DROP TRIGGER tolvarin_maplog_insert"};
    const QStringList everything{"DROP TABLE tolvarin_maplog", "DROP TRIGGER tolvarin_maplog_insert",
                                 "DROP TRIGGER tolvarin_maplog_update", "DROP TRIGGER tolvarin_maplog_delete"};
    QTest::newRow("its table, while following") << table << true;
    QTest::newRow("a trigger, while following") << trigger << true;
    QTest::newRow("all of it, while following") << everything << true;
    QTest::newRow("its table, before the next start") << table << false;
    QTest::newRow("all of it, before the next start") << everything << false;
}

void TestChangeFeed::droppedLogIsMadeAgain()
{
    if (onServer())
        QSKIP("the file's own bookkeeping");
    QFETCH(QStringList, drops);
    QFETCH(bool, whileFollowing);
    const QString conn = mConn;
    const QString whole = "SELECT count(*) FROM sqlite_master WHERE name LIKE 'tolvarin_maplog%'";
    otherWrites("INSERT INTO tblMap (CtlName, ItemName) VALUES ('usrHotel1', '酒店宾馆2')");
    auto feed = std::make_unique<SqliteChangeFeed>(conn);
    feed->start();
    if (!whileFollowing)
        feed.reset();
    // Another program drops (part of) the log; user_version still says the file has one.
    for (const QString& drop : drops)
        otherWrites(drop);
    QCOMPARE(rawValue(conn, "PRAGMA user_version").toInt(), SqliteChangeFeed::kLogVersion);
    if (!whileFollowing)
        feed = std::make_unique<SqliteChangeFeed>(conn);
    QSignalSpy keys(feed.get(), &ChangeFeed::mapKeysChanged);
    QSignalSpy reset(feed.get(), &ChangeFeed::mapReset);
    if (!whileFollowing) {
        feed->start();
        QVERIFY(feed->keepsLog());
        QCOMPARE(rawValue(conn, whole).toInt(), 4);
    }

    // This copy places an icon: the write never depends on the log.
    {
        Transaction transaction(conn);
        const QString error = rawError(conn, "INSERT INTO tblMap (CtlName, ItemName) VALUES ('usrBank1', '银行网点2')");
        QVERIFY2(error.isEmpty(), qPrintable(error));
        transaction.commit();
    }
    QCOMPARE(rawValue(conn, "SELECT count(*) FROM tblMap WHERE CtlName = 'usrBank1'").toInt(), 1);
    otherWrites("UPDATE tblMap SET ItemName = '新华酒店' WHERE CtlName = 'usrHotel1'");
    feed->checkNow();
    if (whileFollowing) {
        // What happened while the log was gone cannot be told by key: every row may have changed.
        QCOMPARE(reset.count(), 1);
        QCOMPARE(rawValue(conn, whole).toInt(), 4);
    }
    // And following goes on by key, whoever writes.
    keys.clear();
    otherWrites("INSERT INTO tblMap (CtlName) VALUES ('usrBank3')");
    otherWrites("DELETE FROM tblMap WHERE CtlName = 'usrHotel1'");
    feed->checkNow();
    QCOMPARE(toldKeys(keys), (QStringList{"usrBank3", "usrHotel1"}));
    QCOMPARE(reset.count(), whileFollowing ? 1 : 0);
}

void TestChangeFeed::fileThatGoesAwayIsSaidAndFollowedAgain()
{
    if (onServer())
        QSKIP("a file's folder; a server's lost connection is below");
    const QFileInfo file(mDir->databasePath());
    const QString folder = file.absolutePath();
    const QString moved = folder + ".moved";
    SqliteChangeFeed feed(mConn);
    QSignalSpy states(&feed, &ChangeFeed::stateChanged);
    QSignalSpy keys(&feed, &ChangeFeed::mapKeysChanged);
    feed.start();
    QCOMPARE(feed.state(), ChangeFeed::State::Following);

    // The share is unmounted, or its folder renamed: the connection still holds the file open.
    QVERIFY(QDir().rename(folder, moved));
    feed.checkNow();
    QCOMPARE(feed.state(), ChangeFeed::State::Lost);
    QCOMPARE(states.count(), 1);
    // A write is refused and said, and nothing reaches the file the connection holds.
    const QString refused = rawError(mConn, "INSERT INTO tblMap (CtlName) VALUES ('usrBank1')");
    QVERIFY2(refused.contains(file.absoluteFilePath()) && refused.contains("没有保存"), qPrintable(refused));
    QVERIFY_THROWS_EXCEPTION(StoreError, Transaction{mConn});
    const QString movedFile = moved + "/" + file.fileName();
    QCOMPARE(runSql(movedFile, "SELECT count(*) FROM tblMap").value(0).value(0).toInt(), 0);
    // What shows is still read.
    QCOMPARE(rawValue(mConn, "SELECT count(*) FROM tblMap").toInt(), 0);
    runSql(movedFile, "INSERT INTO tblMap (CtlName) VALUES ('usrBank2')"); // a desk that reaches it
    feed.checkNow();
    QCOMPARE(states.count(), 1);

    // Back: said, what others wrote meanwhile told, and writes go through again.
    QVERIFY(QDir().rename(moved, folder));
    feed.checkNow();
    QCOMPARE(feed.state(), ChangeFeed::State::Following);
    QCOMPARE(states.count(), 2);
    QCOMPARE(toldKeys(keys), QStringList{"usrBank2"});
    const QString error = rawError(mConn, "INSERT INTO tblMap (CtlName) VALUES ('usrBank1')");
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

void TestChangeFeed::noticesWithoutBeingAsked()
{
    std::unique_ptr<ChangeFeed> feed = MakeChangeFeed(mConn);
    QSignalSpy keys(feed.get(), &ChangeFeed::mapKeysChanged);
    feed->start();
    otherWrites("INSERT INTO tblMap (CtlName) VALUES ('usrMarket1')");
    QTRY_COMPARE(keys.count(), 1);
    QCOMPARE(toldKeys(keys), QStringList{"usrMarket1"});
}

void TestChangeFeed::followsAgainWhenTheServerDropsIt()
{
    if (!onServer())
        QSKIP("a file is never dropped");
    PgChangeFeed feed(mConn);
    QSignalSpy keys(&feed, &ChangeFeed::mapKeysChanged);
    QSignalSpy reset(&feed, &ChangeFeed::mapReset);
    feed.start();
    // The server ends the connection (as a restart does), while the program is idle.
    otherWrites("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE application_name = 'tolvarin' "
                "AND pid = ?",
                {rawValue(mConn, "SELECT pg_backend_pid()")});
    QTRY_VERIFY(feed.reconnecting());
    QCOMPARE(feed.state(), ChangeFeed::State::Lost); // said at once, without a write
    // Asked again without a command of the program: the connection serves again, and every
    // row may have changed meanwhile.
    QTRY_VERIFY_WITH_TIMEOUT(reset.count() == 1, 20000);
    QVERIFY(!feed.reconnecting());
    QCOMPARE(feed.state(), ChangeFeed::State::Following);
    QCOMPARE(rawValue(mConn, "SELECT current_setting('extra_float_digits')").toString(), QString("3"));
    otherWrites("INSERT INTO tblMap (CtlName) VALUES ('usrBank1')");
    QTRY_COMPARE(toldKeys(keys), QStringList{"usrBank1"});
}

void TestChangeFeed::lockedFileIsNotWaitedFor()
{
    if (onServer())
        QSKIP("a file's lock; a server's notices need no look at the file");
    const QString conn = mConn;
    const QString path = mDir->databasePath();
    SqliteChangeFeed feed(conn);
    QSignalSpy keys(&feed, &ChangeFeed::mapKeysChanged);
    feed.start();
    otherWrites("INSERT INTO tblMap (CtlName) VALUES ('usrPost1')");
    int waits = 0;
    setBusyWaitObserver([&](const QString&, int, int) { ++waits; });
    {
        // Another program keeps the file locked: the look gives up at once, waiting for nothing.
        QSqlDatabase holder = QSqlDatabase::addDatabase("QSQLITE", "holder");
        holder.setDatabaseName(path);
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
        holder.setDatabaseName(path);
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
}

QTEST_GUILESS_MAIN(TestChangeFeed)
#include "tst_changefeed.moc"
