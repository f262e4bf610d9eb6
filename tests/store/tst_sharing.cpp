// Two processes writing one database file at once: every row arrives, no lock error reaches
// a caller, and each keeps the rollback journal.
#include "storetesting.h"
#include "tempdatabase.h"

#include "store/connection.h"
#include "store/storeerror.h"
#include "store/transaction.h"

#include <QProcess>
#include <QTest>

class TestSharing : public QObject {
    Q_OBJECT
private slots:
    void twoWritersNoLostRow();
    void twoConnectionsInOneProcess();
};

void TestSharing::twoWritersNoLostRow()
{
    TempDatabase folder;
    const QString path = folder.databasePath();
    const int perWriter = 150;
    QProcess a;
    QProcess b;
    a.start(STORE_WRITER_PATH, {path, QString::number(perWriter), "usrHotel"});
    b.start(STORE_WRITER_PATH, {path, QString::number(perWriter), "usrBank"});
    QVERIFY(a.waitForFinished(240000));
    QVERIFY(b.waitForFinished(240000));
    const QByteArray errA = a.readAllStandardError();
    const QByteArray errB = b.readAllStandardError();
    QVERIFY2(a.exitStatus() == QProcess::NormalExit && a.exitCode() == 0, errA.constData());
    QVERIFY2(b.exitStatus() == QProcess::NormalExit && b.exitCode() == 0, errB.constData());
    QVERIFY(!errA.contains("locked") && !errB.contains("locked"));

    const QString conn = OpenConnection(connectionStringFor(path));
    QCOMPARE(rawValue(conn, "SELECT count(*) FROM tblMap").toInt(), 2 * perWriter);
    QCOMPARE(rawValue(conn, "SELECT count(DISTINCT CtlName) FROM tblMap").toInt(), 2 * perWriter);
    QCOMPARE(rawValue(conn, "SELECT count(*) FROM tblMap WHERE Left IS NOT NULL").toInt(), 2 * perWriter / 10);
    QCOMPARE(rawValue(conn, "PRAGMA journal_mode").toString(), QString("delete"));
    CloseConnection(conn);
    QVERIFY(!QFileInfo::exists(path + "-wal"));
}

void TestSharing::twoConnectionsInOneProcess()
{
    // The shared connection waits for a data control's connection that is writing.
    TempDatabase folder;
    const QString path = folder.databasePath();
    const QString first = OpenConnection(connectionStringFor(path));
    const QString second = OpenConnection(connectionStringFor(path));
    setBusyTimeoutForTesting(0);
    {
        Transaction t(first);
        QVERIFY(rawExec(first, "INSERT INTO tblMap (CtlName) VALUES ('usrGov1')"));
        // While first holds the write lock, second still reads the last committed state.
        QCOMPARE(rawValue(second, "SELECT count(*) FROM tblMap").toInt(), 0);
        t.commit();
    }
    QCOMPARE(rawValue(second, "SELECT count(*) FROM tblMap").toInt(), 1);
    CloseConnection(first);
    CloseConnection(second);
}

QTEST_GUILESS_MAIN(TestSharing)
#include "tst_sharing.moc"
