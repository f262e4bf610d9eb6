// The desk's cache of map tiles: the pyramids of pictures no longer current go once unused for
// long or once the cache outgrows its bound (the least recently used first), never the current
// one nor one another running desk holds open; what a stopped desk left behind goes a day later.
#include "map/mapcache.h"
#include "map/picturetiles.h"
#include "base/modini.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <ctime>

class tst_MapCache : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cacheFolderIsTheUsersCache();
    void unusedPyramidsGoTheCurrentAndHeldStay();
    void theLeastRecentlyUsedGoBeyondTheBound();
    void openingAPyramidMarksItUsed();
    void workLeftBehindGoesADayLater();
    void boundsComeFromTheSettings_data();
    void boundsComeFromTheSettings();
    void settingsBoundsTrimTheCache();

private:
    // A file of bytes in the cache folder, last used daysAgo.
    QString put(const QString& name, qint64 bytes, double daysAgo);
    QStringList left() const;
    std::unique_ptr<QTemporaryDir> mHome;
    QString mFolder;
};

void tst_MapCache::init()
{
    mHome = std::make_unique<QTemporaryDir>();
    qputenv("HOME", QFile::encodeName(mHome->path()));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(mHome->filePath("cache")));
    mFolder = PictureCacheFolder();
    QVERIFY(QDir().mkpath(mFolder));
}

namespace {

// Sets the time a file or folder was last changed to daysAgo.
void setAge(const QString& path, double daysAgo)
{
    const timespec when[2] = {{0, UTIME_OMIT}, {time(nullptr) - time_t(daysAgo * 86400), 0}};
    if (utimensat(AT_FDCWD, QFile::encodeName(path).constData(), when, 0) != 0)
        qFatal("cannot set the time of %s", qPrintable(path));
}

} // namespace

QString tst_MapCache::put(const QString& name, qint64 bytes, double daysAgo)
{
    const QString path = mFolder + "/" + name;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    file.write(QByteArray(bytes, 'x'));
    file.close();
    setAge(path, daysAgo);
    return path;
}

