// The shared database: opening where the locator says, reporting what kept it from opening
// (showing and ending nothing), and its query helpers.
#include "filebytes.h"
#include "seamdoubles.h"
#include "storetesting.h"
#include "tempdatabase.h"

#include "base/modini.h"
#include "store/connection.h"
#include "store/datacontrol.h"
#include "store/storeerror.h"

#include <QFileInfo>
#include <QProcess>
#include <QTest>

class TestCurrentDb : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void connectionStringAndOneInstance();
    void noConnectionIsReportedThenThrown_data();
    void noConnectionIsReportedThenThrown();

    void openRecordsetTrimsAndDropsSemicolons();
    void exeSqlRunsStatementUnchanged();
    void lookupValue();
    void sharedDatabaseOnServer();
    void serverAddressWithPasswordIsNotKept();
    void quotedLiteral();
    void processEndingThroughExitEndsWell();

private:
    QString settingsPath() const { return mDir->filePath("UserDefault.ini"); }
    QString makeDatabase(const QString& name);
    QString openShared(); // a database in the program folder, opened as gCurrentDb

    std::unique_ptr<TempDatabase> mDir;
    std::unique_ptr<InstalledDoubles> mDoubles;
};

void TestCurrentDb::init()
{
    mDir = std::make_unique<TempDatabase>(TempDatabase::Start::WithoutDatabase);
    mDoubles = std::make_unique<InstalledDoubles>();
}

void TestCurrentDb::cleanup()
{
    mDir.reset();
    mDoubles.reset();
}

QString TestCurrentDb::makeDatabase(const QString& name)
{
    return mDir->createDatabase(name);
}

QString TestCurrentDb::openShared()
{
    const QString path = makeDatabase("Data.mdb");
    gCurrentDb();
    return path;
}

void TestCurrentDb::connectionStringAndOneInstance()
{
    QCOMPARE(gConnectionString, QString());
    const QString path = openShared();
    QCOMPARE(gConnectionString,
             "Provider=Microsoft.Jet.OLEDB.4.0;Data Source='" + AppFolder() + "Data.mdb"
                 + "';Persist Security Info=False;Mode=Share Deny None;");
    QCOMPARE(DataSourceOf(gConnectionString), AppFolder() + "Data.mdb");
    QCOMPARE(&gCurrentDb(), &gCurrentDb());
    const QString name = gCurrentDb().connectionName();
    QVERIFY(QSqlDatabase::database(name, false).isOpen());
    QCOMPARE(rawValue(name, "PRAGMA journal_mode").toString(), QString("delete"));
    QCOMPARE(rawValue(name, "PRAGMA synchronous").toInt(), 2); // FULL
    QVERIFY(mDoubles->dialogs.prompts.isEmpty());
    QVERIFY(mDoubles->dialogs.messages.isEmpty());
}

void TestCurrentDb::noConnectionIsReportedThenThrown_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("cancelled");
    QTest::addColumn<QString>("why"); // a part of the reported reason
    QTest::newRow("the user chose none") << "cancel" << true << "";
    QTest::newRow("unusable file") << "empty file" << false << "空文件";
    QTest::newRow("locator failed") << "throws" << false << "找不到网络";
    QTest::newRow("no locator") << "none" << false << "查找数据库";
}

