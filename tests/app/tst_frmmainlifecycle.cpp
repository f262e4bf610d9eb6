// frmMain's life: the start (Form_Load) and what it reports, its failures, and closing.
#include "frmmainfixture.h"

#include "app/databaseindicator.h"
#include "app/filemenu.h"
#include "base/banner.h"
#include "base/modini.h"
#include "board/board.h"
#include "board/iconarray.h"
#include "board/mapstore.h"
#include "icon/usritem.h"
#include "records/recordform.h"
#include "store/connection.h"
#include "store/currentdb.h"
#include "store/exchange/backup.h"
#include "store/exchange/desklock.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenuBar>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>
#include <QThreadPool>
#include <QTimer>

// Drives the main window through loading and closing and checks what the user would see and how
// the program ends. A test prepares the database file first, then the window, then calls Form_Load
// itself. The doubles in mDoubles record dialogs, prompts and opened pages instead of showing
// them, and a test queues its answers there beforehand. Ending the program arrives as a
// ProgramEnded exception, so the tests catch it and read its exit code; a code still at -1 means
// that the program goes on.
class tst_frmmainlifecycle : public QObject, protected MainWindowFixture {
    Q_OBJECT

private slots:
    // Qt Test runs this pair around every test function and every data row, so
    // closingAsksFormsWithEditsFirst gets its fixture set up and taken down three times.
    void init() { startFixture(); }
    void cleanup() { endFixture(); }

    void freshStart()
    {
        makeDatabase();
        makeWindow();
        mWindow->Form_Load();
        // Comparing the whole list also proves that the page was opened once and nothing else with
        // it.
        QCOMPARE(mDoubles->shell.opened, QStringList{HomePageAddress()});
        QCOMPARE(mWindow->windowTitle(), QStringLiteral("城市基本信息-") + AppBanner());
        for (const Category& category : Catalogue()) {
            IconArray& array = mWindow->board()->array(category.position);
            QCOMPARE(array.highest(), 1);
            usrItem* toolbox = array.Item(1);
            QVERIFY(toolbox->Visible());
            QCOMPARE(toolbox->Left(), 0.0f);
            QCOMPARE(toolbox->Top(), float(category.toolboxTop));
            QCOMPARE(toolbox->Text(), category.displayName);
        }
        // The database's state, quietly at the menu bar's right end.
        QCOMPARE(mWindow->menuBar()->cornerWidget(Qt::TopRightCorner), mWindow->databaseIndicator());
        // isHidden() tells only whether the widget itself was hidden, so the check holds whether
        // or not the window is on screen; isVisible() would need the window shown too.
        QVERIFY(!mWindow->databaseIndicator()->isHidden());
        QCOMPARE(mWindow->databaseIndicator()->text(), DatabaseIndicator::kFollowingText);
        // Form_Load can leave a report for the event loop, as the skipped rows do below. One pass
        // lets such a message come out before the list is checked for being empty.
        QCoreApplication::processEvents();
        QVERIFY(mDoubles->dialogs.messages.isEmpty());
    }

    void loadFailureIsReportedThenEndsTheProgram()
    {
        makeDatabase();
        // The file still opens as a database, but the load fails on the missing table, whose name
        // the message has to carry.
        runSql(databasePath(), QStringLiteral("drop table tblMap"));
        makeWindow();
        int code = -1;
        try {
            mWindow->Form_Load();
        } catch (const ProgramEnded& ended) {
            code = ended.exitCode;
        }
        QCOMPARE(code, 1);
        QCOMPARE(mDoubles->dialogs.messages.size(), 1);
        QVERIFY2(mDoubles->dialogs.messages.at(0).contains(QStringLiteral("tblMap")),
                 qPrintable(mDoubles->dialogs.messages.at(0)));
        // The home page has been opened by the time the load fails, so one page is expected here
        // too.
        QCOMPARE(mDoubles->shell.opened.size(), 1);
        QVERIFY(!mWindow->isVisible());
    }

