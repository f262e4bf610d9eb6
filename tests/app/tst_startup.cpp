// Start-up's part in opening the database: locating "Data.mdb" (program folder, remembered
// path, prompt loop) and what a cancelled prompt or a failed opening does.
#include "filebytes.h"
#include "seamdoubles.h"
#include "tempdatabase.h"

#include "app/startup.h"
#include "base/banner.h"
#include "base/modini.h"
#include "store/currentdb.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

class TestStartup : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void programFolderWins();
    void rememberedPathUsed();
    void promptLoop();
    void promptCancelGivesNoPath();
    void promptCancelEndsSilently_data();
    void promptCancelEndsSilently();
    void rememberedFolderIsNotAFile();
    void failureTrapWritesKeys();
    void rememberedServerAddressUsed();
    void promptTakesServerAddress_data();
    void promptTakesServerAddress();
    void serverFailureKeepsTheAddress();
    void opensTheRememberedServer();

private:
    QString settingsPath() const { return mDir->filePath("UserDefault.ini"); }
    QString makeDatabase(const QString& name) { return mDir->createDatabase(name); }
    // The located path, or a text no path can be when there is none.
    static QString located() { return LocateDatabase().value_or(QStringLiteral("(none)")); }

    std::unique_ptr<TempDatabase> mDir;
    std::unique_ptr<InstalledDoubles> mDoubles;
};

void TestStartup::init()
{
    mDir = std::make_unique<TempDatabase>(TempDatabase::Start::WithoutDatabase);
    mDoubles = std::make_unique<InstalledDoubles>();
    installStartup(); // as the program does, over the folder's own locator
}

void TestStartup::cleanup()
{
    mDir.reset();
    mDoubles.reset();
}

void TestStartup::programFolderWins()
{
    const QString local = makeDatabase("Data.mdb");
    const QString other = makeDatabase("other.mdb");
    WriteSetting("DataBaseFilePath", other, settingsPath());
    const QByteArray before = fileBytes(settingsPath());
    QCOMPARE(located(), AppFolder() + "Data.mdb");
    QCOMPARE(QFileInfo(located()).canonicalFilePath(), QFileInfo(local).canonicalFilePath());
    QCOMPARE(fileBytes(settingsPath()), before);
    QVERIFY(mDoubles->dialogs.prompts.isEmpty());
}

void TestStartup::rememberedPathUsed()
{
    QTemporaryDir elsewhere;
    const QString other = elsewhere.filePath("shared.mdb");
    CreateEmptyDatabase(other);
    WriteSetting("DataBaseFilePath", other, settingsPath());
    const QByteArray before = fileBytes(settingsPath());
    QCOMPARE(located(), other);
    QCOMPARE(fileBytes(settingsPath()), before);
    QVERIFY(mDoubles->dialogs.prompts.isEmpty());
}

void TestStartup::promptLoop()
{
    QTemporaryDir elsewhere;
    const QString found = elsewhere.filePath("found.mdb");
    CreateEmptyDatabase(found);
    const QString missing = elsewhere.filePath("missing.mdb");
    mDoubles->dialogs.inputAnswers = {"  " + missing + "  ", "\t" + found + "  "};

    QCOMPARE(located(), found);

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

void TestStartup::promptCancelGivesNoPath()
{
    mDoubles->dialogs.inputAnswers = {"  "};
    QVERIFY(!LocateDatabase());
    QCOMPARE(mDoubles->dialogs.prompts.size(), 1);
    QVERIFY(!QFileInfo::exists(settingsPath()));
}

void TestStartup::promptCancelEndsSilently_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("settingsFileExists");
    QTest::newRow("cancel, no settings file") << QString() << false;
    QTest::newRow("blanks, settings file") << QString("   ") << true;
    QTest::newRow("tab, settings file") << QString("\t") << true;
}

void TestStartup::promptCancelEndsSilently()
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

void TestStartup::rememberedFolderIsNotAFile()
{
    QTemporaryDir elsewhere;
    WriteSetting("DataBaseFilePath", elsewhere.path(), settingsPath());
    const QString found = elsewhere.filePath("Data.mdb");
    CreateEmptyDatabase(found);
    mDoubles->dialogs.inputAnswers = {found};
    QCOMPARE(located(), found);
    QCOMPARE(mDoubles->dialogs.prompts.size(), 1);
    QCOMPARE(mDoubles->dialogs.prompts.at(0).defaultAnswer, DefaultNetworkDatabasePath());
    QCOMPARE(ReadSetting("DataBaseFilePath", settingsPath()), found);
}

void TestStartup::failureTrapWritesKeys()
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

void TestStartup::rememberedServerAddressUsed()
{
    // No file is looked for: the server is asked when the connection opens.
    const QString address = "postgresql://dbserver:5433/tolvarin?sslmode=require";
    WriteSetting("DataBaseFilePath", address, settingsPath());
    const QByteArray before = fileBytes(settingsPath());
    QCOMPARE(located(), address);
    QCOMPARE(fileBytes(settingsPath()), before);
    QVERIFY(mDoubles->dialogs.prompts.isEmpty());
    // The program folder's Data.mdb still comes first.
    const QString local = makeDatabase("Data.mdb");
    QCOMPARE(QFileInfo(located()).canonicalFilePath(), QFileInfo(local).canonicalFilePath());
}

