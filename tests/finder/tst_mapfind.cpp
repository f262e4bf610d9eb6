// The building finder: listing tblMap, searching as the user types, and flashing the chosen icon.
#include "finder/frmmapfind.h"
#include "finder/mapfind.h"
#include "finder/mapfindlistmodel.h"

#include "seamdoubles.h"
#include "tempdatabase.h"

#include "base/mainwindow.h"
#include "base/twips.h"
#include "base/banner.h"
#include "base/seams.h"
#include "board/board.h"
#include "board/currentdbmapstore.h"
#include "board/mapfollower.h"
#include "icon/usritem.h"
#include "store/changefeed.h"
#include "store/currentdb.h"
#include "store/recordset.h"
#include "store/storeerror.h"
#include "store/transaction.h"

#include <QGraphicsScene>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>

#include <memory>

namespace {

// One table row for a test to insert. It carries no position, because insertRows derives that from
// the row's place in the list.
struct Row {
    QString ctlName;
    QString itemName;
};

} // namespace

// Each test runs between init and cleanup, so it gets its own dialog doubles, database, main
// window and board, and nothing it stores or loads reaches the next one. The finder is opened by
// the test itself, since many tests must fill the table or load the map first.
class tst_MapFind : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void windowLayout();
    void opensListingEveryRow();
    void showAgainOnlyBringsForward();
    void search_data();
    void search();
    void typedKeystrokesNarrow();
    void typingReplacesTextOnEveryShow();
    void tenThousandRows();
    void emptyTextReloadsAndRecentres();
    void returnListsAllAndKeepsText();
    void findButtonDoesNothing();
    void duplicateKeysListedOnce();
    void doubleClickFlashesOnlyExactIndex();
    void alreadyFlashingStaysFlashing();
    void keyOfNoCategoryFlashesNothing();
    void doubleClickWithoutSelectionDoesNothing();
    void placedWhileOpenNeedsReload_data();
    void placedWhileOpenNeedsReload();
    void listFollowsOtherCopies();
    void followingReadsOnlyTheToldRows();
    void userCloseReleasesRecordset();
    void unreadableTableIsReported();
    void parseItemKey_data();
    void parseItemKey();

private:
    // Adds to whatever the table already holds, so a test can call it again while the finder is
    // open to put in a row the finder has not read.
    void insertRows(const QList<Row>& rows);
    frmMapFind* openFinder();
    QLineEdit* txtFind(frmMapFind* f) const { return f->findChild<QLineEdit*>("txtFind"); }
    QTreeView* lvW(frmMapFind* f) const { return f->findChild<QTreeView*>("lvW"); }
    QStringList listedTexts(frmMapFind* f) const;
    QStringList listedKeys(frmMapFind* f) const;
    void doubleClickEntry(frmMapFind* f, int row);
    QPoint expectedCentre(frmMapFind* f) const;
    QList<usrItem*> flashingIcons() const;

    // The doubles are made first and released last, because windows and the board may still report
    // through them while being torn down.
    std::unique_ptr<InstalledDoubles> mDoubles;
    std::unique_ptr<TempDatabase> mFolder;
    std::unique_ptr<QWidget> mMain;
    std::unique_ptr<QGraphicsScene> mScene;
    std::unique_ptr<Board> mBoard;
};

// The order matters: the board's store reads the current database, so the temporary database has
// to exist before the board is built.
void tst_MapFind::init()
{
    mDoubles = std::make_unique<InstalledDoubles>();
    mFolder = std::make_unique<TempDatabase>();

    mMain = std::make_unique<QWidget>();
    // A fixed size and place gives expectedCentre a known window to work from.
    mMain->setGeometry(120, 90, 900, 640);
    mMain->show();
    setMainWindow(mMain.get());

    mScene = std::make_unique<QGraphicsScene>();
    // The store is handed gCurrentDb itself rather than the result of calling it. The lambda
    // connected below turns board reports into MsgBox calls, which the doubles record in
    // dialogs.messages, where tests look for them.
    mBoard = std::make_unique<Board>(mScene.get(), std::make_unique<CurrentDbMapStore>(gCurrentDb));
    // As the main window shows what the board reports.
    QObject::connect(mBoard.get(), &Board::message,
                     [](const QString& text) { MsgBox(text, MsgButtons::Ok, AppBanner()); });
}

void tst_MapFind::cleanup()
{
    // The finder is a child window of the main window and goes with it.
    setMainWindow(nullptr);
    mMain.reset();
    // A closed finder is deleted through a deferred delete, which Qt holds back until control
    // returns to an event loop. Inside a test function that does not happen, so the events are
    // sent by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Proves that destroying the main window also cleared the loaded-finder pointer. A stale
    // pointer would make the next test's first show take the path for a finder that is already
    // open.
    QCOMPARE(LoadedMapFind(), nullptr);
    mBoard.reset();
    mScene.reset();
    mFolder.reset();
    mDoubles.reset();
}

