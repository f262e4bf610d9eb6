// Tests of storing a release: the tblMap row is added or rewritten, the category record is
// ensured, and a failure is said, leaving no half-written change.
#include "boardfixture.h"

#include "board/iconarray.h"
#include "store/changehistory.h"
#include "store/currentdb.h"
#include "store/historyundo.h"

#include <QSignalSpy>

// Drives a board with a simulated mouse and checks what a release leaves in the database and what
// the user is told about it. Each test builds its own BoardWorld, so none relies on rows left by
// another. Storing runs in two stages, first the tblMap row and then the record in the category's
// table: a failure in the second keeps the first, while a failure in the first stops the second. A
// click without movement is enough to store, so several tests set up a caption, a table or a
// trigger and then just click. The last test checks that both stages together undo and redo as one
// change.
class tst_SaveIconPosition : public QObject {
    Q_OBJECT

private slots:
    void firstReleaseAddsRowAndRecord();
    void secondReleaseUpdatesSameRow();
    void everyRecordOfTheNameRewritten();
    // Qt Test calls the slot ending in _data first and then runs the test of the same name once
    // for each row it added.
    void captionWithApostrophe_data();
    void captionWithApostrophe();
    void shownTemplateStoresIndexZero();
    void categoryFailureKeepsPositionAndIsSaid();
    void mapFailureIsSaid();
    void caseBroughtInLine();
    void failureMidwayLeavesNothingHalfDone();
    void placementIsOneUndoStep();

private:
    // Tests read the columns by position: 2 is Top and 3 is Left, so the vertical value comes
    // first. "Left" is an SQL keyword, hence the quotes. Ordering by ID gives the rows a fixed
    // order to index into.
    static QList<QVariantList> mapRows(const BoardWorld& world)
    {
        return world.query(QStringLiteral(
            "SELECT CtlName, ItemName, \"Top\", \"Left\", \"Height\", \"Width\" FROM tblMap ORDER BY ID"));
    }
};

// A drag out of the toolbox must add exactly one tblMap row and one hotel record, without a
// message. The quarter and the half in the offset would expose a position rounded to whole units
// on its way to the database.
void tst_SaveIconPosition::firstReleaseAddsRowAndRecord()
{
    BoardWorld world;
    world.makeBoard();
    const QPointF start = BoardWorld::toolboxPoint(0);
    world.mouse->press(start);
    world.mouse->move(start + QPointF(5000.25, 1000.5));
    world.mouse->release(start + QPointF(5000.25, 1000.5));

    const QList<QVariantList> rows = mapRows(world);
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0][0].toString(), QStringLiteral("usrHotel1"));
    // The caption's number runs one ahead of the key's: index 1 is stored as usrHotel1 but named
    // 酒店宾馆2.
    QCOMPARE(rows[0][1].toString(), QStringLiteral("酒店宾馆2"));
    // The stored position is the start plus the drag: the toolbox place at Left 0, Top 1320 gives
    // 0 + 5000.25 = 5000.25 and 1320 + 1000.5 = 2320.5.
    QCOMPARE(rows[0][2].toDouble(), 2320.5);
    QCOMPARE(rows[0][3].toDouble(), 5000.25);
    QCOMPARE(rows[0][4].toDouble(), 540.0);
    QCOMPARE(rows[0][5].toDouble(), 1095.0);
    const QList<QVariantList> records = world.query(QStringLiteral("SELECT [名称] FROM [酒店宾馆]"));
    QCOMPARE(records.size(), 1);
    QCOMPARE(records[0][0].toString(), QStringLiteral("酒店宾馆2"));
    QVERIFY(world.dialogs.messages.isEmpty());
}

