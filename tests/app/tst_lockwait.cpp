// The lock-wait indicator: the busy cursor from the first try, the waiting window once the wait
// lasts, both gone when the event loop runs again; and start-up installs it on the store.
#include "app/lockwait.h"
#include "app/startup.h"

#include "seamdoubles.h"
#include "tempdatabase.h"

#include "store/connection.h"
#include "store/currentdb.h"

#include <QApplication>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

class tst_LockWait : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { setBusyWaitObserver({}); }

    void cursorThenWindowThenNothing()
    {
        LockWaitIndicator indicator;
        const QString path = QStringLiteral("/srv/共享/Data.mdb");
        indicator.waiting(path, 0, 10000);
        QVERIFY(QApplication::overrideCursor());
        QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        QCOMPARE(indicator.window(), nullptr); // a short wait shows no window

        indicator.waiting(path, LockWaitIndicator::kWindowAfterMs, 10000);
        indicator.waiting(path, 3100, 10000);
        QWidget* window = indicator.window();
        QVERIFY(window && window->isVisible());
        QCOMPARE(window->windowTitle(), QStringLiteral("正在等待数据库"));
        QVERIFY(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QCOMPARE(indicator.windowText(),
                 QStringLiteral("数据库文件“/srv/共享/Data.mdb”正被其他程序锁定。\n"
                                "程序正在等待它解除锁定:已等待 3 秒,最多等待 10 秒。"));
        QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);

        // The statement went on: the event loop runs again.
        QCoreApplication::processEvents();
        QCOMPARE(indicator.window(), nullptr);
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }

    void whatWaitsForTheStatementRunsAfterIt()
    {
        LockWaitIndicator indicator;
        int ran = 0;
        indicator.afterWait([&ran] { ++ran; });
        QCOMPARE(ran, 1); // nothing waits: at once

        indicator.waiting(QStringLiteral("Data.mdb"), 0, 10000);
        QVERIFY(indicator.isWaiting());
        indicator.afterWait([&ran] { ++ran; });
        indicator.afterWait([&ran] { ran += 10; });
        // Another try of the same statement: still inside it.
        indicator.waiting(QStringLiteral("Data.mdb"), 40, 10000);
        QCOMPARE(ran, 1);
        QCoreApplication::processEvents(); // the statement is over
        QVERIFY(!indicator.isWaiting());
        QCOMPARE(ran, 12);
        QCoreApplication::processEvents();
        QCOMPARE(ran, 12); // each once
    }

    void startUpShowsItWhileTheDatabaseIsLocked()
    {
        InstalledDoubles doubles;
        TempDatabase folder;
        installStartup();
        setBusyTimeoutForTesting(400);
        QSqlDatabase holder = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("holder"));
        holder.setDatabaseName(folder.databasePath());
        QVERIFY(holder.open());
        QVERIFY(QSqlQuery(holder).exec(QStringLiteral("BEGIN EXCLUSIVE")));
        bool cursorWhileWaiting = false;
        // Told after the indicator: by then it shows the busy cursor.
        QTimer probe;
        QObject::connect(&probe, &QTimer::timeout, [&] {
            cursorWhileWaiting = cursorWhileWaiting
                || (QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor);
        });
        probe.start(0);
        try {
            gCurrentDb();
            QFAIL("the locked database was opened");
        } catch (const ProgramEnded& ended) {
            QCOMPARE(ended.exitCode, 1);
        }
        probe.stop();
        QVERIFY(cursorWhileWaiting);
        QCOMPARE(doubles.dialogs.messages.size(), 1);
        QVERIFY2(doubles.dialogs.messages.first().contains(QStringLiteral("锁定")),
                 qPrintable(doubles.dialogs.messages.first()));
        QSqlQuery(holder).exec(QStringLiteral("ROLLBACK"));
        holder.close();
        holder = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("holder"));
        setBusyTimeoutForTesting(0);
        QCoreApplication::processEvents();
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }
};

QTEST_MAIN(tst_LockWait)
#include "tst_lockwait.moc"