    void cancelledPromptEndsAfterTheHomePage()
    {
        makeWindow(); // no database beside the program, none remembered
        mDoubles->dialogs.inputAnswers.clear();
        int code = -1;
        try {
            mWindow->Form_Load();
        } catch (const ProgramEnded& ended) {
            code = ended.exitCode;
        }
        // Any exit code will do; the test only asks that the program ended.
        QVERIFY(code != -1);
        QCOMPARE(mDoubles->dialogs.prompts.size(), 1);
        QCOMPARE(mDoubles->shell.opened, QStringList{HomePageAddress()});
        QVERIFY(mDoubles->dialogs.messages.isEmpty());
        QVERIFY(!mWindow->isVisible());
    }

    void skippedKeysAreListedOnceTheWindowRuns()
    {
        makeDatabase();
        // The key has letters where a good one such as usrBank1 has its number, so no index can be
        // read from it.
        runSql(databasePath(),
                  QStringLiteral("insert into tblMap (CtlName, ItemName, [Top], [Left], [Height], [Width]) "
                                 "values ('usrHotelabc', 'x', 1, 2, 3, 4)"));
        makeWindow();
        mWindow->Form_Load();
        // Nothing is reported inside Form_Load itself. QTRY_COMPARE then runs the event loop until
        // the message appears or its time is up.
        QVERIFY(mDoubles->dialogs.messages.isEmpty());
        QTRY_COMPARE(mDoubles->dialogs.messages.size(), 1);
        const QString message = mDoubles->dialogs.messages.at(0);
        QVERIFY(message.startsWith(QStringLiteral("以下地图记录无法读取，已跳过：")));
        QVERIFY(message.contains(QStringLiteral("usrHotelabc")));
    }

    void rowsNotPlacedAreNamedWithWhy()
    {
        makeDatabase();
        // The first usrBank1 row takes the key and the second finds it taken. The usrPost row is
        // refused for its number, 32767, the last index there is.
        runSql(databasePath(),
               QStringLiteral("insert into tblMap (CtlName, ItemName, [Top], [Left], [Height], [Width]) "
                              "values ('usrBank1', '第一家', 1, 2, 3, 4), ('usrBank1', '第二家', 5, 6, 7, 8), "
                              "('usrPost32767', '最后一个', 1, 2, 3, 4)"));
        makeWindow();
        mWindow->Form_Load();
        QTRY_COMPARE(mDoubles->dialogs.messages.size(), 1);
        const QString message = mDoubles->dialogs.messages.at(0);
        QVERIFY(message.startsWith(QStringLiteral("以下地图记录没有放在地图上，已跳过：")));
        // The second row of usrBank1 is named by its key and its own caption.
        QVERIFY(message.contains(QStringLiteral("usrBank1（与前面一条记录同键，名称“第二家”，未放置）")));
        // The row that came first must not be listed, which tells a skipped duplicate from a
        // skipped key.
        QVERIFY(!message.contains(QStringLiteral("第一家")));
        QVERIFY(message.contains(QStringLiteral("usrPost32767（序号 32767 是最后一个序号")));
    }

    void aReleaseThatCannotBeStoredIsSaidOnce()
    {
        makeDatabase();
        // The trigger fails inserts only. Reading tblMap still works, so Form_Load stays quiet and
        // the first failure comes from the release below.
        runSql(databasePath(),
                  QStringLiteral("create trigger refuse before insert on tblMap "
                                 "begin select raise(abort, '磁盘已满'); end"));
        makeWindow();
        mWindow->Form_Load();
        QVERIFY(mDoubles->dialogs.messages.isEmpty());
        // The signals are emitted directly, in place of a real press and release on the first
        // category's toolbox icon. The report must be there as soon as the second emit returns,
        // since no event loop runs in between.
        emit mWindow->board()->array(0).Item(1)->MouseDown();
        emit mWindow->board()->array(0).Item(1)->MouseUp();
        QCOMPARE(mDoubles->dialogs.messages.size(), 1);
        QVERIFY(mDoubles->dialogs.messages.at(0).contains(QStringLiteral("磁盘已满")));
    }

