// Backups of a database file: made while another desk writes, checked, the oldest removed;
// listed with what they hold; restored in place, and refused while another desk works.
#include "tempdatabase.h"

#include "store/exchange/backup.h"
#include "store/exchange/desklock.h"
#include "store/currentdb.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

namespace {

// Works on any database file given by path, live or backup. The table name is spliced into the
// quotes because SQL can't bind an identifier; count(*) gives one row even for an empty table, so
// at(0).at(0) holds.
qint64 count(const QString& file, const QString& table)
{
    return runSql(file, QStringLiteral("SELECT count(*) FROM \"%1\"").arg(table)).at(0).at(0).toLongLong();
}

// Names run from tag0 upward, so three with tag 旧 give 旧0, 旧1 and 旧2. The 400 characters give each
// row bulk: 300 rows take about 120,000 bytes, which the damaged-page test needs to have pages to
// spoil.
void addHotels(const QString& file, int n, const QString& tag)
{
    for (int i = 0; i < n; ++i)
        runSql(file, QStringLiteral("INSERT INTO 酒店宾馆 (名称, 级别) VALUES (?, ?)"),
               {tag + QString::number(i), QString(400, QLatin1Char('x'))});
}

} // namespace

class TestBackup : public QObject {
    Q_OBJECT
private slots:
    // Qt calls this before each test function and before each data row, so the hotel counts and
    // record numbers below start from a new file.
    void init() { mDb = std::make_unique<TempDatabase>(); }
    void cleanup() { mDb.reset(); }

