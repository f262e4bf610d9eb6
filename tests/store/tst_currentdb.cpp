// Locating "Data.mdb", the failure trap at opening, and the shared connection's query helpers.
#include "filebytes.h"
#include "seamdoubles.h"
#include "storetesting.h"
#include "tempdatabase.h"

#include "base/banner.h"
#include "base/modini.h"
#include "store/connection.h"
#include "store/storeerror.h"

#include <QTemporaryDir>
#include <QTest>

class TestCurrentDb : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void programFolderWins();
    void rememberedPathUsed();
    void promptLoop();
    void promptCancelEndsSilently_data();
    void promptCancelEndsSilently();
    void rememberedFolderIsNotAFile();

    void failureTrapWritesKeys();
    void connectionStringAndOneInstance();

    void openRecordsetTrimsAndDropsSemicolons();
    void exeSqlRunsStatementUnchanged();
    void lookupValue();
    void quotedLiteral();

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

void TestCurrentDb::programFolderWins()
{
    const QString local = makeDatabase("Data.mdb");
    const QString other = makeDatabase("other.mdb");
    WriteSetting("DataBaseFilePath", other, settingsPath());
    const QByteArray before = fileBytes(settingsPath());
    QCOMPARE(LocateDatabase(), AppFolder() + "Data.mdb");
    QCOMPARE(QFileInfo(LocateDatabase()).canonicalFilePath(), QFileInfo(local).canonicalFilePath());
    QCOMPARE(fileBytes(settingsPath()), before);
    QVERIFY(mDoubles->dialogs.prompts.isEmpty());
}

void TestCurrentDb::rememberedPathUsed()
{
    QTemporaryDir elsewhere;
    const QString other = elsewhere.filePath("shared.mdb");
    CreateEmptyDatabase(other);
    WriteSetting("DataBaseFilePath", other, settingsPath());
    const QByteArray before = fileBytes(settingsPath());
    QCOMPARE(LocateDatabase(), other);
    QCOMPARE(fileBytes(settingsPath()), before);
    QVERIFY(mDoubles->dialogs.prompts.isEmpty());
}

void TestCurrentDb::promptLoop()
{
    QTemporaryDir elsewhere;
    const QString found = elsewhere.filePath("found.mdb");
    CreateEmptyDatabase(found);
    const QString missing = elsewhere.filePath("missing.mdb");
    mDoubles->dialogs.inputAnswers = {"  " + missing + "  ", "\t" + found + "  "};

    QCOMPARE(LocateDatabase(), found);

    QCOMPARE(mDoubles->dialogs.prompts.size(), 2);
    const QString title = AppBannerTail() + "-" + AppBanner();
    for (const Prompt& p : mDoubles->dialogs.prompts) {
        QCOMPARE(p.text, QString("程序同一目录下没有对应数据库,请输入数据位置!"));
        QCOMPARE(p.title, title);
    }
    QCOMPARE(mDoubles->dialogs.prompts.at(0).defaultAnswer, DefaultNetworkDatabasePath());
    QCOMPARE(mDoubles->dialogs.prompts.at(1).defaultAnswer, missing); // the typed text, trimmed
    QCOMPARE(ReadSetting("DataBaseFilePath", settingsPath()), found);
}

void TestCurrentDb::promptCancelEndsSilently_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("settingsFileExists");
    QTest::newRow("cancel, no settings file") << QString() << false;
    QTest::newRow("blanks, settings file") << QString("   ") << true;
    QTest::newRow("tab, settings file") << QString("\t") << true;
}

void TestCurrentDb::promptCancelEndsSilently()
{
    QFETCH(QString, answer);
    QFETCH(bool, settingsFileExists);
    if (settingsFileExists)
        WriteSetting("Other", "kept", settingsPath());
    const QByteArray before = fileBytes(settingsPath());
    mDoubles->dialogs.inputAnswers = {answer};
    try {
        gCurrentDb();
        QFAIL("the program should have ended");
    } catch (const ProgramEnded& e) {
        QCOMPARE(e.exitCode, 0);
    }
    QCOMPARE(fileBytes(settingsPath()), before);
    QVERIFY(mDoubles->dialogs.messages.isEmpty());
    QCOMPARE(gConnectionString, QString());
}

void TestCurrentDb::rememberedFolderIsNotAFile()
{
    QTemporaryDir elsewhere;
    WriteSetting("DataBaseFilePath", elsewhere.path(), settingsPath());
    const QString found = elsewhere.filePath("Data.mdb");
    CreateEmptyDatabase(found);
    mDoubles->dialogs.inputAnswers = {found};
    QCOMPARE(LocateDatabase(), found);
    QCOMPARE(mDoubles->dialogs.prompts.size(), 1);
    QCOMPARE(mDoubles->dialogs.prompts.at(0).defaultAnswer, DefaultNetworkDatabasePath());
    QCOMPARE(ReadSetting("DataBaseFilePath", settingsPath()), found);
}

void TestCurrentDb::failureTrapWritesKeys()
{
    writeBytes(mDir->filePath("Data.mdb"), QByteArray());
    WriteSetting("DataBaseFilePath", "/somewhere/else/Data.mdb", settingsPath());
    try {
        gCurrentDb();
        QFAIL("the program should have ended");
    } catch (const ProgramEnded& e) {
        QVERIFY(e.exitCode != 0);
    }
    const QString ini = QString::fromUtf8(fileBytes(settingsPath()));
    const qsizetype user = ini.indexOf(QRegularExpression("^SqlUser=\\s*$", QRegularExpression::MultilineOption));
    const qsizetype psw = ini.indexOf(QRegularExpression("^SqlPSW=\\s*$", QRegularExpression::MultilineOption));
    const qsizetype server = ini.indexOf(QRegularExpression("^SqlServer=\\s*$", QRegularExpression::MultilineOption));
    QVERIFY2(user >= 0 && psw > user && server > psw, qPrintable(ini));
    QCOMPARE(ReadSetting("DataBaseFilePath", settingsPath()), QString("/somewhere/else/Data.mdb"));
    QCOMPARE(mDoubles->dialogs.messages.size(), 1);
    QVERIFY2(mDoubles->dialogs.messages.at(0).contains("空文件"), qPrintable(mDoubles->dialogs.messages.at(0)));
    QVERIFY(mDoubles->dialogs.prompts.isEmpty());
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

void TestCurrentDb::quotedLiteral()
{
    QCOMPARE(QuotedLiteral("O'Neil's"), QString("'O''Neil''s'"));
    QCOMPARE(QuotedLiteral(""), QString("''"));
}

QTEST_GUILESS_MAIN(TestCurrentDb)
#include "tst_currentdb.moc"
