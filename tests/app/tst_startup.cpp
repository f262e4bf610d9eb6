// Start-up's part in opening the database: locating "Data.mdb" (program folder, remembered
// path, prompt loop), an installed program's offer to create the user's own database, the
// question that converts an Access file found there, and what a cancelled prompt or a failed
// opening does.
#include "filebytes.h"
#include "seamdoubles.h"
#include "tempdatabase.h"

#include "app/startup.h"
#include "base/banner.h"
#include "base/modini.h"
#include "store/currentdb.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

QByteArray fixtureBytes(const QString& name)
{
    return fileBytes(QStringLiteral(ACCESS_FIXTURES "/") + name);
}

QStringList listing(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// The fatal-start message of a file that is an Access database, as opening it has always said.
QString accessFileMessage(const QString& path)
{
    return QStringLiteral("无法打开数据库,程序将退出。\n\n“%1”是 Access(Jet)格式的数据库。"
                          "本程序使用 SQLite 格式的数据库,无法打开 Access 文件。")
        .arg(path);
}

} // namespace

class TestStartup : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void programFolderWins();
    void rememberedPathUsed();
    void promptLoop();
    void promptCancelGivesNoPath();
    void promptCancelEndsSilently_data();
    void promptCancelEndsSilently();
    void rememberedFolderIsNotAFile();
    void unreachableRememberedOfferedAgain_data();
    void unreachableRememberedOfferedAgain();
    void unreachableRememberedReplacedOnlyByChoice();
    void failureTrapWritesKeys();
    void databaseOpensWithoutAQuestion();

    void accessFileConverted_data();
    void accessFileConverted();
    void accessFileDeclinedEndsAsBefore();
    void accessConversionFailureEnds_data();
    void accessConversionFailureEnds();

    void readOnlyDatabaseSaidAtStart_data();
    void readOnlyDatabaseSaidAtStart();
    void accessFileInReadOnlyFolderNotOffered();
    void installedProgramFolderStillFirst();
    void installedOffersToCreateTheUsersDatabase();
    void installedCreationDeclinedAsksAgain();
    void installedCreationFailureAsksAgain();
    void installedNoOfferWhereNoFileCanBeMade_data();
    void installedNoOfferWhereNoFileCanBeMade();
    void installedTakesServerAddressWithoutOffer();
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
    // The user's own settings file, where an installed program keeps them.
    static QString userSettingsPath()
    {
        return QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation))
            .filePath("UserDefault.ini");
    }
    // The program's folder as an installed program's is: not writable. The tests run as root
    // too, for whom the bits stop nothing; start-up honours them all the same.
    void lockProgramFolder()
    {
        QVERIFY(QFile::setPermissions(mDir->path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        QVERIFY(!AppFolderWritable());
    }
    // Opens the shared database; the exit code when that ended the program, else -1.
    static int endingCode()
    {
        try {
            gCurrentDb();
        } catch (const ProgramEnded& e) {
            return e.exitCode;
        }
        return -1;
    }
    static bool opens() { return endingCode() == -1; }

    QTemporaryDir mHome; // the user's home: the test-mode folders of QStandardPaths live in it
    std::unique_ptr<TempDatabase> mDir;
    std::unique_ptr<InstalledDoubles> mDoubles;
};

// The user's folders are the test-mode ones of a temporary home, never the real one; the
// system's configuration folder is an empty one. The application name is the program's.
void TestStartup::initTestCase()
{
    QCoreApplication::setApplicationName(QStringLiteral("Tolvarin"));
    QVERIFY(mHome.isValid());
    qputenv("HOME", QFile::encodeName(mHome.path()));
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(mHome.filePath("etc-xdg")));
    QStandardPaths::setTestModeEnabled(true);
    QCOMPARE(UserDatabasePath(), mHome.filePath(".qttest/share/Tolvarin/Data.mdb"));
    QCOMPARE(userSettingsPath(), mHome.filePath(".qttest/config/Tolvarin/UserDefault.ini"));
}

void TestStartup::init()
{
    QDir(mHome.filePath(".qttest")).removeRecursively();
    QDir(mHome.filePath("etc-xdg")).removeRecursively();
    mDir = std::make_unique<TempDatabase>(TempDatabase::Start::WithoutDatabase);
    mDoubles = std::make_unique<InstalledDoubles>();
    installStartup(); // as the program does, over the folder's own locator
}

