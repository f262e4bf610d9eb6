// The start's work done ahead: the database start-up would find without asking (and only
// that one) opened meanwhile and taken by the shared database, an Access file found there
// still asked about and said as before; the fonts read on a thread that has ended by the time
// the window shows.
#include "filebytes.h"
#include "seamdoubles.h"
#include "tempdatabase.h"

#include "app/fontsahead.h"
#include "app/startup.h"
#include "base/modini.h"
#include "store/connection.h"
#include "store/currentdb.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The threads the process runs now.
int threadCount()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("Threads:"))
            return line.mid(8).trimmed().toInt();
    }
    return -1;
}

} // namespace

class TestStartAhead : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void likelyDatabase_data();
    void likelyDatabase();
    void sharedDatabaseTakesTheOneOpenedAhead();
    void accessFileStillAskedAbout();
    void fontsReadOnAThreadThatEnds();

private:
    QString settingsPath() const { return mDir->filePath("UserDefault.ini"); }

    QTemporaryDir mHome; // the user's home: the test-mode folders of QStandardPaths live in it
    std::unique_ptr<TempDatabase> mDir;
    std::unique_ptr<InstalledDoubles> mDoubles;
};

// The user's folders are the test-mode ones of a temporary home, never the real one.
void TestStartAhead::initTestCase()
{
    QVERIFY(mHome.isValid());
    qputenv("HOME", QFile::encodeName(mHome.path()));
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(mHome.filePath("etc-xdg")));
    QStandardPaths::setTestModeEnabled(true);
}

void TestStartAhead::init()
{
    mDir = std::make_unique<TempDatabase>(TempDatabase::Start::WithoutDatabase);
    mDoubles = std::make_unique<InstalledDoubles>();
    installStartup();
}

void TestStartAhead::cleanup()
{
    SettleConnectionAhead();
    resetCurrentDbForTesting();
    mDir.reset();
    mDoubles.reset();
}

void TestStartAhead::likelyDatabase_data()
{
    QTest::addColumn<QString>("beside");     // what stands at the program folder's Data.mdb
    QTest::addColumn<QString>("remembered"); // DataBaseFilePath: a file made elsewhere, or as it is
    QTest::addColumn<QString>("expected");   // beside, elsewhere, an address, or nothing
    QTest::newRow("the program folder's file") << "file" << "elsewhere" << "beside";
    QTest::newRow("the remembered file") << "" << "elsewhere" << "elsewhere";
    QTest::newRow("a folder named so, the remembered file") << "folder" << "elsewhere" << "elsewhere";
    QTest::newRow("a remembered server") << "" << "postgresql://cityserver/tolvarin" << "postgresql://cityserver/tolvarin";
    QTest::newRow("a remembered file that is not there") << "" << "/nowhere/Data.mdb" << "";
    QTest::newRow("nothing") << "" << "" << "";
}

void TestStartAhead::likelyDatabase()
{
    QFETCH(QString, beside);
    QFETCH(QString, remembered);
    QFETCH(QString, expected);
    QTemporaryDir elsewhere;
    const QString other = elsewhere.filePath("shared.mdb");
    if (beside == "file")
        mDir->createDatabase("Data.mdb");
    else if (beside == "folder")
        QVERIFY(QDir(mDir->path()).mkdir("Data.mdb"));
    if (remembered == "elsewhere") {
        CreateEmptyDatabase(other);
        remembered = other;
    }
    if (!remembered.isEmpty())
        WriteSetting("DataBaseFilePath", remembered, settingsPath());
    const QByteArray settings = fileBytes(settingsPath());

    const QString likely = LikelyDatabase();
    if (expected == "beside")
        QCOMPARE(likely, AppFolder() + "Data.mdb");
    else if (expected == "elsewhere")
        QCOMPARE(likely, other);
    else
        QCOMPARE(likely, expected);
    // It only looks: nothing asked, nothing written.
    QVERIFY(mDoubles->dialogs.prompts.isEmpty());
    QVERIFY(mDoubles->dialogs.shown.empty());
    QCOMPARE(fileBytes(settingsPath()), settings);
}

void TestStartAhead::sharedDatabaseTakesTheOneOpenedAhead()
{
    mDir->createDatabase("Data.mdb");
    const QStringList before = QSqlDatabase::connectionNames();
    OpenLikelyDatabaseAhead();
    SettleConnectionAhead();
    const QStringList opened = QSqlDatabase::connectionNames();
    QCOMPARE(opened.size(), before.size() + 1);

    QCOMPARE(gCurrentDb().connectionName(), opened.last());
    QCOMPARE(QSqlDatabase::connectionNames(), opened);
    QVERIFY(gConnectionString.contains(AppFolder() + "Data.mdb"));
    gCurrentDb().ExeSql("INSERT INTO tblMap (CtlName, ItemName) VALUES ('usrMine1', '矿产资源2')");
    QCOMPARE(LookupValue("ItemName", "tblMap", "CtlName = 'usrMine1'"), QStringLiteral("矿产资源2"));
    QVERIFY(mDoubles->dialogs.prompts.isEmpty());
    QVERIFY(mDoubles->dialogs.shown.empty());
}

void TestStartAhead::accessFileStillAskedAbout()
{
    const QString data = mDir->filePath("Data.mdb");
    const QByteArray access = fileBytes(QStringLiteral(ACCESS_FIXTURES "/dev-Data.mdb"));
    writeBytes(data, access);
    mDoubles->dialogs.msgAnswers = {MsgAnswer::No};
    const QStringList before = QSqlDatabase::connectionNames();
    OpenLikelyDatabaseAhead();

    int code = -1;
    try {
        gCurrentDb();
    } catch (const ProgramEnded& e) {
        code = e.exitCode;
    }
    QVERIFY(code > 0);
    // The question, then the fatal start an Access file declined has always had.
    QCOMPARE(mDoubles->dialogs.shown.size(), size_t(2));
    QCOMPARE(mDoubles->dialogs.shown.at(0).buttons, MsgButtons::YesNoQuestion);
    QCOMPARE(mDoubles->dialogs.shown.at(1).text,
             QStringLiteral("无法打开数据库,程序将退出。\n\n“%1”是 Access(Jet)格式的数据库。"
                            "本程序使用 SQLite 格式的数据库,无法打开 Access 文件。")
                 .arg(AppFolder() + "Data.mdb"));
    QCOMPARE(fileBytes(data), access);
    QCOMPARE(QSqlDatabase::connectionNames(), before);
}

void TestStartAhead::fontsReadOnAThreadThatEnds()
{
    const int before = threadCount();
    {
        FontsAhead fonts;
        fonts.applicationMade();
        fonts.finish();
        QCOMPARE(threadCount(), before);
        QVERIFY(!QFontDatabase::families().isEmpty());
    }
    QCOMPARE(threadCount(), before);
}

QTEST_MAIN(TestStartAhead)
#include "tst_startahead.moc"