    // The 文件 menu's boxes carry the banner as the program's other boxes do: here a restore
    // refused while another desk works on the file.
    void restoreRefusalIsTitledLikeTheOtherBoxes()
    {
        makeDatabase();
        makeWindow();
        mWindow->Form_Load();
        // Waiting here keeps the backup still running in the pool from overlapping the one made
        // next.
        QThreadPool::globalInstance()->waitForDone(); // the day's first backup
        const BackupOutcome backup = BackupDatabase(databasePath(), QStringLiteral("测试"));
        QVERIFY(backup.ok);
        // The lock lives until the end of the test, so it is still held when the restore is tried.
        DeskLock otherDesk(databasePath());
        QVERIFY(otherDesk.held());
        QVERIFY(!mWindow->fileMenu()->restoreFrom(backup.path));
        QCOMPARE(mDoubles->dialogs.shown.size(), size_t(1));
        QVERIFY2(mDoubles->dialogs.shown.back().text.contains(QStringLiteral("不能恢复")),
                 qPrintable(mDoubles->dialogs.shown.back().text));
        QCOMPARE(mDoubles->dialogs.shown.back().title, AppBanner());
    }

    void closingEndsTheProgram_data()
    {
        QTest::addColumn<bool>("fromMenu");
        QTest::newRow("退出") << true;
        QTest::newRow("frame") << false;
    }
    void closingEndsTheProgram()
    {
        QFETCH(bool, fromMenu);
        makeDatabase();
        makeWindow();
        mWindow->Form_Load();
        mWindow->show();
        // The about box and a category form are open as well, so closing must end the program with
        // other windows still up.
        ShowAbout();
        mWindow->mnuCategory_Click(Catalogue().at(0));
        int code = -1;
        try {
            if (fromMenu)
                mWindow->findChild<QAction*>(QStringLiteral("mnuEnd"))->trigger();
            else
                mWindow->close();
        } catch (const ProgramEnded& ended) {
            code = ended.exitCode;
        }
        QCOMPARE(code, 0);
    }