void tst_MapFind::insertRows(const QList<Row>& rows)
{
    int n = 0;
    for (const Row& row : rows) {
        // Each row is placed 600 further down and 300 further right than the one before: row 0 at
        // Top 1500, Left 2000, row 1 at Top 2100, Left 2300. The brackets quote the column names,
        // as Left is also an SQL keyword. Repeated CtlName values are accepted, which
        // duplicateKeysListedOnce relies on.
        gCurrentDb().ExeSql(
            "INSERT INTO tblMap (CtlName, ItemName, [Top], [Left], [Height], [Width]) "
            "VALUES (?, ?, ?, ?, ?, ?)",
            {row.ctlName, row.itemName, 1500.0f + 600 * n, 2000.0f + 300 * n, 540.0f, 1095.0f});
        ++n;
    }
}

// Goes through ShowMapFind as the program does, then fetches the window from LoadedMapFind. The
// result is null if no finder was loaded, so callers check it before use. Pending events are
// processed so that the show and placement have taken effect before a test reads geometry.
frmMapFind* tst_MapFind::openFinder()
{
    ShowMapFind(mBoard->mapStore(), mBoard.get(), mMain.get());
    auto* f = qobject_cast<frmMapFind*>(LoadedMapFind());
    if (f)
        QCoreApplication::processEvents();
    return f;
}

// Reads the model rather than the view, so the result covers rows that are scrolled out of sight
// and keeps the listed order.
QStringList tst_MapFind::listedTexts(frmMapFind* f) const
{
    QStringList out;
    const MapFindListModel* m = f->listModel();
    for (int i = 0; i < m->rowCount(); ++i)
        out << m->text(i);
    return out;
}

QStringList tst_MapFind::listedKeys(frmMapFind* f) const
{
    QStringList out;
    const MapFindListModel* m = f->listModel();
    for (int i = 0; i < m->rowCount(); ++i)
        out << m->data(m->index(i), MapFindListModel::KeyRole).toString();
    return out;
}

// A failed check in here only leaves this helper, not the calling test, which then carries on to
// its own checks.
void tst_MapFind::doubleClickEntry(frmMapFind* f, int row)
{
    QTreeView* view = lvW(f);
    const QModelIndex index = view->model()->index(row, 0);
    // visualRect is relative to the viewport, so an entry further down has to be scrolled into
    // view before its centre can be clicked.
    view->scrollTo(index);
    const QRect rect = view->visualRect(index);
    QVERIFY(rect.isValid());
    // The single click selects the entry first, because the double-click handler does nothing when
    // no entry is selected.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, rect.center());
}

// Computes the centred position from outer frames, halving each size separately in whole pixels as
// the comparison is exact. With no window borders and a 436 by 306 finder, the main window at
// (120, 90) sized 900 by 640 gives x = 450 + 120 - 218 = 352 and y = 320 + 90 - 153 = 257.
QPoint tst_MapFind::expectedCentre(frmMapFind* f) const
{
    const QRect main = mMain->frameGeometry();
    const QRect own = f->frameGeometry();
    return {main.width() / 2 + main.left() - own.width() / 2,
            main.height() / 2 + main.top() - own.height() / 2};
}

// Collects every flashing icon on the board, so comparing the result with a one-item list also
// proves that no other icon flashes.
QList<usrItem*> tst_MapFind::flashingIcons() const
{
    QList<usrItem*> out;
    for (usrItem* icon : mBoard->iconControls())
        if (icon->isFlashing())
            out << icon;
    return out;
}

