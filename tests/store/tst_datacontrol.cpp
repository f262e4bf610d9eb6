// The data control's engine: its own connection, Refresh, the bar's moves and its signals; on
// each engine (an SQLite file and a PostgreSQL server database).
#include "filebytes.h"
#include "storetesting.h"
#include "tempdatabase.h"

#include "store/connection.h"
#include "store/datacontrol.h"
#include "store/recordset.h"

#include <QSignalSpy>
#include <QTest>

class TestDataControl : public QObject {
    Q_OBJECT
private slots:
    void initTestCase_data();
    void init();
    void cleanup();
    void refreshOpensOwnConnection();
    void refreshFailuresGoToError_data();
    void refreshFailuresGoToError();
    void barMovesStayOnRecords();
    void pendingEditThatCannotBeWritten();
    void rowSignalsForwarded();
    void propertiesKept();

private:
    std::unique_ptr<TempDatabase> mDir;
    QString mPath;
    QString mConn;
};

void TestDataControl::initTestCase_data()
{
    addEngineRows();
}

void TestDataControl::init()
{
    QFETCH_GLOBAL(TestEngine, engine);
    REQUIRE_ENGINE(engine);
    mDir = std::make_unique<TempDatabase>(TempDatabase::Start::WithDatabase, engine);
    mPath = mDir->databasePath();
    mConn = OpenConnection(connectionStringFor(mPath));
    for (const char* name : {"甲", "乙", "丙"})
        QVERIFY(rawExec(mConn, "INSERT INTO 住宅区 (小区名称) VALUES (?)", {QString::fromUtf8(name)}));
}

void TestDataControl::cleanup()
{
    CloseConnection(mConn);
    mDir.reset();
}

void TestDataControl::refreshOpensOwnConnection()
{
    DataControl dc;
    QSignalSpy moves(&dc, &DataControl::moveComplete);
    QSignalSpy errors(&dc, &DataControl::error);
    QVERIFY(!dc.recordset());
    dc.setConnectionString(connectionStringFor(mPath));
    dc.setRecordSource("select * from [住宅区] where [小区名称] = " + QuotedLiteral("乙"));
    dc.Refresh();
    QVERIFY(errors.isEmpty());
    QVERIFY(dc.recordset());
    QCOMPARE(dc.recordset()->RecordCount(), 1);
    QCOMPARE(dc.recordset()->AbsolutePosition(), 1);
    QVERIFY(moves.count() >= 1);
    QVERIFY(!dc.connectionName().isEmpty());
    QVERIFY(dc.connectionName() != mConn);
    QCOMPARE(dc.recordset()->connectionName(), dc.connectionName());

    // Refresh again re-runs the record source on the same connection.
    const QString first = dc.connectionName();
    dc.setRecordSource("select * from [住宅区]");
    dc.Refresh();
    QCOMPARE(dc.recordset()->RecordCount(), 3);
    QCOMPARE(dc.connectionName(), first);
}

void TestDataControl::refreshFailuresGoToError_data()
{
    QTest::addColumn<bool>("badFile");
    QTest::addColumn<QString>("source");
    QTest::newRow("missing table") << false << "select * from [没有这个表]";
    QTest::newRow("bad file or server database") << true << "select * from [住宅区]";
}

void TestDataControl::refreshFailuresGoToError()
{
    QFETCH(bool, badFile);
    QFETCH(QString, source);
    // A file that is no database; on the server a database that is not there.
    QString path = mPath;
    if (badFile && mDir->engine() == TestEngine::Sqlite)
        writeBytes(path = mDir->filePath("notes.txt"), "notes");
    else if (badFile)
        path = TestServer::addressOf(QStringLiteral("tolvarin_no_such_database"));
    DataControl dc;
    QSignalSpy errors(&dc, &DataControl::error);
    dc.setConnectionString(connectionStringFor(path));
    dc.setRecordSource(source);
    dc.Refresh();
    QCOMPARE(errors.count(), 1);
    QVERIFY(!errors.at(0).at(0).toString().isEmpty());
    QVERIFY(!dc.recordset());
    dc.moveNext(); // no recordset: reported, no crash
    QCOMPARE(errors.count(), 2);
}

void TestDataControl::barMovesStayOnRecords()
{
    DataControl dc;
    QSignalSpy errors(&dc, &DataControl::error);
    dc.setConnectionString(connectionStringFor(mPath));
    dc.setRecordSource("select * from [住宅区]");
    dc.Refresh();
    dc.moveLast();
    QCOMPARE(dc.recordset()->AbsolutePosition(), 3);
    dc.moveNext();
    QCOMPARE(dc.recordset()->AbsolutePosition(), 3);
    dc.moveFirst();
    dc.movePrevious();
    QCOMPARE(dc.recordset()->AbsolutePosition(), 1);
    dc.moveToRow(1);
    QCOMPARE(dc.recordset()->Fields("小区名称").toString(), QString("乙"));
    dc.moveToRow(7);
    QCOMPARE(errors.count(), 1); // no such row
    QCOMPARE(dc.recordset()->AbsolutePosition(), 2);
}

void TestDataControl::pendingEditThatCannotBeWritten()
{
    DataControl dc;
    QSignalSpy errors(&dc, &DataControl::error);
    dc.setConnectionString(connectionStringFor(mPath));
    dc.setRecordSource("select * from [住宅区]");
    dc.Refresh();
    dc.recordset()->setField("入住人数", "很多人");
    dc.moveNext();
    QCOMPARE(errors.count(), 1);
    QVERIFY(errors.at(0).at(0).toString().contains("入住人数"));
    QCOMPARE(dc.recordset()->AbsolutePosition(), 1);
    dc.recordset()->setField("入住人数", "300");
    dc.moveNext();
    QCOMPARE(errors.count(), 1);
    QCOMPARE(rawValue(mConn, "SELECT 入住人数 FROM 住宅区 WHERE 小区名称='甲'").toInt(), 300);
}

void TestDataControl::rowSignalsForwarded()
{
    DataControl dc;
    dc.setConnectionString(connectionStringFor(mPath));
    dc.setRecordSource("select * from [住宅区]");
    dc.Refresh();
    QSignalSpy inserted(&dc, &DataControl::rowInserted);
    QSignalSpy removed(&dc, &DataControl::rowRemoved);
    QSignalSpy changed(&dc, &DataControl::valueChanged);
    QSignalSpy reset(&dc, &DataControl::recordsetChanged);
    QSignalSpy moves(&dc, &DataControl::moveComplete);
    dc.recordset()->AddNew();
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(inserted.at(0).at(0).toInt(), 3);
    dc.recordset()->setField("小区名称", "丁");
    QCOMPARE(changed.count(), 1);
    dc.recordset()->Delete();
    QCOMPARE(removed.count(), 1);
    dc.recordset()->setFilter("小区名称 = '甲'");
    QCOMPARE(reset.count(), 1);
    QVERIFY(moves.count() >= 3);
}

void TestDataControl::propertiesKept()
{
    DataControl dc;
    dc.setCaption("Record: 1");
    dc.setTag("usrHouse|3");
    QCOMPARE(dc.Caption(), QString("Record: 1"));
    QCOMPARE(dc.Tag(), QString("usrHouse|3"));
}

QTEST_GUILESS_MAIN(TestDataControl)
#include "tst_datacontrol.moc"