void TestStartup::cleanup()
{
    if (mDir)
        QFile::setPermissions(mDir->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                QFileDevice::ExeOwner);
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
    // A portable copy offers to create nothing: the missing file only brought the prompt back.
    QVERIFY(mDoubles->dialogs.shown.empty());
    QVERIFY(!QFileInfo::exists(missing));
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

// The remembered database is on a share that is not mounted: the prompt names it and offers
// it again; Enter tries again, and nothing replaces it, wherever it was remembered.
void TestStartup::unreachableRememberedOfferedAgain_data()
{
    QTest::addColumn<bool>("installed");
    QTest::addColumn<bool>("desk"); // remembered for the whole desk in /etc/xdg, else the user's
    QTest::newRow("installed, the desk's file") << true << true;
    QTest::newRow("installed, the user's file") << true << false;
    QTest::newRow("portable") << false << false;
}

void TestStartup::unreachableRememberedOfferedAgain()
{
    QFETCH(bool, installed);
    QFETCH(bool, desk);
    QTemporaryDir share;
    const QString shared = share.filePath("mnt/cityserver/tolvarin/Data.mdb"); // not mounted
    const QString settings = desk ? mHome.filePath("etc-xdg/Tolvarin/UserDefault.ini")
                                  : (installed ? userSettingsPath() : settingsPath());
    QVERIFY(QDir().mkpath(QFileInfo(settings).absolutePath()));
    WriteSetting("DataBaseFilePath", shared, settings);
    const QByteArray before = fileBytes(settings);
    if (installed)
        lockProgramFolder();
    // Enter, Enter (still not there), then the share is mounted and Enter once more.
    mDoubles->dialogs.inputAnswers = {shared, shared, shared};
    mDoubles->dialogs.onPrompt = [&](int shownPrompts) {
        if (shownPrompts == 3) {
            QDir().mkpath(QFileInfo(shared).absolutePath());
            CreateEmptyDatabase(shared);
        }
    };

    QCOMPARE(located(), shared);

    QCOMPARE(mDoubles->dialogs.prompts.size(), 3);
    for (const Prompt& p : mDoubles->dialogs.prompts) {
        QCOMPARE(p.defaultAnswer, shared);
        QVERIFY2(p.text.contains(shared) && p.text.contains("无法打开") && p.text.contains("再试一次"),
                 qPrintable(p.text));
    }
    QVERIFY(mDoubles->dialogs.shown.empty()); // no offer to make a database in its place
    QCOMPARE(fileBytes(settings), before);
    QVERIFY(!QFileInfo::exists(UserDatabasePath()));
    if (desk || !installed)
        QVERIFY(!QFileInfo::exists(userSettingsPath()));
}

// Only an answer the user types replaces it; making a new database there says so plainly, and
// 否 keeps the remembered one.
void TestStartup::unreachableRememberedReplacedOnlyByChoice()
{
    lockProgramFolder();
    QTemporaryDir share;
    const QString shared = share.filePath("mnt/cityserver/tolvarin/Data.mdb");
    const QString desk = mHome.filePath("etc-xdg/Tolvarin/UserDefault.ini");
    QVERIFY(QDir().mkpath(QFileInfo(desk).absolutePath()));
    WriteSetting("DataBaseFilePath", shared, desk);
    const QString own = UserDatabasePath();
    mDoubles->dialogs.inputAnswers = {own, QString()};
    mDoubles->dialogs.msgAnswers = {MsgAnswer::No};

    QCOMPARE(located(), QString("(none)"));
    QCOMPARE(mDoubles->dialogs.shown.size(), size_t(1));
    const QString question = mDoubles->dialogs.shown.front().text;
    QVERIFY2(question.contains(own) && question.contains(shared) && question.contains("空的数据库")
                 && question.contains("不再使用"),
             qPrintable(question));
    QCOMPARE(mDoubles->dialogs.prompts.at(1).defaultAnswer, own);
    QVERIFY(!QFileInfo::exists(own));
    QVERIFY(!QFileInfo::exists(userSettingsPath()));

    // 是: the user chose it; from then on the user's own settings name it.
    resetCurrentDbForTesting();
    mDoubles->dialogs.prompts.clear();
    mDoubles->dialogs.shown.clear();
    mDoubles->dialogs.inputAnswers = {own};
    mDoubles->dialogs.msgAnswers = {MsgAnswer::Yes};
    QCOMPARE(located(), own);
    QCOMPARE(ReadSetting("DataBaseFilePath", userSettingsPath()), own);
    QCOMPARE(ReadSetting("DataBaseFilePath", desk), shared);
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

void TestStartup::databaseOpensWithoutAQuestion()
{
    makeDatabase("Data.mdb");
    QVERIFY(opens());
    QVERIFY(gConnectionString.contains(AppFolder() + "Data.mdb"));
    QVERIFY(mDoubles->dialogs.shown.empty());
    QVERIFY(mDoubles->dialogs.prompts.isEmpty());
}

// An Access file wherever start-up finds it: 是 converts it in place, the original kept beside
// it under the name the question gave, and the program goes on with the converted database.
void TestStartup::accessFileConverted_data()
{
    QTest::addColumn<QString>("foundBy");
    QTest::newRow("program folder") << QString("folder");
    QTest::newRow("remembered path") << QString("remembered");
    QTest::newRow("prompt") << QString("prompt");
}

void TestStartup::accessFileConverted()
{
    QFETCH(QString, foundBy);
    const bool beside = foundBy == "folder";
    const QString folder = beside ? mDir->path() : mDir->filePath("城市资料");
    QVERIFY(QDir().mkpath(folder));
    const QString name = beside ? "Data.mdb" : "办公室.mdb";
    const QString kept = beside ? "Data-Access备份.mdb" : "办公室-Access备份.mdb";
    const QString access = QDir(folder).filePath(name);
    writeBytes(access, fixtureBytes("dev-Data.mdb"));
    if (foundBy == "remembered")
        WriteSetting("DataBaseFilePath", access, settingsPath());
    if (foundBy == "prompt")
        mDoubles->dialogs.inputAnswers = {access};
    const QByteArray settingsBefore = fileBytes(settingsPath());
    mDoubles->dialogs.msgAnswers = {MsgAnswer::Yes};

    QVERIFY(opens());

    const QString opened = beside ? AppFolder() + "Data.mdb" : access;
    QVERIFY2(gConnectionString.contains("Data Source='" + opened + "'"), qPrintable(gConnectionString));
    QCOMPARE(gCurrentDb().OpenRecordset("Select * From tblMap", 1, 3)->RecordCount(), 120);
    QCOMPARE(LookupValue("ItemName", "tblMap", "CtlName = ?", {"usrShool3"}), QString("学校样例3"));
    QCOMPARE(fileBytes(QDir(folder).filePath(kept)), fixtureBytes("dev-Data.mdb"));
    QVERIFY(fileBytes(access).startsWith("SQLite format 3"));
    // Beside them the backup folder, whose log says where the original is kept.
    QCOMPARE(listing(folder), QStringList({kept, name, QStringLiteral("备份")}));

    // One question, naming the file the original is kept as; nothing else is said.
    QCOMPARE(mDoubles->dialogs.shown.size(), size_t(1));
    QCOMPARE(mDoubles->dialogs.shown.front().buttons, MsgButtons::YesNoQuestion);
    QVERIFY2(mDoubles->dialogs.shown.front().text.contains("以“" + kept + "”为名原样保留"),
             qPrintable(mDoubles->dialogs.shown.front().text));
    // The settings as the found path has them: a prompted path is remembered, nothing else.
    if (foundBy == "prompt")
        QCOMPARE(ReadSetting("DataBaseFilePath", settingsPath()), access);
    else
        QCOMPARE(fileBytes(settingsPath()), settingsBefore);
}

void TestStartup::accessFileDeclinedEndsAsBefore()
{
    const QString data = mDir->filePath("Data.mdb");
    writeBytes(data, fixtureBytes("dev-Data.mdb"));
    mDoubles->dialogs.msgAnswers = {MsgAnswer::No};

    QVERIFY(endingCode() > 0);

    // The question, then the fatal start a file of another kind has always had.
    QCOMPARE(mDoubles->dialogs.shown.size(), size_t(2));
    QCOMPARE(mDoubles->dialogs.shown.at(0).buttons, MsgButtons::YesNoQuestion);
    QCOMPARE(mDoubles->dialogs.shown.at(1).buttons, MsgButtons::Ok);
    QCOMPARE(mDoubles->dialogs.shown.at(1).text, accessFileMessage(AppFolder() + "Data.mdb"));
    QCOMPARE(fileBytes(settingsPath()), QByteArray("[UserDefault]\nSqlUser=\nSqlPSW=\nSqlServer=\n"));
    QCOMPARE(listing(mDir->path()), QStringList({"Data.mdb", "UserDefault.ini"}));
    QCOMPARE(fileBytes(data), fixtureBytes("dev-Data.mdb"));
}

// A conversion that fails, or an Access file the converter cannot read: its reason in the
// fatal-start message, the original as it was, no other file.
void TestStartup::accessConversionFailureEnds_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<QString>("reason");
    const QByteArray dev = fixtureBytes("dev-Data.mdb");
    // A damaged file is said at once: a question whose 是 could only fail helps nobody.
    QTest::newRow("damaged: whole pages, cut short") << dev.left(40 * 4096) << false << QString("已损坏");
    // The definition pages of 酒店宾馆 (26) and of MSysRelationships (5) swapped: converted, the
    // table would come out empty.
    QByteArray swapped = dev;
    swapped.replace(26 * 4096, 4096, dev.mid(5 * 4096, 4096));
    swapped.replace(5 * 4096, 4096, dev.mid(26 * 4096, 4096));
    QTest::newRow("a table's definition is another's") << swapped << false
                                                       << QString("已损坏:表“酒店宾馆”");
    QByteArray newer = dev;
    newer.replace(4, 15, "Standard ACE DB");
    QTest::newRow("Access 2007 or newer: not asked") << newer << false << QString(".accdb");
}

void TestStartup::accessConversionFailureEnds()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, asked);
    QFETCH(QString, reason);
    const QString data = mDir->filePath("Data.mdb");
    writeBytes(data, bytes);
    mDoubles->dialogs.msgAnswers = {MsgAnswer::Yes};

    QVERIFY(endingCode() > 0);

    QCOMPARE(mDoubles->dialogs.shown.size(), size_t(asked ? 2 : 1));
    QCOMPARE(mDoubles->dialogs.shown.front().buttons, asked ? MsgButtons::YesNoQuestion : MsgButtons::Ok);
    const QString fatal = mDoubles->dialogs.shown.back().text;
    QVERIFY2(fatal.startsWith("无法打开数据库,程序将退出。") && fatal.contains(reason), qPrintable(fatal));
    QCOMPARE(fileBytes(settingsPath()), QByteArray("[UserDefault]\nSqlUser=\nSqlPSW=\nSqlServer=\n"));
    QCOMPARE(listing(mDir->path()), QStringList({"Data.mdb", "UserDefault.ini"}));
    QCOMPARE(fileBytes(data), bytes);
}