void TestCurrentDb::noConnectionIsReportedThenThrown()
{
    QFETCH(QString, kind);
    QFETCH(bool, cancelled);
    QFETCH(QString, why);
    const QString empty = mDir->filePath("empty.mdb");
    writeBytes(empty, QByteArray());
    if (kind == "cancel")
        setDatabaseLocator([] { return std::optional<QString>(); });
    else if (kind == "empty file")
        setDatabaseLocator([empty] { return std::optional<QString>(empty); });
    else if (kind == "throws")
        setDatabaseLocator([]() -> std::optional<QString> { throw StoreError("找不到网络路径"); });
    else
        setDatabaseLocator({});

    QList<std::pair<OpenFailure, QString>> reported;
    setOpenFailureHandler([&reported](OpenFailure failure, const QString& reason) {
        reported.append({failure, reason});
    });
    QVERIFY_THROWS_EXCEPTION(StoreError, gCurrentDb());
    QCOMPARE(reported.size(), 1);
    QCOMPARE(reported.at(0).first, cancelled ? OpenFailure::Cancelled : OpenFailure::Failed);
    QVERIFY2(reported.at(0).second.contains(why), qPrintable(reported.at(0).second));
    if (cancelled)
        QCOMPARE(gConnectionString, QString());

    // Without a handler the caller still hears of it; the store itself shows, writes and
    // ends nothing.
    setOpenFailureHandler({});
    QVERIFY_THROWS_EXCEPTION(StoreError, gCurrentDb());
    QCOMPARE(reported.size(), 1);
    QVERIFY(mDoubles->dialogs.prompts.isEmpty());
    QVERIFY(mDoubles->dialogs.messages.isEmpty());
    QVERIFY(!QFileInfo::exists(settingsPath()));

    // Nothing was kept: the next use tries again, and opens once the locator finds a file.
    const QString good = makeDatabase("good.mdb");
    setDatabaseLocator([good] { return std::optional<QString>(good); });
    gCurrentDb();
    QCOMPARE(DataSourceOf(gConnectionString), good);
}

void TestCurrentDb::openRecordsetTrimsAndDropsSemicolons()
{
    openShared();
    const QString name = gCurrentDb().connectionName();
    QVERIFY(rawExec(name, "INSERT INTO tblMap (CtlName, ItemName) VALUES ('usrHotel1', 'a;b')"));
    QVERIFY(rawExec(name, "INSERT INTO tblMap (CtlName, ItemName) VALUES ('usrHotel2', 'ab')"));

    auto all = gCurrentDb().OpenRecordset("  \n Select * From tblMap;  ", 1, 3);
    QCOMPARE(all->RecordCount(), 2);
    QCOMPARE(all->fieldCount(), 7); // the rowid used for writing stays hidden

    // A ";" inside a literal of the statement goes too...
    auto literal = gCurrentDb().OpenRecordset("Select * From tblMap Where ItemName = 'a;b'", 1, 3);
    QCOMPARE(literal->RecordCount(), 1);
    QCOMPARE(literal->Fields("ItemName").toString(), QString("ab"));
    // ...but a parameter value is bound as it is.
    auto param = gCurrentDb().OpenRecordset("Select * From tblMap Where ItemName = ?;", 1, 3, {"a;b"});
    QCOMPARE(param->RecordCount(), 1);
    QCOMPARE(param->Fields("ctlname").toString(), QString("usrHotel1"));

    QVERIFY_THROWS_EXCEPTION(StoreError, gCurrentDb().OpenRecordset("Select * From noSuchTable", 1, 3));
}

void TestCurrentDb::exeSqlRunsStatementUnchanged()
{
    openShared();
    const QString name = gCurrentDb().connectionName();
    gCurrentDb().ExeSql("INSERT INTO tblMap (CtlName, ItemName) VALUES ('usrGov1', 'x;y')");
    gCurrentDb().ExeSql("INSERT INTO tblMap (CtlName, ItemName) VALUES (?, ?)", {"usrGov2", "O'Neil"});
    QCOMPARE(rawValue(name, "SELECT ItemName FROM tblMap WHERE CtlName='usrGov1'").toString(), QString("x;y"));
    QCOMPARE(rawValue(name, "SELECT ItemName FROM tblMap WHERE CtlName='usrGov2'").toString(), QString("O'Neil"));
    gCurrentDb().ExeSql("Select * From tblMap"); // rows dropped, nothing held open
    gCurrentDb().ExeSql("delete * from tblMap where CtlName = ?", {"usrGov1"});
    QCOMPARE(rawValue(name, "SELECT count(*) FROM tblMap").toInt(), 1);
    QVERIFY_THROWS_EXCEPTION(StoreError, gCurrentDb().ExeSql("update nowhere set x = 1"));
}