void TestStartup::promptTakesServerAddress_data()
{
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<QString>("located");
    QTest::addColumn<QStringList>("defaults"); // after the first
    QTest::addColumn<int>("messages");
    const QString address = "postgresql://dbserver/tolvarin?sslmode=require";
    QTest::newRow("an address") << QStringList{address} << address << QStringList{} << 0;
    QTest::newRow("blanks around it") << QStringList{"  " + address + "\t"} << address << QStringList{} << 0;
    QTest::newRow("the short scheme") << QStringList{"postgres:///tolvarin"} << "postgres:///tolvarin"
                                      << QStringList{} << 0;
    QTest::newRow("a password in it, then without")
        << QStringList{"postgresql://clerk:s3cret-pw@dbserver/tolvarin", "postgresql://clerk@dbserver/tolvarin"}
        << "postgresql://clerk@dbserver/tolvarin" << QStringList{"postgresql://clerk:***@dbserver/tolvarin"} << 1;
    QTest::newRow("a password parameter, then cancelled")
        << QStringList{"postgresql://dbserver/tolvarin?password=s3cret-pw", ""} << "(none)"
        << QStringList{"postgresql://dbserver/tolvarin?password=***"} << 1;
    QTest::newRow("an address libpq cannot read, then a file")
        << QStringList{"postgresql://dbserver:port/tolvarin", "FILE"} << "FILE"
        << QStringList{"postgresql://dbserver:port/tolvarin"} << 1;
}

void TestStartup::promptTakesServerAddress()
{
    QFETCH(QStringList, answers);
    QFETCH(QString, located);
    QFETCH(QStringList, defaults);
    QFETCH(int, messages);
    QTemporaryDir elsewhere;
    const QString file = elsewhere.filePath("found.mdb");
    CreateEmptyDatabase(file);
    answers.replaceInStrings("FILE", file);
    located.replace("FILE", file);
    mDoubles->dialogs.inputAnswers = answers;

    QCOMPARE(this->located(), located);
    QCOMPARE(mDoubles->dialogs.prompts.size(), answers.size());
    for (qsizetype i = 0; i < defaults.size(); ++i)
        QCOMPARE(mDoubles->dialogs.prompts.at(i + 1).defaultAnswer, defaults.at(i));
    QCOMPARE(mDoubles->dialogs.messages.size(), messages);
    for (const QString& message : mDoubles->dialogs.messages)
        QVERIFY2(!message.contains("s3cret-pw"), qPrintable(message));
    // Remembered only when found, and never with a password.
    if (located == "(none)")
        QVERIFY(!QFileInfo::exists(settingsPath()));
    else
        QCOMPARE(ReadSetting("DataBaseFilePath", settingsPath()), located);
    QVERIFY(!fileBytes(settingsPath()).contains("s3cret-pw"));
}

void TestStartup::serverFailureKeepsTheAddress()
{
    // Nothing listens there: the message names the server that cannot be reached.
    const QString address = "postgresql://127.0.0.1:1/tolvarin?connect_timeout=5";
    WriteSetting("DataBaseFilePath", address, settingsPath());
    try {
        gCurrentDb();
        QFAIL("the program should have ended");
    } catch (const ProgramEnded& e) {
        QVERIFY(e.exitCode != 0);
    }
    QCOMPARE(gConnectionString,
             "Provider=PostgreSQL;Data Source='" + address + "';Persist Security Info=False;");
    const QString ini = QString::fromUtf8(fileBytes(settingsPath()));
    for (const char* key : {"SqlUser", "SqlPSW", "SqlServer"})
        QVERIFY2(ini.contains(QRegularExpression(QString("^%1=\\s*$").arg(key), QRegularExpression::MultilineOption)),
                 qPrintable(ini));
    QCOMPARE(ReadSetting("DataBaseFilePath", settingsPath()), address);
    QCOMPARE(mDoubles->dialogs.messages.size(), 1);
    QVERIFY2(mDoubles->dialogs.messages.at(0).contains("无法连接数据库服务器")
                 && mDoubles->dialogs.messages.at(0).contains("127.0.0.1:1"),
             qPrintable(mDoubles->dialogs.messages.at(0)));
    QVERIFY(mDoubles->dialogs.prompts.isEmpty());
}

void TestStartup::opensTheRememberedServer()
{
    REQUIRE_ENGINE(TestEngine::Postgres);
    TempDatabase server(TempDatabase::Start::WithDatabase, TestEngine::Postgres);
    installStartup(); // over the server folder's own locator
    const QString settings = server.filePath("UserDefault.ini");
    WriteSetting("DataBaseFilePath", server.databasePath(), settings);
    const QByteArray before = fileBytes(settings);
    QVERIFY(!gCurrentDb().connectionName().isEmpty());
    QCOMPARE(gConnectionString,
             "Provider=PostgreSQL;Data Source='" + server.databasePath() + "';Persist Security Info=False;");
    QCOMPARE(LookupValue("ItemName", "tblMap", "CtlName=?", {"usrHotel1"}), QString());
    QCOMPARE(fileBytes(settings), before);
    QVERIFY(mDoubles->dialogs.prompts.isEmpty() && mDoubles->dialogs.messages.isEmpty());
}

QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
