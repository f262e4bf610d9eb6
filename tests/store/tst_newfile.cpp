// New database files made beside their place: the staging files an interrupted run left.
#include "store/newfile.h"

#include "filebytes.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

// Puts files of chosen names and ages beside a database and checks which of them the clean-up
// deletes. The data-driven test calls RemoveStaleStagingFiles directly with one candidate at a
// time; the other reaches the same clean-up through TemporaryPathBeside. Both work in a temporary
// folder of their own and make files look old by setting their modification time, so no waiting is
// needed.
class tst_NewFile : public QObject {
    Q_OBJECT

private slots:
    void staleStagingFilesRemoved_data();
    void staleStagingFilesRemoved();
    void newStagingNameClearsStaleOnes();

private:
    // A file of a few bytes at path, last changed ageSeconds ago.
    static void leave(const QString& path, qint64 ageSeconds);
};

void tst_NewFile::leave(const QString& path, qint64 ageSeconds)
{
    // The bytes go in first, because writing after the time is set would make the file new again.
    // setFileTime also needs the file open.
    writeBytes(path, QByteArray("left behind"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-ageSeconds),
                             QFileDevice::FileModificationTime));
}

void tst_NewFile::staleStagingFilesRemoved_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<qint64>("age");
    QTest::addColumn<bool>("removed");
    // A minute past the limit, so these files count as stale.
    const qint64 old = kStaleStagingSeconds + 60;
    QTest::newRow("copy or import") << ".Data.mdb.0a1b2c3d.importing" << old << true;
    QTest::newRow("its journal") << ".Data.mdb.0a1b2c3d.importing-journal" << old << true;
    // The converted file's own name starts with a dot, so its staging file starts with two.
    QTest::newRow("start-up conversion") << "..Data.mdb.converted.ffffffff.importing" << old << true;
    QTest::newRow("conversion, numbered") << "..Data.mdb.converted2.00000000.importing" << old << true;
    QTest::newRow("still being written") << ".Data.mdb.0a1b2c3d.importing" << qint64(60) << false;
    // From here on each file is old enough, and it is the name alone that must keep it: a
    // removable one is a dot, the database's name, a dot, eight lower-case hex digits and
    // .importing, with at most -journal after it.
    QTest::newRow("another database's") << ".Other.mdb.0a1b2c3d.importing" << old << false;
    QTest::newRow("the database itself") << "Data.mdb" << old << false;
    QTest::newRow("the converted file") << ".Data.mdb.converted" << old << false;
    QTest::newRow("not eight digits") << ".Data.mdb.0a1b2c3.importing" << old << false;
    QTest::newRow("capital digits") << ".Data.mdb.0A1B2C3D.importing" << old << false;
    QTest::newRow("something after") << ".Data.mdb.0a1b2c3d.importing.bak" << old << false;
    QTest::newRow("not hidden") << "Data.mdb.0a1b2c3d.importing" << old << false;
}

void tst_NewFile::staleStagingFilesRemoved()
{
    QFETCH(QString, name);
    QFETCH(qint64, age);
    QFETCH(bool, removed);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString database = dir.filePath(QStringLiteral("Data.mdb"));
    // When the candidate is the database itself, the call below creates it, already aged.
    if (name != QStringLiteral("Data.mdb"))
        leave(database, 0);
    leave(dir.filePath(name), age);

    // The return value is the number of files removed.
    QCOMPARE(RemoveStaleStagingFiles(database), removed ? 1 : 0);
    QCOMPARE(QFileInfo::exists(dir.filePath(name)), !removed);
    QVERIFY(QFileInfo::exists(database));
}

void tst_NewFile::newStagingNameClearsStaleOnes()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString target = dir.filePath(QStringLiteral("Data.mdb"));
    const QString stale = dir.filePath(QStringLiteral(".Data.mdb.12345678.importing"));
    leave(stale, kStaleStagingSeconds * 24);
    // A folder or a link of the pattern is never removed.
    const QString folder = dir.filePath(QStringLiteral(".Data.mdb.87654321.importing"));
    QVERIFY(QDir().mkdir(folder));
    const QString outside = dir.filePath(QStringLiteral("keep.txt"));
    // Aged as well, so a look through the link below finds an old file.
    leave(outside, kStaleStagingSeconds * 24);
    const QString link = dir.filePath(QStringLiteral(".Data.mdb.abcdefab.importing"));
    QVERIFY(QFile::link(outside, link));

    // Asking for a new staging name also clears the stale ones, even though the target itself does
    // not exist here.
    const QString staging = TemporaryPathBeside(target);
    QVERIFY(!QFileInfo::exists(stale));
    QVERIFY(QFileInfo(folder).isDir());
    QVERIFY(QFileInfo(link).isSymLink());
    // Neither the link nor the file it points to may go.
    QVERIFY(QFileInfo::exists(outside));
    QCOMPARE(QFileInfo(staging).absolutePath(), QFileInfo(target).absolutePath());
}

QTEST_GUILESS_MAIN(tst_NewFile)
#include "tst_newfile.moc"