QStringList tst_MapCache::left() const
{
    QStringList names = QDir(mFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

void tst_MapCache::cacheFolderIsTheUsersCache()
{
    QCOMPARE(mFolder, mHome->filePath("cache") + "/Tolvarin/maps");
    QCOMPARE(PyramidPath("abc"), mFolder + "/abc.tif");
}

void tst_MapCache::unusedPyramidsGoTheCurrentAndHeldStay()
{
    put("old.tif", 1000, 40);
    put("current.tif", 1000, 45);
    const QString held = put("held.tif", 1000, 50);
    put("recent.tif", 1000, 2);
    // Another desk, a program of its own, holding its pyramid as a desk shows it.
    QProcess desk;
    desk.start("flock", {"--shared", "--close", held, "sleep", "60"});
    QVERIFY(desk.waitForStarted());
    QTRY_VERIFY(QProcess::execute("flock", {"--exclusive", "--nonblock", held, "true"}) != 0);
    const QStringList removed = TrimPictureCache(mFolder, "current");
    QCOMPARE(removed, QStringList{"old.tif"});
    QCOMPARE(left(), (QStringList{"current.tif", "held.tif", "recent.tif"}));
    // Once that desk has closed, its pyramid goes at the next trim.
    desk.kill();
    QVERIFY(desk.waitForFinished());
    QCOMPARE(TrimPictureCache(mFolder, "current"), QStringList{"held.tif"});
    // No current picture (the built-in one shown): the old current one goes as well.
    QCOMPARE(TrimPictureCache(mFolder, QString()), QStringList{"current.tif"});
    QCOMPARE(left(), QStringList{"recent.tif"});
}

void tst_MapCache::theLeastRecentlyUsedGoBeyondTheBound()
{
    put("a.tif", 400, 1);
    put("b.tif", 400, 3);
    put("c.tif", 400, 5);
    put("d.tif", 400, 7);
    put("current.tif", 500, 9);
    PictureCacheBounds bounds;
    bounds.mostBytes = 1400;
    // The current one's room first (500), then the most recently used while they fit: a, b.
    QCOMPARE(TrimPictureCache(mFolder, "current", bounds), (QStringList{"c.tif", "d.tif"}));
    QCOMPARE(left(), (QStringList{"a.tif", "b.tif", "current.tif"}));
    // Within the bound: nothing more goes.
    QCOMPARE(TrimPictureCache(mFolder, "current", bounds), QStringList());
}

void tst_MapCache::openingAPyramidMarksItUsed()
{
    QImage image(300, 300, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    const QString png = mHome->filePath("p.png");
    QVERIFY(image.save(png));
    const QString pyramid = mFolder + "/shown.tif";
    MakePicturePyramid(png, pyramid);
    setAge(pyramid, 60);
    {
        // Shown by a desk (this one or another): held while open, its time made now.
        TiledPicture shown(pyramid);
        QVERIFY(QFileInfo(pyramid).lastModified().secsTo(QDateTime::currentDateTime()) < 60);
        PictureCacheBounds none;
        none.mostBytes = 0;
        QCOMPARE(TrimPictureCache(mFolder, QString(), none), QStringList());
    }
    PictureCacheBounds none;
    none.mostBytes = 0;
    QCOMPARE(TrimPictureCache(mFolder, QString(), none), QStringList{"shown.tif"});
}

void tst_MapCache::workLeftBehindGoesADayLater()
{
    put(".copy-old.picture", 100, 2);
    put(".copy-new.picture", 100, 0.1);
    QVERIFY(QDir().mkpath(mFolder + "/.pyramid-old"));
    QVERIFY(QDir().mkpath(mFolder + "/.pyramid-new"));
    put(".pyramid-old/pyramid.tif", 100, 3);
    put(".pyramid-new/pyramid.tif", 100, 3);
    // A folder still being written to belongs to a desk at work.
    put(".pyramid-new/drawing.png", 100, 0);
    setAge(mFolder + "/.pyramid-old", 3);
    setAge(mFolder + "/.pyramid-new", 3);
    QStringList removed = TrimPictureCache(mFolder, QString());
    removed.sort();
    QCOMPARE(removed, (QStringList{".copy-old.picture", ".pyramid-old"}));
    QCOMPARE(left(), (QStringList{".copy-new.picture", ".pyramid-new"}));
}

void tst_MapCache::boundsComeFromTheSettings_data()
{
    QTest::addColumn<QString>("megabytes");
    QTest::addColumn<QString>("days");
    QTest::addColumn<qint64>("mostBytes");
    QTest::addColumn<int>("unusedDays");
    const qint64 twoGigabytes = qint64(2) << 30;
    QTest::newRow("not set") << QString() << QString() << twoGigabytes << 30;
    QTest::newRow("both set") << "512" << "7" << (qint64(512) << 20) << 7;
    QTest::newRow("nothing kept beyond the current") << "0" << "0" << qint64(0) << 0;
    QTest::newRow("blanks about them") << " 100 " << " 90" << (qint64(100) << 20) << 90;
    QTest::newRow("not numbers") << "lots" << "1.5" << twoGigabytes << 30;
    QTest::newRow("below zero") << "-1" << "-30" << twoGigabytes << 30;
    QTest::newRow("beyond reason") << "99999999999999999999" << "4000000000" << twoGigabytes << 30;
}

void tst_MapCache::boundsComeFromTheSettings()
{
    QFETCH(QString, megabytes);
    QFETCH(QString, days);
    QFETCH(qint64, mostBytes);
    QFETCH(int, unusedDays);
    const QString settings = mHome->filePath("UserDefault.ini");
    if (!megabytes.isNull())
        WriteSetting("MapCacheMegabytes", megabytes, settings);
    if (!days.isNull())
        WriteSetting("MapCacheUnusedDays", days, settings);
    const PictureCacheBounds bounds = PictureCacheBoundsFromSettings(settings);
    QCOMPARE(bounds.mostBytes, mostBytes);
    QCOMPARE(bounds.unusedDays, unusedDays);
}

void tst_MapCache::settingsBoundsTrimTheCache()
{
    put("fresh.tif", 100, 1);
    put("week.tif", 100, 8);
    put("older.tif", 300, 12);
    put("current.tif", 100, 20);
    const QString settings = mHome->filePath("UserDefault.ini");
    // Within the defaults, all stay.
    QCOMPARE(TrimPictureCache(mFolder, "current", PictureCacheBoundsFromSettings(settings)), QStringList());
    // Ten days unused at most: the twelve-day-old one goes.
    WriteSetting("MapCacheUnusedDays", "10", settings);
    QCOMPARE(TrimPictureCache(mFolder, "current", PictureCacheBoundsFromSettings(settings)),
             QStringList{"older.tif"});
    // No room beyond the current picture's: every other goes.
    WriteSetting("MapCacheMegabytes", "0", settings);
    QCOMPARE(TrimPictureCache(mFolder, "current", PictureCacheBoundsFromSettings(settings)),
             (QStringList{"fresh.tif", "week.tif"}));
    QCOMPARE(left(), QStringList{"current.tif"});
}

QTEST_GUILESS_MAIN(tst_MapCache)
#include "tst_mapcache.moc"