void TestCurrentDb::lookupValue()
{
    openShared();
    QCOMPARE(LookupValue("ItemName", "tblMap", "CtlName=?", {"usrHotel9"}), QString());
    gCurrentDb().ExeSql("INSERT INTO tblMap (CtlName, ItemName) VALUES ('usrHotel9', '第一')");
    gCurrentDb().ExeSql("INSERT INTO tblMap (CtlName, ItemName) VALUES ('usrHotel9', '第二')");
    gCurrentDb().ExeSql("INSERT INTO tblMap (CtlName, ItemName) VALUES ('usrHotel1', '第三')");
    QCOMPARE(LookupValue("ItemName", "tblMap", "CtlName=?", {"usrHotel9"}), QString("第一"));
    gCurrentDb().ExeSql("UPDATE tblMap SET Top = 12.5 WHERE ItemName = '第三'");
    QCOMPARE(LookupValue("Top", "tblMap", "ItemName=?", {"第三"}), QString("12.5"));
    // A null in the first row cannot be turned into text.
    QVERIFY_THROWS_EXCEPTION(StoreError, LookupValue("Left", "tblMap", "ItemName=?", {"第三"}));
}

void TestCurrentDb::sharedDatabaseOnServer()
{
    REQUIRE_ENGINE(TestEngine::Postgres);
    TempDatabase server(TempDatabase::Start::WithDatabase, TestEngine::Postgres);
    const QString address = server.databasePath();
    setDatabaseLocator([address] { return std::optional<QString>(address); });
    gCurrentDb();
    // The server's address stands where a file's path would, without a file's sharing mode.
    QCOMPARE(gConnectionString,
             "Provider=PostgreSQL;Data Source='" + address + "';Persist Security Info=False;");
    QCOMPARE(DataSourceOf(gConnectionString), address);
    gCurrentDb().ExeSql("INSERT INTO tblMap (CtlName, ItemName) VALUES (?, ?)", {"usrHotel9", "第一"});
    gCurrentDb().ExeSql("INSERT INTO tblMap (CtlName, ItemName) VALUES (?, ?)", {"usrHotel9", "第二"});
    QCOMPARE(LookupValue("ItemName", "tblMap", "CtlName=?", {"usrHotel9"}), QString("第一"));
    gCurrentDb().ExeSql("delete * from tblMap Where ItemName = ?", {"第一"}); // Jet's form
    QCOMPARE(LookupValue("ItemName", "tblMap", "CtlName=?", {"usrHotel9"}), QString("第二"));

    // A data control opens a connection of its own from the connection string.
    DataControl dc;
    dc.setConnectionString(gConnectionString);
    dc.setRecordSource("select * from tblMap");
    dc.Refresh();
    QVERIFY(dc.recordset());
    QCOMPARE(dc.recordset()->RecordCount(), 1);
    QVERIFY(dc.connectionName() != gCurrentDb().connectionName());
    resetCurrentDbForTesting();
}

void TestCurrentDb::serverAddressWithPasswordIsNotKept()
{
    QStringList told;
    setOpenFailureHandler([&told](OpenFailure failure, const QString& why) {
        told << (failure == OpenFailure::Failed ? "failed: " : "cancelled: ") + why;
    });
    setDatabaseLocator([] { return std::optional<QString>("postgresql://clerk:s3cret@db.example/city"); });
    QVERIFY_THROWS_EXCEPTION(StoreError, gCurrentDb());
    QCOMPARE(told.size(), 1);
    QVERIFY2(told.first().startsWith("failed: ") && told.first().contains("密码"), qPrintable(told.first()));
    QVERIFY(!told.first().contains("s3cret"));
    QCOMPARE(gConnectionString, QString()); // never held
}

void TestCurrentDb::quotedLiteral()
{
    QCOMPARE(QuotedLiteral("O'Neil's"), QString("'O''Neil''s'"));
    QCOMPARE(QuotedLiteral(""), QString("''"));
}

// A process that ends through exit() with the shared database open (as Qt ends the program
// when its X server goes) ends with its exit code, not a crash closing the connection after
// Qt's list of connections has gone.
void TestCurrentDb::processEndingThroughExitEndsWell()
{
    const QString path = makeDatabase("Data.mdb");
    QProcess child;
    child.start(QStringLiteral(STORE_EXIT_PATH), {path});
    QVERIFY(child.waitForFinished(60000));
    QVERIFY2(child.exitStatus() == QProcess::NormalExit, child.readAllStandardError().constData());
    QCOMPARE(child.exitCode(), 0);
}

QTEST_GUILESS_MAIN(TestCurrentDb)
#include "tst_currentdb.moc"