    void backupWhileAnotherDeskWritesPassesIntegrityCheck()
    {
        const QString path = mDb->databasePath();
        runSql(path, QStringLiteral("CREATE TABLE filler (b BLOB)"));
        // 2000 blobs of 4000 bytes make about 8 MB, so that a copy takes long enough for the
        // writer's commits to fall in the middle of it.
        runSql(path, QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i < 2000) "
                                    "INSERT INTO filler SELECT randomblob(4000) FROM n"));
        QProcess writer;
        writer.start(QStringLiteral(STORE_WRITER_PATH), {path, QStringLiteral("400"), QStringLiteral("usrHotel")});
        QVERIFY(writer.waitForStarted());
        int made = 0;
        QDateTime when = QDateTime::currentDateTime();
        // The second condition makes one backup certain even when the writer has finished before
        // the first turn.
        while (writer.state() != QProcess::NotRunning || made == 0) {
            // File names carry the time to the second, so each turn moves the clock on by one
            // rather than waiting for it.
            when = when.addSecs(1);
            const BackupOutcome outcome = BackupDatabase(path, QStringLiteral("测试"), 100, when);
            QVERIFY2(outcome.ok, qPrintable(outcome.message));
            QCOMPARE(runSql(outcome.path, QStringLiteral("PRAGMA integrity_check")).at(0).at(0).toString(), QStringLiteral("ok"));
            // The backup holds some moment of the writer's run, so any number of rows up to its
            // 400 is right; an exact figure can't be expected.
            QVERIFY(count(outcome.path, QStringLiteral("tblMap")) <= 400);
            ++made;
            // No event loop runs here, and QProcess learns that its child has ended through such a
            // wait. Without it state() would stay at Running and the loop would not end.
            writer.waitForFinished(10);
        }
        QCOMPARE(writer.exitCode(), 0);
        QVERIFY(made >= 1);
        // The log says each backup.
        QFile log(QDir(BackupFolderFor(path)).filePath(QStringLiteral("备份记录.txt")));
        QVERIFY(log.open(QIODevice::ReadOnly));
        // One phrase for each backup: the number in the log must equal the number of turns.
        QCOMPARE(QString::fromUtf8(log.readAll()).count(QStringLiteral("完整性检查通过")), made);
    }

    // A file another program turned to a write-ahead log keeps its latest commits beside it:
    // the backup holds them too.
    void aWriteAheadLogsCommitsAreBackedUp()
    {
        const QString path = mDb->databasePath();
        // The connection has a name of its own, because Qt replaces a connection when another is
        // added under the same name.
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("wal"));
        other.setDatabaseName(path);
        QVERIFY(other.open());
        QSqlQuery(other).exec(QStringLiteral("PRAGMA journal_mode=WAL"));
        // Automatic checkpoints would move commits from the log into the main file; with them off,
        // the 30 rows stay in the log. The connection also stays open during the backup, since the
        // last one to close runs a checkpoint.
        QSqlQuery(other).exec(QStringLiteral("PRAGMA wal_autocheckpoint=0"));
        for (int i = 0; i < 30; ++i)
            QVERIFY(QSqlQuery(other).exec(QStringLiteral("INSERT INTO 酒店宾馆 (名称) VALUES ('日志%1')").arg(i)));
        QVERIFY(QFileInfo(path + QStringLiteral("-wal")).size() > 0);
        const BackupOutcome outcome = BackupDatabase(path, QStringLiteral("测试"), 100);
        QVERIFY2(outcome.ok, qPrintable(outcome.message));
        QCOMPARE(count(outcome.path, QStringLiteral("酒店宾馆")), 30);
        other.close();
        // The handle is emptied before the connection is removed; Qt warns of a connection still
        // in use while a QSqlDatabase refers to it.
        other = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("wal"));
    }

    void keepsTheLastBackupsAndKnowsTheDay()
    {
        const QString path = mDb->databasePath();
        const QDateTime start(QDate(2026, 12, 1), QTime(8, 0));
        QVERIFY(DailyBackupDue(path, start.date()));
        QStringList made;
        for (int day = 0; day < 5; ++day) {
            // One more hotel each day, so the backups hold 1, 2, 3, 4 and 5 records and the count
            // tells which day a file is from.
            addHotels(path, 1, QStringLiteral("日") + QString::number(day));
            // With three kept, the files of days 0 and 1 are gone after the last turn and those of
            // days 2, 3 and 4 remain.
            const BackupOutcome outcome = BackupDatabase(path, QStringLiteral("每日"), 3, start.addDays(day));
            QVERIFY2(outcome.ok, qPrintable(outcome.message));
            QVERIFY(QFileInfo(outcome.path).fileName().contains(start.addDays(day).toString("yyyy-MM-dd_HHmmss")));
            made << outcome.path;
        }
        // Two in the same second get names of their own.
        const BackupOutcome twin = BackupDatabase(path, QStringLiteral("导入前"), 10, start.addDays(4));
        QVERIFY(twin.ok);
        QVERIFY(twin.path != made.last());

        const std::vector<BackupEntry> entries = ListBackups(path);
        QCOMPARE(int(entries.size()), 4);
        // The list runs from newest to oldest: 5 December first, and last the file of day 2, 3
        // December, with its three hotels.
        QCOMPARE(entries.at(0).when.date(), start.addDays(4).date());
        QCOMPARE(entries.back().path, made.at(2));
        QVERIFY(!QFileInfo::exists(made.at(0)) && !QFileInfo::exists(made.at(1)));
        QCOMPARE(entries.back().records, 3);
        QCOMPARE(entries.back().icons, 0);
        QVERIFY(!DailyBackupDue(path, start.addDays(4).date()));
        QVERIFY(DailyBackupDue(path, start.addDays(5).date()));
    }

    void restorePutsTheBackupBackInPlace()
    {
        const QString path = mDb->databasePath();
        addHotels(path, 3, QStringLiteral("旧"));
        runSql(path, QStringLiteral("INSERT INTO tblMap (CtlName, ItemName, Top, Left, Height, Width) VALUES ('usrHotel1','旧0',1,2,540,1095)"));
        const BackupOutcome backup = BackupDatabase(path, QStringLiteral("测试"));
        QVERIFY(backup.ok);
        // The program's own connection is open while the file changes and is restored.
        QCOMPARE(LookupValue(QStringLiteral("名称"), QStringLiteral("酒店宾馆"), QStringLiteral("[编号] = 1")), QStringLiteral("旧0"));
        // The file now has 3 + 5 = 8 hotels and the backup 3, so the two numbers tell the restored
        // file from the one put aside.
        addHotels(path, 5, QStringLiteral("新"));
        runSql(path, QStringLiteral("UPDATE tblMap SET Top = 999"));

        DeskLock own(path);
        QVERIFY(own.held());
        // The desk passes its own lock along, so that holding it doesn't count as another desk at
        // work.
        const RestoreOutcome restored = RestoreBackup(path, backup.path, &own);
        QVERIFY2(restored.ok, qPrintable(restored.message));
        QCOMPARE(count(path, QStringLiteral("酒店宾馆")), 3);
        QCOMPARE(runSql(path, QStringLiteral("SELECT Top FROM tblMap")).at(0).at(0).toDouble(), 1.0);
        QCOMPARE(count(restored.asidePath, QStringLiteral("酒店宾馆")), 8);
        QCOMPARE(QFileInfo(restored.asidePath).absolutePath(), QFileInfo(path).absolutePath());
        // Asked through the program's connection, which was in use before the restore: it must see
        // the restored rows, not the eight it could have seen earlier.
        QCOMPARE(gCurrentDb().OpenRecordset(QStringLiteral("Select * From [酒店宾馆]"), 1, 3)->RecordCount(), 3);
        QVERIFY(own.held());
    }

    void restoreIsRefusedWhileAnotherDeskWorks()
    {
        const QString path = mDb->databasePath();
        addHotels(path, 2, QStringLiteral("旧"));
        const BackupOutcome backup = BackupDatabase(path, QStringLiteral("测试"));
        QVERIFY(backup.ok);
        // Four hotels now against two in the backup, so a count of 4 after a refusal shows that
        // nothing was put back.
        addHotels(path, 2, QStringLiteral("新"));
        DeskLock own(path);
        {
            // Both locks on the one path are held at once: they mark presence and don't shut each
            // other out. This one goes at the end of the block.
            DeskLock otherDesk(path);
            QVERIFY(otherDesk.held());
            const RestoreOutcome refused = RestoreBackup(path, backup.path, &own);
            QVERIFY(!refused.ok);
            QVERIFY2(refused.message.contains(QStringLiteral("桌面锁")), qPrintable(refused.message));
            QCOMPARE(count(path, QStringLiteral("酒店宾馆")), 4);
        }
        {
            // A statement of another connection holding SQLite's write lock.
            QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
            other.setDatabaseName(path);
            QVERIFY(other.open());
            QSqlQuery q(other);
            // BEGIN IMMEDIATE takes the write lock at once, before anything is written.
            QVERIFY(q.exec(QStringLiteral("BEGIN IMMEDIATE")));
            const QString found = own.othersAtWork();
            QVERIFY2(found.contains(QStringLiteral("写锁")), qPrintable(found));
            QVERIFY(q.exec(QStringLiteral("ROLLBACK")));
            other.close();
        }
        // Placed after the block so that the query and the handle are gone before the connection
        // is removed.
        QSqlDatabase::removeDatabase(QStringLiteral("other"));
        QVERIFY(own.othersAtWork().isEmpty());
        // A damaged backup is refused before anything is touched.
        const QString damaged = mDb->filePath(QStringLiteral("damaged.mdb"));
        QFile file(damaged);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(8192, 'z'));
        file.close();
        QVERIFY(!RestoreBackup(path, damaged, &own).ok);
        QCOMPARE(count(path, QStringLiteral("酒店宾馆")), 4);
    }

    // A failure is said in Chinese; what SQLite says of it may follow in brackets, nothing
    // else in English.
    void failuresAreSaidInChinese_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("reason");
        QTest::newRow("backup of a file that is no database") << QStringLiteral("backup") << QStringLiteral("这不是数据库文件");
        QTest::newRow("restore from a file that is no database") << QStringLiteral("restore") << QStringLiteral("这不是数据库文件");
        QTest::newRow("restore from a backup whose pages are damaged") << QStringLiteral("damaged") << QStringLiteral("损坏");
    }
    void failuresAreSaidInChinese()
    {
        QFETCH(QString, what);
        QFETCH(QString, reason);
        const QString path = mDb->databasePath();
        const QString junk = mDb->filePath(QStringLiteral("junk.mdb"));
        QFile file(junk);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(8192, 'z'));
        file.close();
        QString message;
        if (what == QLatin1String("backup")) {
            const BackupOutcome outcome = BackupDatabase(junk, QStringLiteral("测试"));
            QVERIFY(!outcome.ok);
            message = outcome.message;
        } else {
            QString from = junk;
            if (what == QLatin1String("damaged")) {
                // A good backup with a page of its table overwritten.
                addHotels(path, 300, QStringLiteral("酒店"));
                const BackupOutcome good = BackupDatabase(path, QStringLiteral("测试"));
                QVERIFY(good.ok);
                from = good.path;
                QFile pages(from);
                QVERIFY(pages.open(QIODevice::ReadWrite));
                // The page lies near the end of the file and the header on the first page stays
                // whole, so the file still opens as a database and its contents have to be checked
                // to find the damage.
                QVERIFY(pages.seek(pages.size() - 3 * 4096));
                pages.write(QByteArray(4096, '\x5a'));
            }
            // The QFile went out of scope above, so the overwritten page has been flushed to disk
            // before the restore reads it.
            const RestoreOutcome outcome = RestoreBackup(path, from);
            QVERIFY(!outcome.ok);
            message = outcome.message;
        }
        QVERIFY2(message.contains(reason), qPrintable(message));
        QString words = message;
        // Quoted names such as “junk.mdb” and the bracketed words of SQLite or integrity_check are
        // taken out first; two Latin letters in a row in what remains fail the test. A single
        // letter passes.
        words.remove(QRegularExpression(QStringLiteral("“[^”]*”")));
        words.remove(QRegularExpression(QStringLiteral("（(SQLite|integrity_check)：[^）]*）")));
        QVERIFY2(!words.contains(QRegularExpression(QStringLiteral("[A-Za-z]{2,}"))), qPrintable(message));
    }

private:
    std::unique_ptr<TempDatabase> mDb;
};

QTEST_MAIN(TestBackup)
#include "tst_backup.moc"