void tst_SaveIconPosition::secondReleaseUpdatesSameRow()
{
    BoardWorld world;
    world.makeBoard();
    const QPointF start = BoardWorld::toolboxPoint(4);
    world.mouse->press(start);
    world.mouse->move(start + QPointF(3000, 0));
    world.mouse->release(start + QPointF(3000, 0));
    usrItem* icon = world.board->array(4).Item(1);
    const QPointF second = BoardWorld::onImage(icon);
    world.mouse->press(second);
    world.mouse->move(second + QPointF(1500, -700));
    world.mouse->release(second + QPointF(1500, -700));
    world.mouse->click(BoardWorld::onImage(icon)); // a click without moving rewrites it too

    const QList<QVariantList> rows = mapRows(world);
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0][0].toString(), QStringLiteral("usrHospital1"));
    // Only the vertical part of the second drag changes Top, 4515 - 700 = 3815, while Left adds up
    // both drags, 3000 + 1500 = 4500. The click afterwards must leave both as they are.
    QCOMPARE(rows[0][2].toDouble(), 4515.0 - 700.0);
    QCOMPARE(rows[0][3].toDouble(), 4500.0);
    QCOMPARE(world.query(QStringLiteral("SELECT COUNT(*) FROM [医院]"))[0][0].toInt(), 1);
    QCOMPARE(world.board->array(4).highest(), 2);
}

// The new icon takes the caption 医院2, which two records already bear. Three records before and
// three after show that an existing name gets no further record, and that a differently named one
// is left alone.
void tst_SaveIconPosition::everyRecordOfTheNameRewritten()
{
    BoardWorld world;
    world.makeBoard();
    for (const char* name : {"医院2", "医院2", "别的医院"})
        world.exec(QStringLiteral("INSERT INTO [医院] ([名称], [电话]) VALUES (?, '110')"),
                   {QString::fromUtf8(name)});
    world.mouse->click(BoardWorld::toolboxPoint(4));

    const QList<QVariantList> records =
        world.query(QStringLiteral("SELECT [名称], [电话] FROM [医院] ORDER BY [编号]"));
    QCOMPARE(records.size(), 3);
    QCOMPARE(records[0][0].toString(), QStringLiteral("医院2"));
    QCOMPARE(records[1][0].toString(), QStringLiteral("医院2"));
    QCOMPARE(records[2][0].toString(), QStringLiteral("别的医院"));
    QCOMPARE(records[0][1].toString(), QStringLiteral("110")); // other columns untouched
    QVERIFY(world.dialogs.messages.isEmpty());
}

// These captions hold characters with a meaning in SQL: a quote ends a string, a bracket ends a
// quoted name and a semicolon separates statements. Each must be stored and found again as plain
// text.
void tst_SaveIconPosition::captionWithApostrophe_data()
{
    QTest::addColumn<QString>("caption");
    QTest::newRow("apostrophe") << "O'Brien's 酒店";
    QTest::newRow("quote and bracket") << "x']=1 or [名称]='";
    QTest::newRow("semicolon") << "a; DROP TABLE tblMap";
}

void tst_SaveIconPosition::captionWithApostrophe()
{
    QFETCH(QString, caption);
    BoardWorld world;
    world.makeBoard();
    world.board->SpawnIcon(0, 1);
    usrItem* icon = world.board->array(0).Item(1);
    icon->setText(caption);
    icon->setLeft(6000.0f);
    world.mouse->click(BoardWorld::onImage(icon));
    // The second click has to find the row and the record the first one wrote. A caption that was
    // stored but not matched afterwards would show up as a second record.
    world.mouse->click(BoardWorld::onImage(icon));

    const QList<QVariantList> rows = mapRows(world);
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0][1].toString(), caption);
    const QList<QVariantList> records = world.query(QStringLiteral("SELECT [名称] FROM [酒店宾馆]"));
    QCOMPARE(records.size(), 1);
    QCOMPARE(records[0][0].toString(), caption);
    QVERIFY(world.dialogs.messages.isEmpty());
}

// The template itself, index 0, is stored like a placed icon, under the key usrMine0 and with its
// unnumbered caption. This category also keeps the name in 矿区名称 instead of 名称, so the column has
// to be chosen by category.
void tst_SaveIconPosition::shownTemplateStoresIndexZero()
{
    BoardWorld world;
    world.makeBoard();
    usrItem* templ = world.board->array(8).Item(0);
    world.mouse->click(BoardWorld::onImage(templ));
    const QList<QVariantList> rows = mapRows(world);
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0][0].toString(), QStringLiteral("usrMine0"));
    QCOMPARE(rows[0][1].toString(), QStringLiteral("矿产资源"));
    QCOMPARE(world.query(QStringLiteral("SELECT [矿区名称] FROM [矿产资源]"))[0][0].toString(),
             QStringLiteral("矿产资源"));
}