void tst_MapFind::windowLayout()
{
    frmMapFind* f = openFinder();
    QVERIFY(f);
    QCOMPARE(f->objectName(), QStringLiteral("frmMapFind"));
    QCOMPARE(f->windowTitle(), QStringLiteral("地图查找"));
    QVERIFY(f->isWindow());
    const Qt::WindowType type = f->windowType();
    QVERIFY(type == Qt::Tool || type == Qt::Dialog);
    QVERIFY(!(f->windowFlags() & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(f->windowFlags() & Qt::WindowMaximizeButtonHint));
    // Sizes are given in twips, 1440 to the inch, so at 96 dots per inch 6540 by 4590 becomes 436
    // by 306 pixels. Equal minimum and maximum sizes are what keep the user from resizing the
    // window.
    const QSize size(twipsToPixels(6540, f), twipsToPixels(4590, f));
    QCOMPARE(f->minimumSize(), size);
    QCOMPARE(f->maximumSize(), size);

    auto* label = f->findChild<QLabel*>("Label1");
    QVERIFY(label);
    QCOMPARE(label->text(), QStringLiteral("双击数据表信息,地图定位对应信息"));
    QCOMPARE(label->pos(), QPoint(twipsToPixels(240, f), twipsToPixels(120, f)));

    QCOMPARE(txtFind(f)->geometry(), twipsRect(240, 360, 2295, 270, f));
    auto* cmdFind = f->findChild<QPushButton*>("cmdFind");
    auto* cmdAll = f->findChild<QPushButton*>("cmdAll");
    QVERIFY(cmdFind && cmdAll);
    QCOMPARE(cmdFind->text(), QStringLiteral("查找"));
    QCOMPARE(cmdAll->text(), QStringLiteral("返回"));
    QCOMPARE(cmdFind->geometry(), twipsRect(2640, 360, 1000, 300, f));
    QCOMPARE(cmdAll->geometry(), twipsRect(3720, 360, 1000, 300, f));

    QTreeView* view = lvW(f);
    QCOMPARE(view->geometry(), twipsRect(240, 960, 6135, 3495, f));
    QVERIFY(!view->isHeaderHidden());
    QVERIFY(!view->rootIsDecorated());
    QCOMPARE(view->model()->columnCount(), 1);
    QCOMPARE(view->model()->headerData(0, Qt::Horizontal).toString(),
             QStringLiteral("建筑物名称"));
    // The position is checked last, against the frame the window really received.
    QCOMPARE(f->pos(), expectedCentre(f));
}

void tst_MapFind::opensListingEveryRow()
{
    // The third row has a name that belongs to no icon category. It must still be listed, in table
    // order with the rest, under a key made of "key" and its CtlName.
    insertRows({{"usrHotel1", "酒店宾馆2"}, {"usrShool3", "学校4"}, {"noCategory9", "无类别"},
                {"usrBank2", "银行网点3"}});
    frmMapFind* f = openFinder();
    QVERIFY(f);
    QCOMPARE(txtFind(f)->text(), QStringLiteral("Find"));
    QCOMPARE(listedTexts(f), QStringList({"酒店宾馆2", "学校4", "无类别", "银行网点3"}));
    QCOMPARE(listedKeys(f), QStringList({"keyusrHotel1", "keyusrShool3", "keynoCategory9",
                                         "keyusrBank2"}));
    const MapFindListModel* m = f->listModel();
    // Every entry needs a picture, including the one without a category.
    for (int i = 0; i < m->rowCount(); ++i)
        QVERIFY(!m->data(m->index(i), Qt::DecorationRole).value<QPixmap>().isNull());
    QVERIFY(f->MapRecordset());
    QCOMPARE(f->MapRecordset()->State(), 1);
    QVERIFY(mDoubles->dialogs.messages.isEmpty());
}

void tst_MapFind::showAgainOnlyBringsForward()
{
    insertRows({{"usrHotel1", "酒店宾馆2"}, {"usrShool3", "学校4"}});
    frmMapFind* f = openFinder();
    QVERIFY(f);
    txtFind(f)->setText("学校");
    QCOMPARE(listedTexts(f), QStringList({"学校4"}));
    f->move(5, 5);
    // The new name contains the text being searched for, so it would appear at once if showing the
    // finder again re-read the table. Its absence below proves that the list was left alone.
    insertRows({{"usrHotel7", "学校新"}});

    ShowMapFind(mBoard->mapStore(), mBoard.get(), mMain.get());
    QCOMPARE(LoadedMapFind(), f);
    QCOMPARE(txtFind(f)->text(), QStringLiteral("学校"));
    QCOMPARE(listedTexts(f), QStringList({"学校4"}));
    QCOMPARE(f->pos(), QPoint(5, 5));

    // Brought forward from a minimised state as well, still without reloading.
    f->showMinimized();
    // The window system may apply a minimise or restore later, so these checks wait for the state
    // instead of testing it once.
    QTRY_VERIFY(f->isMinimized());
    ShowMapFind(mBoard->mapStore(), mBoard.get(), mMain.get());
    QTRY_VERIFY(!f->isMinimized());
    QCOMPARE(LoadedMapFind(), f);
    QCOMPARE(listedTexts(f), QStringList({"学校4"}));
}

void tst_MapFind::search_data()
{
    // The texts in "typed" are entered one after another into the same finder, and "expected" is
    // the list after the last of them.
    QTest::addColumn<QStringList>("typed");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("part of a name") << QStringList{"酒店"}
                                    << QStringList{"酒店宾馆2", "北京大酒店"};
    QTest::newRow("letter case ignored") << QStringList{"hilton"}
                                         << QStringList{"Hilton Hotel"};
    // A quote has to be taken as part of the name. If it upset the filter, the list would be wrong
    // or a message would be recorded, and search checks both.
    QTest::newRow("single quote alone") << QStringList{"'"} << QStringList{"O'Brien's Bank"};
    QTest::newRow("quote inside") << QStringList{"n's b"} << QStringList{"O'Brien's Bank"};
    QTest::newRow("matches nothing") << QStringList{"无此名"} << QStringList{};
    // If the second search ran over the result of the first, "学校" would find nothing among the
    // hotels. The expected row shows that each search starts from all rows.
    QTest::newRow("each text filters the full table")
        << QStringList{"酒店", "学校"} << QStringList{"学校3"};
    // The first text leaves one row and the shorter second one must bring back a row that was
    // hidden.
    QTest::newRow("widening again") << QStringList{"北京大酒店", "酒"}
                                    << QStringList{"酒店宾馆2", "北京大酒店"};
}

void tst_MapFind::search()
{
    QFETCH(QStringList, typed);
    QFETCH(QStringList, expected);
    insertRows({{"usrHotel1", "酒店宾馆2"}, {"usrShool2", "学校3"}, {"usrHotel3", "北京大酒店"},
                {"usrHotel4", "Hilton Hotel"}, {"usrBank1", "O'Brien's Bank"}});
    frmMapFind* f = openFinder();
    QVERIFY(f);
    // Setting the text is enough to search; no button or Enter key is involved.
    for (const QString& text : typed)
        txtFind(f)->setText(text);
    QCOMPARE(listedTexts(f), expected);
    QVERIFY(mDoubles->dialogs.messages.isEmpty());
    QCOMPARE(LoadedMapFind(), f);
}

void tst_MapFind::typedKeystrokesNarrow()
{
    insertRows({{"usrHotel1", "Grand Hotel"}, {"usrHotel2", "Garden Inn"},
                {"usrShool1", "Green School"}});
    frmMapFind* f = openFinder();
    QVERIFY(f);
    QLineEdit* box = txtFind(f);
    // Selects the prefilled text so that the first key replaces it instead of being added to it.
    box->selectAll();
    QTest::keyClicks(box, "Gr");
    QCOMPARE(box->text(), QStringLiteral("Gr"));
    QCOMPARE(listedTexts(f), QStringList({"Grand Hotel", "Green School"}));
    // The box now holds "Gra", which drops "Green School". Taking the letter away again must bring
    // it back, so narrowing may not discard rows for good.
    QTest::keyClicks(box, "a");
    QCOMPARE(listedTexts(f), QStringList({"Grand Hotel"}));
    QTest::keyClick(box, Qt::Key_Backspace);
    QCOMPARE(listedTexts(f), QStringList({"Grand Hotel", "Green School"}));
}

namespace {

// Keystrokes that each give one character, as an input method's do.
void typeText(QWidget* box, const QString& text)
{
    // QTest::keyClicks reduces each character to Latin-1, which would lose Chinese text, so the
    // character travels as the event's text with no key code. It goes one QChar at a time, so
    // characters that need a surrogate pair would be split.
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

} // namespace

void tst_MapFind::typingReplacesTextOnEveryShow()
{
    insertRows({{"usrHotel1", "江滨大酒店"}, {"usrShool1", "实验学校"}});
    frmMapFind* f = openFinder();
    QVERIFY(f);
    QLineEdit* box = txtFind(f);
    // The prefill stays, selected: the first keystrokes replace it.
    QCOMPARE(box->text(), QStringLiteral("Find"));
    QCOMPARE(box->selectedText(), QStringLiteral("Find"));
    typeText(box, QStringLiteral("江滨"));
    QCOMPARE(box->text(), QStringLiteral("江滨"));
    QCOMPARE(listedTexts(f), QStringList({"江滨大酒店"}));

    // Shown again (Ctrl+F while open): what the box holds is selected once more.
    box->deselect();
    // With the cursor at the end and nothing selected, typing would append and give "江滨学校".
    // Getting just "学校" below therefore depends on the show selecting the text again.
    box->setCursorPosition(box->text().size());
    ShowMapFind(mBoard->mapStore(), mBoard.get(), mMain.get());
    QCOMPARE(LoadedMapFind(), f);
    QCOMPARE(box->selectedText(), QStringLiteral("江滨"));
    typeText(box, QStringLiteral("学校"));
    QCOMPARE(box->text(), QStringLiteral("学校"));
    QCOMPARE(listedTexts(f), QStringList({"实验学校"}));
}

void tst_MapFind::tenThousandRows()
{
    {
        // One transaction spares a separate commit for each of the 10000 inserts. The block ends
        // it before the finder opens and reads the table.
        Transaction tx(gCurrentDb().connectionName());
        for (int i = 0; i < 10000; ++i) {
            // Odd numbers become hotels and even ones banks, 5000 of each. The name ends in i but
            // the key in i + 1, so i = 999 gives "酒店999" under usrHotel1000, and a mix-up between
            // name and key would show.
            const QString array = i % 2 ? QStringLiteral("usrHotel") : QStringLiteral("usrBank");
            const QString name = (i % 2 ? QStringLiteral("酒店") : QStringLiteral("银行"))
                                 + QString::number(i);
            gCurrentDb().ExeSql("INSERT INTO tblMap (CtlName, ItemName) VALUES (?, ?)",
                                {array + QString::number(i + 1), name});
        }
        tx.commit();
    }
    frmMapFind* f = openFinder();
    QVERIFY(f);
    QCOMPARE(f->listModel()->rowCount(), 10000);
    txtFind(f)->setText("酒店");
    QCOMPARE(f->listModel()->rowCount(), 5000);
    txtFind(f)->setText("酒店999");
    // Besides 999 itself, only 9990 to 9999 put "999" directly after "酒店", and of those only the
    // odd ones are hotels. "酒店1999" does not match, since the text must be unbroken.
    QCOMPARE(listedTexts(f), QStringList({"酒店999", "酒店9991", "酒店9993", "酒店9995",
                                          "酒店9997", "酒店9999"}));
    QCOMPARE(f->listModel()->key(0), QStringLiteral("keyusrHotel1000"));
    txtFind(f)->clear();
    QCOMPARE(f->listModel()->rowCount(), 10000);
}

void tst_MapFind::emptyTextReloadsAndRecentres()
{
    insertRows({{"usrHotel1", "酒店宾馆2"}, {"usrShool2", "学校3"}, {"usrHotel3", "北京大酒店"}});
    frmMapFind* f = openFinder();
    QVERIFY(f);
    txtFind(f)->setText("酒店");
    QCOMPARE(listedTexts(f), QStringList({"酒店宾馆2", "北京大酒店"}));

    f->move(3, 4);
    // Waits until the window has really left the centre, so that finding it there later shows it
    // was moved back.
    QTRY_COMPARE(f->pos(), QPoint(3, 4));
    // Emptying the box is more than a search for nothing: it reads the table again and puts the
    // window back in the centre.
    txtFind(f)->clear();
    QCOMPARE(listedTexts(f), QStringList({"酒店宾馆2", "学校3", "北京大酒店"}));
    QTRY_COMPARE(f->pos(), expectedCentre(f));
    QVERIFY(f->MapRecordset());
    QCOMPARE(f->MapRecordset()->Filter(), QString());
}

void tst_MapFind::returnListsAllAndKeepsText()
{
    insertRows({{"usrHotel1", "酒店宾馆2"}, {"usrShool2", "学校3"}});
    frmMapFind* f = openFinder();
    QVERIFY(f);
    txtFind(f)->setText("酒店");
    QCOMPARE(listedTexts(f), QStringList({"酒店宾馆2"}));
    f->move(7, 8);
    // Unlike emptying the box, this button lists everything while the old search text stays, so
    // box and list no longer agree until the next edit.
    QTest::mouseClick(f->findChild<QPushButton*>("cmdAll"), Qt::LeftButton);
    QCOMPARE(txtFind(f)->text(), QStringLiteral("酒店"));
    QCOMPARE(listedTexts(f), QStringList({"酒店宾馆2", "学校3"}));
    QTRY_COMPARE(f->pos(), expectedCentre(f));
}

void tst_MapFind::findButtonDoesNothing()
{
    insertRows({{"usrHotel1", "酒店宾馆2"}, {"usrShool2", "学校3"}});
    frmMapFind* f = openFinder();
    QVERIFY(f);
    txtFind(f)->setText("学校");
    f->move(9, 9);
    QTRY_COMPARE(f->pos(), QPoint(9, 9));
    // This row matches the text in the box, and the window has been moved off centre. A search, a
    // reload or a recentring by the button would each change something checked below.
    insertRows({{"usrHotel2", "学校新"}});
    QTest::mouseClick(f->findChild<QPushButton*>("cmdFind"), Qt::LeftButton);
    QCOMPARE(listedTexts(f), QStringList({"学校3"}));
    QCOMPARE(txtFind(f)->text(), QStringLiteral("学校"));
    QCOMPARE(f->pos(), QPoint(9, 9));
    QCOMPARE(LoadedMapFind(), f);
}

void tst_MapFind::duplicateKeysListedOnce()
{
    // "甲" and "乙" share a key, with another row between them. The first in table order is listed
    // and the later one is skipped without a message.
    insertRows({{"usrHotel1", "甲"}, {"usrHotel2", "丙"}, {"usrHotel1", "乙"}});
    frmMapFind* f = openFinder();
    QVERIFY(f);
    QCOMPARE(listedTexts(f), QStringList({"甲", "丙"}));
    QCOMPARE(listedKeys(f), QStringList({"keyusrHotel1", "keyusrHotel2"}));
    // Once the filter hides the first, the second of that key is the first to be listed.
    txtFind(f)->setText("乙");
    QCOMPARE(listedTexts(f), QStringList({"乙"}));
    // And a refill after a refill starts from an empty set of keys.
    txtFind(f)->clear();
    QCOMPARE(listedTexts(f), QStringList({"甲", "丙"}));
}

void tst_MapFind::doubleClickFlashesOnlyExactIndex()
{
    // Indexes 12 and 20 both contain the digit 2, and usrHotel2 has the same index in another
    // array. Only a match on the exact array name and the whole index picks out usrBank2 alone.
    insertRows({{"usrBank12", "银行十二"}, {"usrBank2", "银行二"}, {"usrBank20", "银行二十"},
                {"usrHotel2", "酒店二"}});
    mBoard->LoadMap();
    usrItem* target = mBoard->findIcon("usrBank", 2);
    QVERIFY(target);
    QVERIFY(flashingIcons().isEmpty());

    // A QPointer, because the finder deletes itself after the double-click and the test has to see
    // both the closed window and its deletion.
    QPointer<frmMapFind> f = openFinder();
    QVERIFY(f);
    QCOMPARE(listedTexts(f), QStringList({"银行十二", "银行二", "银行二十", "酒店二"}));
    doubleClickEntry(f, 1);

    QCOMPARE(flashingIcons(), QList<usrItem*>({target}));
    // Closing has two stages. The finder stops counting as loaded and gives up its recordset at
    // once, while the object lives on until the deferred delete is sent, so it can still be
    // queried here.
    QCOMPARE(LoadedMapFind(), nullptr);
    QVERIFY(f);
    QVERIFY(f->isUnloaded());
    QCOMPARE(f->MapRecordset(), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(f.isNull());
    // Flashing goes on after the finder has gone.
    QVERIFY(target->isFlashing());

    // The next Show loads a new finder.
    frmMapFind* again = openFinder();
    QVERIFY(again);
    QCOMPARE(listedTexts(again).size(), 4);
}

void tst_MapFind::alreadyFlashingStaysFlashing()
{
    insertRows({{"usrHotel1", "酒店一"}, {"usrHotel2", "酒店二"}});
    mBoard->LoadMap();
    usrItem* one = mBoard->findIcon("usrHotel", 1);
    usrItem* two = mBoard->findIcon("usrHotel", 2);
    QVERIFY(one && two);
    // The icon is flashing before the finder opens, so a double-click that toggled the state would
    // switch it off.
    two->View(true);

    frmMapFind* f = openFinder();
    QVERIFY(f);
    doubleClickEntry(f, 1);
    QVERIFY(two->isFlashing());
    QVERIFY(!one->isFlashing());
    QCOMPARE(LoadedMapFind(), nullptr);
}

void tst_MapFind::keyOfNoCategoryFlashesNothing()
{
    // Neither "stray1" nor the lower-case "usrhotel1" names a known array. Both are listed, and
    // double-clicking them closes the finder without flashing anything. The real usrHotel1 is
    // there to catch a match that ignores letter case.
    insertRows({{"usrHotel1", "酒店一"}, {"stray1", "无类别"}, {"usrhotel1", "小写"}});
    mBoard->LoadMap();
    QVERIFY(mBoard->findIcon("usrHotel", 1));
    frmMapFind* f = openFinder();
    QVERIFY(f);
    QCOMPARE(listedTexts(f), QStringList({"酒店一", "无类别", "小写"}));
    doubleClickEntry(f, 1);
    QVERIFY(flashingIcons().isEmpty());
    QCOMPARE(LoadedMapFind(), nullptr);

    // Array names are matched with their letter case.
    f = openFinder();
    QVERIFY(f);
    doubleClickEntry(f, 2);
    QVERIFY(flashingIcons().isEmpty());
    QCOMPARE(LoadedMapFind(), nullptr);
}

void tst_MapFind::doubleClickWithoutSelectionDoesNothing()
{
    insertRows({{"usrHotel1", "酒店一"}, {"usrHotel2", "酒店二"}});
    mBoard->LoadMap();
    frmMapFind* f = openFinder();
    QVERIFY(f);
    QTreeView* view = lvW(f);
    // Clears the selection so that the outcome does not depend on what opening the finder selects.
    view->clearSelection();
    // Called directly, since a real double-click on an entry would select it first.
    f->lvW_DblClick();
    QCOMPARE(LoadedMapFind(), f);

    // A double-click on the blank part of the list, below the entries.
    const QPoint blank(view->viewport()->width() / 2, view->viewport()->height() - 3);
    QVERIFY(!view->indexAt(blank).isValid());
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, blank);
    QCOMPARE(LoadedMapFind(), f);
    QVERIFY(flashingIcons().isEmpty());

    // An empty list.
    txtFind(f)->setText("无此名");
    QCOMPARE(f->listModel()->rowCount(), 0);
    f->lvW_DblClick();
    QCOMPARE(LoadedMapFind(), f);
    QVERIFY(flashingIcons().isEmpty());
}

void tst_MapFind::placedWhileOpenNeedsReload_data()
{
    QTest::addColumn<bool>("viaReturn");
    QTest::newRow("返回") << true;
    QTest::newRow("empty text") << false;
}

// The finder searches the rows it read when it opened, so an icon stored later stays unfindable
// until a reload. Both ways of reloading are run with the same checks.
void tst_MapFind::placedWhileOpenNeedsReload()
{
    QFETCH(bool, viaReturn);
    insertRows({{"usrHotel1", "酒店一"}});
    mBoard->LoadMap();
    frmMapFind* f = openFinder();
    QVERIFY(f);

    // Element 2 is the toolbox icon after the load; storing it as a map icon is what a release does.
    usrItem* placed = mBoard->findIcon("usrHotel", 2);
    QVERIFY(placed);
    placed->setText("新酒店");
    mBoard->SaveIconPosition("usrHotel2", "新酒店", 3000, 3000, 540, 1095);

    txtFind(f)->setText("新");
    QCOMPARE(listedTexts(f), QStringList());
    // Leaves text in the box, which the clearing below needs: a box that is already empty reports
    // no change and would trigger no reload.
    txtFind(f)->setText("酒店");
    QCOMPARE(listedTexts(f), QStringList({"酒店一"}));

    if (viaReturn) {
        f->findChild<QPushButton*>("cmdAll")->click();
        QCOMPARE(txtFind(f)->text(), QStringLiteral("酒店"));
    } else {
        txtFind(f)->clear();
    }
    QCOMPARE(listedTexts(f), QStringList({"酒店一", "新酒店"}));
    // The search after the reload must run over the new rows, not the ones read on opening.
    txtFind(f)->setText("新");
    QCOMPARE(listedTexts(f), QStringList({"新酒店"}));

    doubleClickEntry(f, 0);
    QCOMPARE(flashingIcons(), QList<usrItem*>({placed}));
}

void tst_MapFind::listFollowsOtherCopies()
{
    insertRows({{"usrHotel1", "酒店一"}, {"usrHotel2", "酒店二"}, {"usrBank1", "银行一"}});
    mBoard->LoadMap();
    frmMapFind* f = openFinder();
    QVERIFY(f);
    txtFind(f)->setText("酒店");
    QTreeView* view = lvW(f);
    // Selects the second entry, usrHotel2, which none of the outside changes touch, so it should
    // still be selected after the refresh.
    view->selectionModel()->select(view->model()->index(1, 0),
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    const QPoint place = f->pos();

    // Another copy places one, renames one, deletes one.
    const QString file = mFolder->databasePath();
    // runSql writes to the database file by its path, past the board and the finder, so neither
    // learns of the change until the feed is checked.
    runSql(file, "INSERT INTO tblMap (CtlName, ItemName, [Top], [Left], [Height], [Width]) "
                 "VALUES ('usrHotel3', '酒店三', 1, 2, 540, 1095)");
    runSql(file, "UPDATE tblMap SET ItemName = '大酒店一' WHERE CtlName = 'usrHotel1'");
    runSql(file, "DELETE FROM tblMap WHERE CtlName = 'usrBank1'");
    QCOMPARE(listedTexts(f), QStringList({"酒店一", "酒店二"})); // until the feed tells
    // Checks the feed at once instead of waiting for it to run by itself. The board takes in the
    // changes and the finder's list follows.
    mBoard->follower()->feed().checkNow();

    // The search still applies, the entry chosen stays chosen, the window stays put.
    QCOMPARE(listedTexts(f), QStringList({"大酒店一", "酒店二", "酒店三"}));
    QCOMPARE(txtFind(f)->text(), QStringLiteral("酒店"));
    const QModelIndexList selected = view->selectionModel()->selectedRows();
    QCOMPARE(selected.size(), 1);
    // Compares the key and not the row number, because a refresh may move entries.
    QCOMPARE(f->listModel()->key(selected.first().row()), QStringLiteral("keyusrHotel2"));
    QCOMPARE(f->pos(), place);
    // The deleted bank was already hidden by the search for "酒店", so only a search for it shows
    // that it has left the finder's rows too.
    txtFind(f)->setText("银行");
    QCOMPARE(listedTexts(f), QStringList());
    // And the new icon can be found and flashed.
    txtFind(f)->setText("三");
    doubleClickEntry(f, 0);
    // Flashing usrHotel3 works only if the board made an icon for the new row as well as the
    // finder listing it.
    QCOMPARE(flashingIcons(), QList<usrItem*>({mBoard->findIcon("usrHotel", 3)}));
    QVERIFY(mDoubles->dialogs.messages.isEmpty());
}

void tst_MapFind::followingReadsOnlyTheToldRows()
{
    insertRows({{"usrHotel1", "酒店一"}, {"usrHotel2", "酒店二"}, {"usrBank1", "银行一"}});
    mBoard->LoadMap();
    frmMapFind* f = openFinder();
    QVERIFY(f);
    txtFind(f)->setText("一");
    const QString file = mFolder->databasePath();
    runSql(file, "UPDATE tblMap SET ItemName = '大酒店一' WHERE CtlName = 'usrHotel1'");
    runSql(file, "UPDATE tblMap SET ItemName = '二银行' WHERE CtlName = 'usrBank1'");

    // The board tells only one of the two keys: only that row is read again.
    emit mBoard->mapFollowed({"usrHotel1"});
    QCOMPARE(listedTexts(f), QStringList({"大酒店一", "银行一"}));
    QCOMPARE(txtFind(f)->text(), QStringLiteral("一"));
    // Told that any row may have changed, it reads them all.
    emit mBoard->mapFollowed({});
    // An empty key list stands for any row. The bank's new name is now read, and as it lacks "一"
    // the entry drops out.
    QCOMPARE(listedTexts(f), QStringList({"大酒店一"}));
    txtFind(f)->setText("银行");
    QCOMPARE(listedTexts(f), QStringList({"二银行"}));
    QVERIFY(mDoubles->dialogs.messages.isEmpty());
}

void tst_MapFind::userCloseReleasesRecordset()
{
    insertRows({{"usrHotel1", "酒店一"}});
    QPointer<frmMapFind> f = openFinder();
    QVERIFY(f);
    QVERIFY(f->close());
    QCOMPARE(LoadedMapFind(), nullptr);
    // The recordset is given up on closing and not on deletion, so the object is asked before the
    // deferred delete is sent.
    QCOMPARE(f->MapRecordset(), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(f.isNull());
}

void tst_MapFind::unreadableTableIsReported()
{
    insertRows({{"usrHotel1", "酒店一"}});
    frmMapFind* f = openFinder();
    QVERIFY(f);
    // Takes the table away under an open finder, to test a failing reload first and a failing
    // opening afterwards.
    gCurrentDb().ExeSql("DROP TABLE tblMap");

    // A reload that cannot read the table says so and lists nothing, rather than going on
    // with rows that no longer exist.
    f->findChild<QPushButton*>("cmdAll")->click();
    QCOMPARE(mDoubles->dialogs.messages.size(), 1);
    QVERIFY(mDoubles->dialogs.messages.first().contains("tblMap"));
    QCOMPARE(f->listModel()->rowCount(), 0);
    txtFind(f)->setText("酒");
    QCOMPARE(f->listModel()->rowCount(), 0);
    f->close();
    // Removes the closed window now, otherwise the search for finder windows at the end would
    // still come across it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // Opening the finder then is refused with the reason, and nothing is left loaded.
    mDoubles->dialogs.messages.clear();
    ShowMapFind(mBoard->mapStore(), mBoard.get(), mMain.get());
    QCOMPARE(mDoubles->dialogs.messages.size(), 1);
    QCOMPARE(LoadedMapFind(), nullptr);
    // No deferred deletes are sent before this check, so the refused window must already be gone
    // and not merely closed.
    QVERIFY(mMain->findChildren<frmMapFind*>().isEmpty());
}

void tst_MapFind::parseItemKey_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("indexText");
    // The key is taken apart by removing "key" and the array name, and what is left is the index.
    // Here "keyusrHotel3" leaves "3".
    QTest::newRow("hotel") << "keyusrHotel3" << "usrHotel" << "3";
    QTest::newRow("school, two digits") << "keyusrShool12" << "usrShool" << "12";
    QTest::newRow("bank 2") << "keyusrBank2" << "usrBank" << "2";
    QTest::newRow("bank 20") << "keyusrBank20" << "usrBank" << "20";
    QTest::newRow("last category") << "keyusrMarket32767" << "usrMarket" << "32767";
    // The index stays text and is not turned into a number, so a leading zero survives.
    QTest::newRow("leading zero kept") << "keyusrPost07" << "usrPost" << "07";
    // Both copies of the array name are removed, not just the first, which leaves "5".
    QTest::newRow("every occurrence of the name") << "keyusrMineusrMine5" << "usrMine" << "5";
    // "key" is removed wherever it stands: "keyusrHousekey4" becomes "usrHouse4" and then "4".
    QTest::newRow("every occurrence of key") << "keyusrHousekey4" << "usrHouse" << "4";
    // A known array without a number sets the index to empty text. That differs from the rows
    // below, where no array is recognised and the index is not written at all.
    QTest::newRow("no index") << "keyusrGov" << "usrGov" << "";
    QTest::newRow("negative") << "keyusrHospital-1" << "usrHospital" << "-1";
    QTest::newRow("no category") << "keystray1" << "" << "untouched";
    QTest::newRow("letter case counts") << "keyusrhotel3" << "" << "untouched";
    QTest::newRow("empty") << "" << "" << "untouched";
}

void tst_MapFind::parseItemKey()
{
    QFETCH(QString, key);
    QFETCH(QString, name);
    QFETCH(QString, indexText);
    // Starts with a marker value, so the test can tell an index set to empty from one that was
    // never written.
    QString index = QStringLiteral("untouched");
    QCOMPARE(frmMapFind::ParseItemKey(key, index), name);
    QCOMPARE(index, indexText);
}

// Supplies main() with the QApplication that the real widgets need. The moc include after it is
// required because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(tst_MapFind)
#include "tst_mapfind.moc"
