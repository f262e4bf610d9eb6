// Following a file without waiting for the feed's poll, on a local disk (the kernel's notice)
// and as on a share (the poll thread's look at the change counter): another program's commit
// is told, the feed looks at once and tells its keys, a file replaced under the same name is
// still watched, and nothing is told while nobody writes.
#include "storetesting.h"
#include "tempdatabase.h"

#include "store/connection.h"
#include "store/sqlite/filewatch.h"
#include "store/sqlite/sqlitechangefeed.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

class TestFileWatch : public QObject {
    Q_OBJECT
private slots:
    void initTestCase_data();
    void init();
    void cleanup();
    void fileIsWatchedAndToldOfWrites();
    void replacedFileIsStillWatched();
    void feedTellsACommitLongBeforeItsPoll();
    void quietWhileNobodyWrites();
};

void TestFileWatch::initTestCase_data()
{
    QTest::addColumn<bool>("kernel");
    QTest::newRow("local disk") << true;
    QTest::newRow("share") << false;
}

void TestFileWatch::init()
{
    QFETCH_GLOBAL(bool, kernel);
    FileWatch::setKernelNoticesForTesting(kernel);
}

void TestFileWatch::cleanup()
{
    FileWatch::setKernelNoticesForTesting(true);
}

void TestFileWatch::fileIsWatchedAndToldOfWrites()
{
    TempDatabase dir;
    const QString path = dir.createDatabase(QStringLiteral("w.mdb"));
    QVERIFY(!FileWatch::onShare(path));
    FileWatch watch(path);
    QVERIFY(watch.watching());
    QSignalSpy written(&watch, &FileWatch::written);
    runSql(path, "INSERT INTO tblMap (CtlName) VALUES ('usrBank1')");
    QTRY_VERIFY_WITH_TIMEOUT(written.count() > 0, 2000);
    // A burst of notices gives a few looks, not one per page written.
    QTest::qWait(150);
    QVERIFY2(written.count() <= 8, qPrintable(QString::number(written.count())));
    // Another after a still spell: within the idle look's bound (the share's is 80 ms).
    QTest::qWait(300);
    written.clear();
    QElapsedTimer timer;
    timer.start();
    runSql(path, "INSERT INTO tblMap (CtlName) VALUES ('usrBank3')");
    QTRY_VERIFY_WITH_TIMEOUT(written.count() > 0, 2000);
    QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
}

void TestFileWatch::replacedFileIsStillWatched()
{
    TempDatabase dir;
    const QString path = dir.createDatabase(QStringLiteral("w.mdb"));
    const QString copy = dir.createDatabase(QStringLiteral("copy.mdb"));
    FileWatch watch(path);
    QSignalSpy written(&watch, &FileWatch::written);
    QVERIFY(std::rename(copy.toLocal8Bit().constData(), path.toLocal8Bit().constData()) == 0);
    QTRY_VERIFY_WITH_TIMEOUT(written.count() > 0, 2000);
    QTest::qWait(100);
    written.clear();
    runSql(path, "INSERT INTO tblMap (CtlName) VALUES ('usrBank2')");
    QTRY_VERIFY_WITH_TIMEOUT(written.count() > 0, 2000);
}

// The poll is a minute: only the watch can bring the key this soon.
void TestFileWatch::feedTellsACommitLongBeforeItsPoll()
{
    TempDatabase dir;
    const QString path = dir.databasePath();
    const QString conn = OpenConnection(connectionStringFor(path));
    {
        SqliteChangeFeed feed(conn, 60000);
        QSignalSpy keys(&feed, &ChangeFeed::mapKeysChanged);
        feed.start();
        QElapsedTimer timer;
        timer.start();
        runSql(path, "INSERT INTO tblMap (CtlName) VALUES ('usrMine3')");
        QTRY_VERIFY_WITH_TIMEOUT(keys.count() == 1, 5000);
        QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
        QCOMPARE(keys.at(0).at(0).toStringList(), QStringList{"usrMine3"});
        feed.stop();
        runSql(path, "INSERT INTO tblMap (CtlName) VALUES ('usrMine4')");
        QTest::qWait(200);
        QCOMPARE(keys.count(), 1); // a stopped feed tells nothing
    }
    CloseConnection(conn);
}

void TestFileWatch::quietWhileNobodyWrites()
{
    TempDatabase dir;
    const QString path = dir.databasePath();
    const QString conn = OpenConnection(connectionStringFor(path));
    {
        SqliteChangeFeed feed(conn, 60000);
        FileWatch watch(path);
        QSignalSpy written(&watch, &FileWatch::written);
        QSignalSpy keys(&feed, &ChangeFeed::mapKeysChanged);
        QSignalSpy reset(&feed, &ChangeFeed::mapReset);
        feed.start(); // adds the change log: a write of its own
        QTest::qWait(150);
        written.clear();
        QTest::qWait(300);
        QCOMPARE(written.count(), 0);
        QCOMPARE(keys.count() + reset.count(), 0);
    }
    CloseConnection(conn);
}

QTEST_MAIN(TestFileWatch)
#include "tst_filewatch.moc"
