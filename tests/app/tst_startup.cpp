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

QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