void tst_SaveIconPosition::categoryFailureKeepsPositionAndIsSaid()
{
    BoardWorld world;
    world.makeBoard();
    world.exec(QStringLiteral("DROP TABLE [学校]"));
    // A spy records only signals emitted after it is created, so it must be in place before the
    // click.
    QSignalSpy failed(world.board.get(), &Board::storeFailed);
    world.mouse->click(BoardWorld::toolboxPoint(3));

    // The row was written and closed before the record was ensured.
    const QList<QVariantList> rows = mapRows(world);
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0][0].toString(), QStringLiteral("usrShool1"));
    QCOMPARE(world.dialogs.messages.size(), 1);
    QCOMPARE(failed.count(), 1);
    const QString reason = failed.at(0).at(0).toString();
    QVERIFY(!reason.isEmpty());
    // The signal's first argument is the reason, and the dialog must carry that same text along
    // with the icon's caption.
    QVERIFY(world.dialogs.messages.first().contains(reason));
    QVERIFY(world.dialogs.messages.first().contains(QStringLiteral("学校2")));
    // Said as it is: the position was stored, the record in 学校 was not.
    QVERIFY(world.dialogs.messages.first().contains(QStringLiteral("的位置已保存")));
    QVERIFY(world.dialogs.messages.first().contains(QStringLiteral("但“学校”表中名为“学校2”的记录未能保存")));
    QVERIFY(!world.dialogs.messages.first().contains(QStringLiteral("位置未能保存")));
}

// The trigger makes SQLite refuse the insert into tblMap, and its own text must reach the user.
// Dropping it afterwards lets a later release store normally.
void tst_SaveIconPosition::mapFailureIsSaid()
{
    BoardWorld world;
    world.makeBoard();
    world.exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON tblMap "
                              "BEGIN SELECT RAISE(ABORT, 'the map refuses rows'); END"));
    world.mouse->click(BoardWorld::toolboxPoint(6));
    QCOMPARE(mapRows(world).size(), 0);
    // The record is not ensured when the row could not be stored.
    QCOMPARE(world.query(QStringLiteral("SELECT COUNT(*) FROM [邮政网点]"))[0][0].toInt(), 0);
    QCOMPARE(world.dialogs.messages.size(), 1);
    QVERIFY(world.dialogs.messages.first().contains(QStringLiteral("the map refuses rows")));
    // The board goes on: the next release of the same icon is tried again.
    world.exec(QStringLiteral("DROP TRIGGER refuse"));
    world.mouse->click(BoardWorld::onImage(world.board->array(6).Item(2)));
    QCOMPARE(mapRows(world).size(), 1);
}

// The bank table as a store that compares names without regard to letter case.
static void makeBankTableIgnoreCase(const BoardWorld& world)
{
    // NOCASE makes SQLite's equality ignore ASCII letter case, so the caption Bank Two matches
    // both records below although neither is spelled that way.
    world.exec(QStringLiteral("DROP TABLE [银行网点]"));
    world.exec(QStringLiteral("CREATE TABLE [银行网点] ([编号] INTEGER PRIMARY KEY AUTOINCREMENT, "
                              "[名称] TEXT COLLATE NOCASE, [电话] TEXT, [营业时间] TEXT)"));
    // In the newly created table these two records get the numbers 1 and 2, and
    // failureMidwayLeavesNothingHalfDone aims its trigger at number 2.
    world.exec(QStringLiteral("INSERT INTO [银行网点] ([名称]) VALUES ('bank two'), ('BANK TWO')"));
}

// Places a bank icon with the given caption and releases it by a click, which stores it. Tables
// and triggers a test needs must be ready before this call.
static usrItem* releaseBankIconNamed(BoardWorld& world, const QString& caption)
{
    world.board->SpawnIcon(5, 1);
    usrItem* icon = world.board->array(5).Item(1);
    icon->setText(caption);
    icon->setLeft(7000.0f);
    world.mouse->click(BoardWorld::onImage(icon));
    return icon;
}

void tst_SaveIconPosition::caseBroughtInLine()
{
    BoardWorld world;
    world.makeBoard();
    makeBankTableIgnoreCase(world);
    releaseBankIconNamed(world, QStringLiteral("Bank Two"));
    const QList<QVariantList> records =
        world.query(QStringLiteral("SELECT [名称] FROM [银行网点] ORDER BY [编号]"));
    // Still two records: both matched the caption, so none was added, and each now has the icon's
    // own spelling.
    QCOMPARE(records.size(), 2);
    QCOMPARE(records[0][0].toString(), QStringLiteral("Bank Two"));
    QCOMPARE(records[1][0].toString(), QStringLiteral("Bank Two"));
    QVERIFY(world.dialogs.messages.isEmpty());
}