// A database that cannot be written is said once at start, and the program goes on with it.
void TestStartup::readOnlyDatabaseSaidAtStart_data()
{
    QTest::addColumn<bool>("fileReadOnly");
    QTest::addColumn<QString>("which");
    QTest::newRow("the file") << true << "这个文件是只读的";
    QTest::newRow("its folder") << false << "所在的文件夹";
}

void TestStartup::readOnlyDatabaseSaidAtStart()
{
    QFETCH(bool, fileReadOnly);
    QFETCH(QString, which);
    QTemporaryDir share;
    const QString shared = share.filePath("Data.mdb");
    CreateEmptyDatabase(shared);
    WriteSetting("DataBaseFilePath", shared, settingsPath());
    const auto readOnly = QFileDevice::ReadOwner | QFileDevice::ExeOwner;
    QVERIFY(QFile::setPermissions(fileReadOnly ? shared : share.path(),
                                  fileReadOnly ? QFileDevice::ReadOwner : readOnly));

    const QString found = LocateDatabase().value_or(QString()); // located alone says nothing
    QCOMPARE(found, shared);
    QVERIFY(mDoubles->dialogs.shown.empty());
    QVERIFY(opens());

    QCOMPARE(mDoubles->dialogs.shown.size(), size_t(1));
    const ShownMessage& notice = mDoubles->dialogs.shown.front();
    QCOMPARE(notice.buttons, MsgButtons::Ok);
    QVERIFY2(notice.text.contains(shared) && notice.text.contains(which) && notice.text.contains("可以查看")
                 && notice.text.contains("不能保存") && notice.text.contains("写入权限"),
             qPrintable(notice.text));
    QFile::setPermissions(share.path(), readOnly | QFileDevice::WriteOwner);
    QFile::setPermissions(shared, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// Converting needs the Access file's folder: where it cannot be written nothing is offered.
void TestStartup::accessFileInReadOnlyFolderNotOffered()
{
    QTemporaryDir share;
    const QString access = share.filePath("Data.mdb");
    writeBytes(access, fixtureBytes("dev-Data.mdb"));
    WriteSetting("DataBaseFilePath", access, settingsPath());
    const auto readOnly = QFileDevice::ReadOwner | QFileDevice::ExeOwner;
    QVERIFY(QFile::setPermissions(share.path(), readOnly));

    QVERIFY(endingCode() > 0);

    QCOMPARE(mDoubles->dialogs.shown.size(), size_t(1));
    const QString fatal = mDoubles->dialogs.shown.front().text;
    QVERIFY2(fatal.contains("不能写入") && fatal.contains("无法在这里转换") && fatal.contains("原文件没有改动"),
             qPrintable(fatal));
    QFile::setPermissions(share.path(), readOnly | QFileDevice::WriteOwner);
    QCOMPARE(listing(share.path()), QStringList({"Data.mdb"}));
    QCOMPARE(fileBytes(access), fixtureBytes("dev-Data.mdb"));
}

void TestStartup::installedProgramFolderStillFirst()
{
    makeDatabase("Data.mdb");
    lockProgramFolder();
    QCOMPARE(located(), AppFolder() + "Data.mdb");
    QVERIFY(mDoubles->dialogs.prompts.isEmpty());
    QVERIFY(!QFileInfo::exists(mHome.filePath(".qttest")));
}

// Installed, with no database anywhere: the prompt offers the user's data folder, and the
// answer naming no file there yet is offered as a new, empty database; 是 makes it, the path
// is remembered in the user's settings, and the next start finds it without a prompt.
void TestStartup::installedOffersToCreateTheUsersDatabase()
{
    lockProgramFolder();
    const QString own = UserDatabasePath();
    mDoubles->dialogs.inputAnswers = {own};
    mDoubles->dialogs.msgAnswers = {MsgAnswer::Yes};

    QVERIFY(opens());

    QCOMPARE(mDoubles->dialogs.prompts.size(), 1);
    QCOMPARE(mDoubles->dialogs.prompts.at(0).defaultAnswer, own);
    QCOMPARE(mDoubles->dialogs.shown.size(), size_t(1));
    const ShownMessage& offer = mDoubles->dialogs.shown.front();
    QCOMPARE(offer.buttons, MsgButtons::YesNoQuestion);
    QCOMPARE(offer.text, QString("还没有这个数据库文件:\n%1\n\n是否在这个位置新建一个空的数据库?\n"
                                 "新建以后程序就使用它,下次启动时不再询问。")
                             .arg(own));
    QVERIFY2(gConnectionString.contains("Data Source='" + own + "'"), qPrintable(gConnectionString));
    QCOMPARE(runSql(own, "SELECT count(*) FROM tblMap").value(0).value(0).toInt(), 0);
    QCOMPARE(runSql(own, "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = '酒店宾馆'")
                 .value(0).value(0).toInt(), 1);
    QCOMPARE(fileBytes(userSettingsPath()), ("[UserDefault]\nDataBaseFilePath=" + own + "\n").toUtf8());
    QCOMPARE(listing(mDir->path()), QStringList());

    resetCurrentDbForTesting();
    mDoubles->dialogs.prompts.clear();
    mDoubles->dialogs.shown.clear();
    QCOMPARE(located(), own);
    QVERIFY(mDoubles->dialogs.prompts.isEmpty());
    QVERIFY(mDoubles->dialogs.shown.empty());
}

void TestStartup::installedCreationDeclinedAsksAgain()
{
    lockProgramFolder();
    const QString own = UserDatabasePath();
    mDoubles->dialogs.inputAnswers = {"  " + own + " ", QString()};
    mDoubles->dialogs.msgAnswers = {MsgAnswer::No};

    QCOMPARE(located(), QString("(none)"));

    QCOMPARE(mDoubles->dialogs.shown.size(), size_t(1));
    QCOMPARE(mDoubles->dialogs.prompts.size(), 2);
    QCOMPARE(mDoubles->dialogs.prompts.at(1).defaultAnswer, own);
    QVERIFY(!QFileInfo::exists(QFileInfo(own).absolutePath()));
    QVERIFY(!QFileInfo::exists(userSettingsPath()));
}

// 是 to a place where no database can be made: the reason, then the prompt again with the
// answer as default. What was there stays, and no folder is left behind.
void TestStartup::installedCreationFailureAsksAgain()
{
    lockProgramFolder();
    const QString plainFile = mHome.filePath("notes.txt");
    writeBytes(plainFile, "a file, not a folder");
    const QString underFile = plainFile + "/Data.mdb";
    const QString deeper = plainFile + "/城市/Data.mdb";
    mDoubles->dialogs.inputAnswers = {deeper, underFile, QString()};
    mDoubles->dialogs.msgAnswers = {MsgAnswer::Yes, MsgAnswer::Yes};

    QCOMPARE(located(), QString("(none)"));

    QCOMPARE(mDoubles->dialogs.prompts.size(), 3);
    QCOMPARE(mDoubles->dialogs.prompts.at(1).defaultAnswer, deeper);
    QCOMPARE(mDoubles->dialogs.prompts.at(2).defaultAnswer, underFile);
    const QStringList& said = mDoubles->dialogs.messages;
    QCOMPARE(said.size(), 4); // offer, reason, offer, reason
    QVERIFY2(said.at(1).contains("无法建立文件夹“" + plainFile + "/城市”") && said.at(1).endsWith("请输入另一个位置。"),
             qPrintable(said.at(1)));
    QVERIFY2(said.at(3).contains("无法创建“" + underFile + "”"), qPrintable(said.at(3)));
    QCOMPARE(fileBytes(plainFile), QByteArray("a file, not a folder"));
    QVERIFY(!QFileInfo::exists(userSettingsPath()));
}

// Answers that name no file that could be made bring the prompt back as a portable copy's do.
void TestStartup::installedNoOfferWhereNoFileCanBeMade_data()
{
    QTest::addColumn<QString>("answer");
    QTest::newRow("relative path") << QString("城市/Data.mdb");
    QTest::newRow("existing folder") << mHome.path();
    QTest::newRow("folder path") << mHome.filePath("城市") + "/";
}

void TestStartup::installedNoOfferWhereNoFileCanBeMade()
{
    QFETCH(QString, answer);
    lockProgramFolder();
    mDoubles->dialogs.inputAnswers = {answer, QString()};

    QCOMPARE(located(), QString("(none)"));

    QVERIFY(mDoubles->dialogs.shown.empty());
    QCOMPARE(mDoubles->dialogs.prompts.size(), 2);
    QCOMPARE(mDoubles->dialogs.prompts.at(1).defaultAnswer, answer);
    QVERIFY(!QFileInfo::exists(mHome.filePath("城市")));
}

// A server's address names no file to make: an installed program takes it as a portable one
// does, offering nothing.
void TestStartup::installedTakesServerAddressWithoutOffer()
{
    lockProgramFolder();
    const QString address = "postgresql://dbserver/tolvarin";
    mDoubles->dialogs.inputAnswers = {address};

    QCOMPARE(located(), address);

    QVERIFY(mDoubles->dialogs.shown.empty());
    QCOMPARE(mDoubles->dialogs.prompts.size(), 1);
    QCOMPARE(ReadSetting("DataBaseFilePath", userSettingsPath()), address);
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
    QTest::newRow("unreadable with a password, then cancelled")
        << QStringList{"postgresql://u:s3cret-pw@[::1:5471/db", ""} << "(none)"
        << QStringList{"postgresql://u:***@[::1:5471/db"} << 1;
    QTest::newRow("percent-coded password parameter, then cancelled")
        << QStringList{"postgresql://dbserver/tolvarin?%70assword=s3cret-pw", ""} << "(none)"
        << QStringList{"postgresql://dbserver/tolvarin?%70assword=***"} << 1;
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

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