    void closingWhileALockIsWaitedForWaitsForTheWrite()
    {
        makeDatabase();
        makeWindow();
        mWindow->Form_Load();
        mWindow->show();
        // The wait must outlast the rollback at 400 ms, or the placement would give up before the
        // file is free.
        setBusyTimeoutForTesting(5000);
        // Another program holds the file; the close comes while the placement waits for it.
        QSqlDatabase holder = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("holder"));
        holder.setDatabaseName(mFolder->databasePath());
        QVERIFY(holder.open());
        // To SQLite a second connection is as foreign as another program, so this transaction
        // keeps the window's connection from writing.
        QVERIFY(QSqlQuery(holder).exec(QStringLiteral("BEGIN EXCLUSIVE")));
        bool endedInside = false;
        bool closeTried = false;
        // Both timers can fire only if events are handled during the wait: the close at 150 ms
        // falls inside it, the rollback at 400 ms ends it. closeTried proves that the close really
        // came in that time.
        QTimer::singleShot(150, mWindow.get(), [&] {
            closeTried = true;
            try {
                mWindow->close();
            } catch (const ProgramEnded&) {
                endedInside = true;
            }
        });
        QTimer::singleShot(400, mWindow.get(), [&] { QSqlQuery(holder).exec(QStringLiteral("ROLLBACK")); });
        MapRow row;
        row.ctlName = QStringLiteral("Image1(7)");
        row.itemName = QStringLiteral("等待中");
        row.left = 1500;
        row.top = 900;
        row.width = 540;
        row.height = 1095;
        // Returns only after the rollback has freed the file, so the checks below see the state
        // just after the write.
        mWindow->board()->mapStore().upsertMapRow(row);
        QVERIFY(closeTried);
        QVERIFY2(!endedInside, "the program ended in the middle of the placement");
        QVERIFY(mWindow->isVisible());
        // Reading through the other connection shows that the row was committed, not merely
        // pending in the window's own.
        QSqlQuery stored(holder);
        QVERIFY(stored.exec(QStringLiteral("SELECT count(*) FROM tblMap WHERE ItemName = '等待中'")) && stored.next());
        QCOMPARE(stored.value(0).toInt(), 1);
        // The query and then the handle are let go before removeDatabase, because Qt warns about a
        // connection that is still in use and leaves its queries invalid.
        stored = QSqlQuery();
        holder.close();
        holder = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("holder"));
        setBusyTimeoutForTesting(0);
        // The close follows once the loop runs again; the window goes first so that it ends
        // nothing here.
        mWindow.reset();
        QCoreApplication::processEvents();
    }

    void closingAsksFormsWithEditsFirst_data()
    {
        QTest::addColumn<MsgAnswer>("answer");
        QTest::newRow("是") << MsgAnswer::Yes;
        QTest::newRow("否") << MsgAnswer::No;
        QTest::newRow("取消") << MsgAnswer::Cancel;
    }
    void closingAsksFormsWithEditsFirst()
    {
        QFETCH(MsgAnswer, answer);
        makeDatabase();
        makeWindow();
        mWindow->Form_Load();
        mWindow->show();
        const Category& school = Catalogue().at(3);
        gCurrentDb().ExeSql(QStringLiteral("insert into [学校] (名称) values (?)"), {QStringLiteral("一中")});
        mWindow->mnuCategory_Click(Catalogue().at(0)); // a form without an edit asks nothing
        mWindow->mnuCategory_Click(school);
        auto* form = qobject_cast<RecordForm*>(LoadedCategoryForm(school));
        QVERIFY(form);
        QLineEdit* box = form->txtFields(1);
        // Makes sure that index 1 is the phone box, since the stored value is looked up in that
        // column later.
        QCOMPARE(box->property("dataField").toString(), QStringLiteral("电话"));
        box->setText(QStringLiteral("0571-1"));
        // QLineEdit::setText clears the modified flag, so it is set afterwards to make the text
        // count as typed by the user.
        box->setModified(true);
        mDoubles->dialogs.msgAnswers = {answer};
        int code = -1;
        try {
            mWindow->findChild<QAction*>(QStringLiteral("mnuEnd"))->trigger();
        } catch (const ProgramEnded& ended) {
            code = ended.exitCode;
        }
        // Two category forms are open but only one has an edit, hence a single question.
        QCOMPARE(mDoubles->dialogs.shown.size(), size_t(1));
        QCOMPARE(mDoubles->dialogs.shown.front().buttons, MsgButtons::YesNoCancelQuestion);
        QVERIFY(mDoubles->dialogs.shown.front().text.contains(QStringLiteral("学校")));
        // The row was inserted with a name only, so its phone is null until the form saves. After
        // No or Cancel the condition matches no row, and the result must equal an empty string;
        // after Yes it is 0571-1.
        const QString stored = LookupValue(QStringLiteral("电话"), QStringLiteral("学校"),
                                           QStringLiteral("名称=? and 电话 is not null"), {QStringLiteral("一中")});
        if (answer == MsgAnswer::Cancel) {
            QCOMPARE(code, -1); // the program goes on, the form with its edit
            QVERIFY(mWindow->isVisible());
            QCOMPARE(LoadedCategoryForm(school), form);
            QCOMPARE(box->text(), QStringLiteral("0571-1"));
        } else {
            QCOMPARE(code, 0);
        }
        QCOMPARE(stored, answer == MsgAnswer::Yes ? QStringLiteral("0571-1") : QString());
    }

};

QTEST_MAIN(tst_frmmainlifecycle)
#include "tst_frmmainlifecycle.moc"