// RAISE(ABORT) undoes only the statement it stops. If the records are rewritten one statement at a
// time, the first rewrite goes away only when the transaction around them is rolled back, so both
// old spellings must still be there.
void tst_SaveIconPosition::failureMidwayLeavesNothingHalfDone()
{
    BoardWorld world;
    world.makeBoard();
    makeBankTableIgnoreCase(world);
    // Rewriting the second record fails after the first was rewritten.
    world.exec(QStringLiteral("CREATE TRIGGER second BEFORE UPDATE ON [银行网点] WHEN old.[编号] = 2 "
                              "BEGIN SELECT RAISE(ABORT, 'second record locked'); END"));
    releaseBankIconNamed(world, QStringLiteral("Bank Two"));

    QCOMPARE(world.dialogs.messages.size(), 1);
    QVERIFY(world.dialogs.messages.first().contains(QStringLiteral("second record locked")));
    const QList<QVariantList> records =
        world.query(QStringLiteral("SELECT [名称] FROM [银行网点] ORDER BY [编号]"));
    QCOMPARE(records.size(), 2);
    QCOMPARE(records[0][0].toString(), QStringLiteral("bank two"));
    QCOMPARE(records[1][0].toString(), QStringLiteral("BANK TWO"));
    QCOMPARE(mapRows(world).size(), 1); // the position itself was stored
    // Nothing stays locked: another connection can write at once.
    world.exec(QStringLiteral("INSERT INTO [银行网点] ([名称]) VALUES ('after')"));
}

void tst_SaveIconPosition::placementIsOneUndoStep()
{
    BoardWorld world;
    const QString conn = gCurrentDb().connectionName();
    // The history has to exist before the icon is placed, or there would be no recorded change to
    // undo.
    QVERIFY(history::EnsureChangeHistory(conn));
    world.makeBoard();
    const QPointF start = BoardWorld::toolboxPoint(0);
    world.mouse->press(start);
    world.mouse->release(start + QPointF(5000.25, 1000.5));
    QCOMPARE(mapRows(world).size(), 1);
    QCOMPARE(world.query(QStringLiteral("SELECT count(*) FROM [酒店宾馆]"))[0][0].toInt(), 1);

    // The row and its record, written in two transactions, are one change.
    const QList<QVariantList> changes = world.query(QStringLiteral(
        "SELECT count(DISTINCT change_id), count(*) FROM tolvarin_history WHERE action <> 'mark'"));
    // One change id over two entries: one for the tblMap row and one for the hotel record. Entries
    // with the action mark are filtered out of the count.
    QCOMPARE(changes[0][0].toInt(), 1);
    QCOMPARE(changes[0][1].toInt(), 2);
    const history::Identity me = history::CurrentIdentity();
    const qint64 placed = history::ReadDeskSteps(conn, me).undo;
    // The step is a change id, and 0 stands for nothing left to undo, as the check after the undo
    // expects.
    QVERIFY(placed > 0);
    QVERIFY(history::InvertChange(conn, placed, history::ChangeKind::Undo, world.board->mapStore()).done);
    QVERIFY(mapRows(world).isEmpty());
    QCOMPARE(world.query(QStringLiteral("SELECT count(*) FROM [酒店宾馆]"))[0][0].toInt(), 0);
    QCOMPARE(history::ReadDeskSteps(conn, me).undo, qint64(0));
    // Redone in one step too.
    QVERIFY(history::InvertChange(conn, history::ReadDeskSteps(conn, me).redo, history::ChangeKind::Redo, world.board->mapStore()).done);
    QCOMPARE(mapRows(world).size(), 1);
    QCOMPARE(world.query(QStringLiteral("SELECT count(*) FROM [酒店宾馆]"))[0][0].toInt(), 1);
}

// The test class is declared in this .cpp, so the moc output for its Q_OBJECT has to be included
// here, after the class.
QTEST_MAIN(tst_SaveIconPosition)
#include "tst_saveiconposition.moc"
