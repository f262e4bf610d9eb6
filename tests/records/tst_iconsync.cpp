// The record form commands and the keeping of icons and tblMap in step with the records.
#include "recordsfixture.h"

#include "base/banner.h"
#include "records/iconsync.h"
#include "store/datacontrol.h"
#include "store/recordset.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

namespace {

// Compared letter for letter with the message the deletion check shows, so a change of wording
// there must be made here too.
const QString kRefusal = QStringLiteral("该信息对应地图信息,您不能用这种方式删除她,请您点击对应的建筑图标删除她!");

// The finder's own statement, to see the map as the finder will list it.
QStringList finderNames()
{
    // Without an order by, the names come in no promised order. The tests therefore ask whether
    // the list contains a name and never compare the whole list.
    auto rs = gCurrentDb().OpenRecordset(QStringLiteral("Select ItemName  ,ctlName   from tblMap "), 1, 3);
    QStringList names;
    while (!rs->eof()) {
        names << rs->Fields(QStringLiteral("ItemName")).toString();
        rs->MoveNext();
    }
    return names;
}

} // namespace

// Qt Test runs init and cleanup around every data row as well as every plain test, so no database
// row, icon or open form passes from one case to the next. The _data functions run before init and
// must not touch mFixture.
class tst_IconSync : public QObject {
    Q_OBJECT
private slots:
    void init() { mFixture = std::make_unique<RecordsFixture>(); }
    // Destroying the fixture here deletes the forms still loaded and unhooks the category
    // operation before the next case builds its own board.
    void cleanup() { mFixture.reset(); }

    void updateFromMenuChangesNothing();
    void renameThroughForm_data();
    void renameThroughForm();
    void renameToEmptyName();
    void deleteCases_data();
    void deleteCases();
    void deleteAnsweredNo();
    void deleteQuestion_data();
    void deleteQuestion();
    void deleteMovesToNeighbour_data();
    void deleteMovesToNeighbour();
    void deleteOnlyRecord();
    void failedRenameUndoesEverything();
    void failedDeleteUndoesEverything();
    void failedMapStatementUndoesIcon();
    void iconLinkOf_data();
    void iconLinkOf();
    void linkKeyIsBound();

private:
    // Holds a fixture between init and cleanup, and null at other times.
    std::unique_ptr<RecordsFixture> mFixture;
};

// A form opened from the menu has no icon behind it and an empty Tag. Its update must leave
// record, icon and tblMap row alone, and do so without a message.
void tst_IconSync::updateFromMenuChangesNothing()
{
    const Category& c = RecordsFixture::category(0);
    mFixture->placeIcons(c, {QStringLiteral("东方宾馆")});
    mFixture->loadMap();
    RecordForm* form = mFixture->openFromMenu(c);
    QVERIFY(form);
    QLineEdit* name = form->nameBox();
    QVERIFY(!name->isEnabled());
    // The name box is disabled here, so the text is set by code and marked as modified to stand
    // for an edit. That way the update is tested and not merely the disabled box.
    name->setText(QStringLiteral("改名"));
    name->setModified(true);
    typeInto(form->txtFields(1), QStringLiteral("123"));
    form->cmdUpdate()->click();

    QCOMPARE(RecordsFixture::storedNames(c), QStringList{QStringLiteral("东方宾馆")});
    // storedValue also gives a null when no record has the name. The check of the names above
    // shows the record is there, so null here means the column was not written.
    QVERIFY(RecordsFixture::storedValue(c, QStringLiteral("电话"), QStringLiteral("东方宾馆")).isNull());
    QCOMPARE(mFixture->icon(c, 1)->Text(), QStringLiteral("东方宾馆"));
    QCOMPARE(RecordsFixture::mapItemName(QStringLiteral("usrHotel1")), QStringLiteral("东方宾馆"));
    QCOMPARE(form->Tag(), QString());
    QVERIFY(mFixture->dialogs.shown.empty());
}

// The quote in the second name would end an SQL text literal if the name were pasted into a
// statement. The third row takes the name icon 2 already has, so a rename that looked its target
// up by the new name could hit the wrong one.
void tst_IconSync::renameThroughForm_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("newName");
    QTest::newRow("hotel") << 0 << QStringLiteral("新东方宾馆");
    QTest::newRow("factory, quote") << 1 << QStringLiteral("O'Neil's 工厂");
    QTest::newRow("mine, another icon's name") << 8 << QStringLiteral("二号矿");
}

void tst_IconSync::renameThroughForm()
{
    QFETCH(int, position);
    QFETCH(QString, newName);
    const Category& c = RecordsFixture::category(position);
    // Two icons with their records, so that a rename reaching beyond the linked icon shows on the
    // second.
    mFixture->placeIcons(c, {QStringLiteral("一号矿"), QStringLiteral("二号矿")});
    mFixture->loadMap();
    RecordForm* form = RecordsFixture::openFromIcon(mFixture->icon(c, 1));
    QVERIFY(form);
    typeInto(form->nameBox(), newName);
    form->cmdUpdate()->click();

    QVERIFY(mFixture->dialogs.shown.empty());
    QCOMPARE(mFixture->icon(c, 1)->Text(), newName);
    QCOMPARE(mFixture->icon(c, 2)->Text(), QStringLiteral("二号矿"));
    QCOMPARE(RecordsFixture::mapItemName(c.arrayName + QStringLiteral("1")), newName);
    QCOMPARE(RecordsFixture::storedNames(c), (QStringList{newName, QStringLiteral("二号矿")}));
    // The Tag must follow the rename. It still named the old record otherwise, and the second
    // update below goes through the same open form.
    QCOMPARE(form->Tag(), newName);
    QVERIFY(finderNames().contains(newName));
    QVERIFY(!finderNames().contains(QStringLiteral("一号矿")));

    // The link is unchanged: a second update renames the same icon again.
    typeInto(form->nameBox(), QStringLiteral("三号矿"));
    form->cmdUpdate()->click();
    QCOMPARE(mFixture->icon(c, 1)->Text(), QStringLiteral("三号矿"));
    // storedNames sorts by rowid and a rename keeps the rowid, so the record of icon 1 stays
    // first.
    QCOMPARE(RecordsFixture::storedNames(c).first(), QStringLiteral("三号矿"));
}

// An empty name is accepted once, and it leaves the Tag empty just as on a form opened from the
// menu. From there the form no longer acts on its icon, though it was opened from one.
void tst_IconSync::renameToEmptyName()
{
    const Category& c = RecordsFixture::category(4);
    mFixture->placeIcons(c, {QStringLiteral("人民医院")});
    mFixture->loadMap();
    RecordForm* form = RecordsFixture::openFromIcon(mFixture->icon(c, 1));
    QVERIFY(form);
    typeInto(form->nameBox(), QString());
    QCOMPARE(form->nameBox()->text(), QString());
    form->cmdUpdate()->click();

    usrItem* icon = mFixture->icon(c, 1);
    QCOMPARE(icon->Text(), QString());
    // A null and an empty QString compare equal, so this check and the next hold whether the
    // column stores null or an empty text.
    QCOMPARE(RecordsFixture::mapItemName(QStringLiteral("usrHospital1")), QString());
    QCOMPARE(RecordsFixture::storedNames(c), QStringList{QString()});
    QCOMPARE(form->Tag(), QString());

    // From now on the update writes nothing ...
    typeInto(form->nameBox(), QStringLiteral("又一个"));
    form->cmdUpdate()->click();
    QCOMPARE(icon->Text(), QString());
    QCOMPARE(RecordsFixture::storedNames(c), QStringList{QString()});

    // ... and a deletion is allowed at once without touching the icon.
    form->recordset()->CancelUpdate();
    form->nameBox()->setText(QString());
    form->cmdDelete()->click();
    QCOMPARE(RecordsFixture::storedNames(c), QStringList());
    QVERIFY(icon->Visible());
    // The record is gone but its icon and tblMap row stay, since the emptied Tag no longer ties
    // them to the form.
    QCOMPARE(RecordsFixture::mapRowCount(QStringLiteral("usrHospital1")), 1);
    QCOMPARE(int(mFixture->dialogs.shown.size()), 1); // the question only
}

// Without a link, a name found anywhere in tblMap refuses the deletion, even when the icon is of
// another category. With a link, the name is not refused: the record goes, and the linked icon
// goes with it if its tblMap row is still there and some icon bears the name in the box.
void tst_IconSync::deleteCases_data()
{
    QTest::addColumn<bool>("fromIcon");
    QTest::addColumn<bool>("linkedRowGone");
    QTest::addColumn<QString>("recordName");
    QTest::addColumn<bool>("deleted");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<bool>("iconRemoved");
    // The map: hotel icon 1 "东方宾馆", hotel icon 2 "西湖饭店", school icon 1 "实验中学".
    QTest::newRow("menu, no icon of that name") << false << false << QStringLiteral("无名宾馆") << true << false << false;
    QTest::newRow("menu, an icon of another category bears it")
        << false << false << QStringLiteral("实验中学") << false << true << false;
    QTest::newRow("menu, an icon bears it") << false << false << QStringLiteral("东方宾馆") << false << true << false;
    QTest::newRow("icon, its row gone") << true << true << QStringLiteral("东方宾馆") << true << false << false;
    QTest::newRow("icon, name no icon bears") << true << false << QStringLiteral("无名宾馆") << true << false << false;
    QTest::newRow("icon, its own name") << true << false << QStringLiteral("东方宾馆") << true << false << true;
    // The box says 西湖饭店, the name of icon 2, yet icon 1 is removed: the name decides whether an
    // icon goes, the link decides which.
    QTest::newRow("icon, another icon's name") << true << false << QStringLiteral("西湖饭店") << true << false << true;
}

void tst_IconSync::deleteCases()
{
    QFETCH(bool, fromIcon);
    QFETCH(bool, linkedRowGone);
    QFETCH(QString, recordName);
    QFETCH(bool, deleted);
    QFETCH(bool, refused);
    QFETCH(bool, iconRemoved);

    const Category& hotel = RecordsFixture::category(0);
    const Category& school = RecordsFixture::category(3);
    mFixture->placeIcons(hotel, {QStringLiteral("东方宾馆"), QStringLiteral("西湖饭店")});
    mFixture->placeIcons(school, {QStringLiteral("实验中学")});
    mFixture->loadMap();
    // For the menu cases the record comes third, after the two that belong to the icons. With 东方宾馆
    // the table then holds that name twice.
    if (!fromIcon)
        RecordsFixture::addRecord(hotel, recordName);
    // Done after loadMap, so the icon still stands on the board while its row in tblMap is gone.
    if (linkedRowGone)
        gCurrentDb().ExeSql(QStringLiteral("delete from tblMap where CtlName='usrHotel1'"));
    const QStringList before = RecordsFixture::storedNames(hotel);

    RecordForm* form = fromIcon ? RecordsFixture::openFromIcon(mFixture->icon(hotel, 1))
                                : mFixture->openFromMenu(hotel);
    QVERIFY(form);
    if (fromIcon) {
        // The typed name is not saved before the deletion. It is what the check sees, while the
        // record deleted is still the one the icon opened.
        if (recordName != form->nameBox()->text())
            typeInto(form->nameBox(), recordName);
    } else {
        // Stops at the first record of that name or past the last one; the comparison after the
        // branches catches a walk that found nothing.
        while (form->nameBox()->text() != recordName && !form->recordset()->eof())
            form->dataControl()->moveNext();
    }
    QCOMPARE(form->nameBox()->text(), recordName);
    form->cmdDelete()->click();

    QStringList expected = before;
    // From the icon the record of icon 1 goes, at index 0 under its stored name even if another
    // was typed. From the menu it is the added one: of 东方宾馆, 西湖饭店, 无名宾馆 the last index is 2.
    if (deleted)
        expected.removeAt(fromIcon ? 0 : before.lastIndexOf(recordName));
    QCOMPARE(RecordsFixture::storedNames(hotel), expected);

    const QStringList texts = mFixture->dialogs.messages;
    QCOMPARE(texts.contains(kRefusal), refused);
    // The question is asked before the check, so a refused deletion shows two messages and any
    // other shows one. No answer is queued, and the deletion is expected to go ahead as after a
    // yes.
    QCOMPARE(int(texts.size()), refused ? 2 : 1);
    if (refused) {
        QCOMPARE(mFixture->dialogs.shown.back().buttons, MsgButtons::Ok);
        QCOMPARE(mFixture->dialogs.shown.back().title, QString());
    }
    QCOMPARE(mFixture->icon(hotel, 1)->Visible(), !iconRemoved);
    // Zero rows has two causes: the deletion took the row with the icon, or the setup had already
    // removed it.
    QCOMPARE(RecordsFixture::mapRowCount(QStringLiteral("usrHotel1")), (iconRemoved || linkedRowGone) ? 0 : 1);
    // Whatever matched, only the linked icon goes.
    QVERIFY(mFixture->icon(hotel, 2)->Visible());
    QCOMPARE(RecordsFixture::mapRowCount(QStringLiteral("usrHotel2")), 1);
    QVERIFY(mFixture->icon(school, 1)->Visible());
    QCOMPARE(finderNames().contains(QStringLiteral("东方宾馆")), !iconRemoved && !linkedRowGone);
}

void tst_IconSync::deleteAnsweredNo()
{
    const Category& c = RecordsFixture::category(2);
    mFixture->placeIcons(c, {QStringLiteral("西城区")});
    mFixture->loadMap();
    RecordForm* form = RecordsFixture::openFromIcon(mFixture->icon(c, 1));
    QVERIFY(form);
    // Answers are queued before the click, because the question is asked and answered while the
    // click is being handled.
    mFixture->dialogs.msgAnswers = {MsgAnswer::No};
    form->cmdDelete()->click();
    QCOMPARE(RecordsFixture::storedNames(c), QStringList{QStringLiteral("西城区")});
    QVERIFY(mFixture->icon(c, 1)->Visible());
    QCOMPARE(RecordsFixture::mapRowCount(QStringLiteral("usrGov1")), 1);
    QCOMPARE(form->recordset()->RecordCount(), 1);
}

// The questions are compared whole, with their uneven spaces and the doubled 名称 of the factory's.
// An empty name box leaves nothing between 为 and 的信息.
void tst_IconSync::deleteQuestion_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("question");
    QTest::newRow("hospital") << 4 << QStringLiteral("人民医院") << QStringLiteral("您确定删除医院名称为人民医院的信息?");
    QTest::newRow("factory") << 1 << QStringLiteral("钢厂") << QStringLiteral("您确定删除 企业名称名称为钢厂的信息?");
    QTest::newRow("hotel") << 0 << QStringLiteral("宾馆") << QStringLiteral("您确定删除 酒店名称为宾馆的信息?");
    QTest::newRow("market, empty name box") << 9 << QString() << QStringLiteral("您确定删除 商场名称为的信息?");
}

void tst_IconSync::deleteQuestion()
{
    QFETCH(int, position);
    QFETCH(QString, name);
    QFETCH(QString, question);
    const Category& c = RecordsFixture::category(position);
    RecordsFixture::addRecord(c, name);
    RecordForm* form = mFixture->openFromMenu(c);
    QVERIFY(form);
    // Answering no ends the command at the question, which leaves exactly one message to examine.
    mFixture->dialogs.msgAnswers = {MsgAnswer::No};
    form->cmdDelete()->click();
    QCOMPARE(int(mFixture->dialogs.shown.size()), 1);
    const ShownMessage& m = mFixture->dialogs.shown.front();
    QCOMPARE(m.text, question);
    QCOMPARE(m.buttons, MsgButtons::YesNoQuestion);
    QCOMPARE(m.title, AppBanner());
}

// After a deletion the next record becomes current, or the previous one when the last was deleted:
// 甲 gone gives 乙, 乙 gone gives 丙, 丙 gone gives 乙.
void tst_IconSync::deleteMovesToNeighbour_data()
{
    QTest::addColumn<int>("deleteRow");
    QTest::addColumn<QString>("currentAfter");
    QTest::addColumn<QStringList>("left");
    QTest::newRow("last in order") << 2 << QStringLiteral("乙店") << QStringList{QStringLiteral("甲店"), QStringLiteral("乙店")};
    QTest::newRow("first") << 0 << QStringLiteral("乙店") << QStringList{QStringLiteral("乙店"), QStringLiteral("丙店")};
    QTest::newRow("middle") << 1 << QStringLiteral("丙店") << QStringList{QStringLiteral("甲店"), QStringLiteral("丙店")};
}

void tst_IconSync::deleteMovesToNeighbour()
{
    QFETCH(int, deleteRow);
    QFETCH(QString, currentAfter);
    QFETCH(QStringList, left);
    const Category& c = RecordsFixture::category(6);
    // No icons are placed, so tblMap has no row with these names and the menu deletion is not
    // refused.
    for (const char* name : {"甲店", "乙店", "丙店"})
        RecordsFixture::addRecord(c, QString::fromUtf8(name));
    RecordForm* form = mFixture->openFromMenu(c);
    QVERIFY(form);
    // Selecting a row in the grid must also move the form's record, since the delete button works
    // on the current record.
    form->grdDataGrid()->selectRow(deleteRow);
    form->cmdDelete()->click();

    QCOMPARE(RecordsFixture::storedNames(c), left);
    QCOMPARE(form->nameBox()->text(), currentAfter);
    QCOMPARE(form->recordset()->RecordCount(), 2);
    QCOMPARE(form->grdDataGrid()->model()->rowCount(), 2);
    // Grid, recordset and caption must agree on the position after the move. Rows count from 0 and
    // the caption from 1: with the middle record deleted, 丙店 is at row 1 and the caption reads
    // "Record: 2".
    QCOMPARE(form->grdDataGrid()->currentIndex().row(), form->recordset()->currentVisibleRow());
    QCOMPARE(form->dataControl()->Caption(),
             QStringLiteral("Record: %1").arg(form->recordset()->currentVisibleRow() + 1));
    QCOMPARE(int(mFixture->dialogs.shown.size()), 1);
}

// With no neighbour to move to, the form must stay open and usable on an empty recordset, with
// blank boxes and no current row.
void tst_IconSync::deleteOnlyRecord()
{
    const Category& c = RecordsFixture::category(7);
    mFixture->placeIcons(c, {QStringLiteral("阳光小区")});
    mFixture->loadMap();
    RecordForm* form = RecordsFixture::openFromIcon(mFixture->icon(c, 1));
    QVERIFY(form);
    form->cmdDelete()->click();

    QCOMPARE(RecordsFixture::storedNames(c), QStringList());
    QVERIFY(!mFixture->icon(c, 1)->Visible());
    QCOMPARE(int(mFixture->dialogs.shown.size()), 1); // the question, and no error after it
    Recordset* rs = form->recordset();
    QVERIFY(rs);
    QCOMPARE(rs->RecordCount(), 0);
    QCOMPARE(rs->currentVisibleRow(), -1);
    for (int i = 0; i < form->txtFieldsCount(); ++i)
        QCOMPARE(form->txtFields(i)->text(), QString());
    // There is no visible row to count from, so the caption shows the recordset's own
    // AbsolutePosition without adding 1.
    QCOMPARE(form->dataControl()->Caption(), QStringLiteral("Record: %1").arg(rs->AbsolutePosition()));
    // A second delete on the empty form says why it cannot, instead of failing silently.
    form->cmdDelete()->click();
    // One question from the first deletion, then two more messages from the second.
    QCOMPARE(int(mFixture->dialogs.shown.size()), 3);
}

void tst_IconSync::failedRenameUndoesEverything()
{
    const Category& c = RecordsFixture::category(0);
    mFixture->placeIcons(c, {QStringLiteral("东方宾馆")});
    mFixture->loadMap();
    // SQLite's raise(abort) undoes the failing statement alone and leaves earlier ones of the same
    // transaction standing. An icon or tblMap row changed before it must therefore be put back by
    // the program, which is what the checks below look for.
    gCurrentDb().ExeSql(QStringLiteral("create trigger refuse_rename before update on [酒店宾馆] "
                                       "begin select raise(abort, '不许改名'); end"));
    RecordForm* form = RecordsFixture::openFromIcon(mFixture->icon(c, 1));
    QVERIFY(form);
    typeInto(form->nameBox(), QStringLiteral("新名字"));
    form->cmdUpdate()->click();

    QCOMPARE(int(mFixture->dialogs.shown.size()), 1);
    QVERIFY2(mFixture->dialogs.shown.front().text.contains(QStringLiteral("不许改名")),
             qPrintable(mFixture->dialogs.shown.front().text));
    QCOMPARE(mFixture->icon(c, 1)->Text(), QStringLiteral("东方宾馆"));
    QCOMPARE(RecordsFixture::mapItemName(QStringLiteral("usrHotel1")), QStringLiteral("东方宾馆"));
    QCOMPARE(RecordsFixture::storedNames(c), QStringList{QStringLiteral("东方宾馆")});
    // The Tag keeps the old name, so the form still matches the stored record and the update can
    // be tried again.
    QCOMPARE(form->Tag(), QStringLiteral("东方宾馆"));

    // Once the store accepts again, the same command completes.
    gCurrentDb().ExeSql(QStringLiteral("drop trigger refuse_rename"));
    // Nothing is typed again: the failed update must have left the new name in the box as a
    // pending edit.
    form->cmdUpdate()->click();
    QCOMPARE(mFixture->icon(c, 1)->Text(), QStringLiteral("新名字"));
    QCOMPARE(RecordsFixture::mapItemName(QStringLiteral("usrHotel1")), QStringLiteral("新名字"));
    QCOMPARE(RecordsFixture::storedNames(c), QStringList{QStringLiteral("新名字")});
}

// The deletion counterpart: when the record cannot be deleted, its icon must be visible and its
// tblMap row present afterwards, and the form must still show the record.
void tst_IconSync::failedDeleteUndoesEverything()
{
    const Category& c = RecordsFixture::category(5);
    mFixture->placeIcons(c, {QStringLiteral("中山路支行"), QStringLiteral("北站支行")});
    mFixture->loadMap();
    gCurrentDb().ExeSql(QStringLiteral("create trigger refuse_delete before delete on [银行网点] "
                                       "begin select raise(abort, '不许删除'); end"));
    RecordForm* form = RecordsFixture::openFromIcon(mFixture->icon(c, 1));
    QVERIFY(form);
    form->cmdDelete()->click();

    // The question first, then the error with the trigger's own text.
    QCOMPARE(int(mFixture->dialogs.shown.size()), 2);
    QVERIFY2(mFixture->dialogs.shown.back().text.contains(QStringLiteral("不许删除")),
             qPrintable(mFixture->dialogs.shown.back().text));
    QVERIFY(mFixture->icon(c, 1)->Visible());
    QCOMPARE(RecordsFixture::mapRowCount(QStringLiteral("usrBank1")), 1);
    QCOMPARE(RecordsFixture::storedNames(c), (QStringList{QStringLiteral("中山路支行"), QStringLiteral("北站支行")}));
    // The table holds two banks, but a form opened from an icon has just that icon's record.
    QCOMPARE(form->recordset()->RecordCount(), 1);
    QCOMPARE(form->nameBox()->text(), QStringLiteral("中山路支行"));
    QCOMPARE(form->Tag(), QStringLiteral("中山路支行"));
}

// Here the tblMap statement fails instead of the record's. Together with the failed rename this
// covers a refusal from either table, so neither order of the two writes can leave a half-done
// rename.
void tst_IconSync::failedMapStatementUndoesIcon()
{
    const Category& c = RecordsFixture::category(3);
    mFixture->placeIcons(c, {QStringLiteral("实验中学")});
    mFixture->loadMap();
    // The trigger fires on updates, so the rows placed by insert are not affected by it.
    gCurrentDb().ExeSql(QStringLiteral("create trigger refuse_map before update on tblMap "
                                       "begin select raise(abort, '地图只读'); end"));
    RecordForm* form = RecordsFixture::openFromIcon(mFixture->icon(c, 1));
    QVERIFY(form);
    typeInto(form->nameBox(), QStringLiteral("外国语学校"));
    form->cmdUpdate()->click();

    QCOMPARE(int(mFixture->dialogs.shown.size()), 1);
    QVERIFY(mFixture->dialogs.shown.front().text.contains(QStringLiteral("地图只读")));
    QCOMPARE(mFixture->icon(c, 1)->Text(), QStringLiteral("实验中学"));
    QCOMPARE(RecordsFixture::storedNames(c), QStringList{QStringLiteral("实验中学")});
    QCOMPARE(form->Tag(), QStringLiteral("实验中学"));
}

// A link is an array name and an index joined by a bar. The index stays text and is not checked as
// a number: a missing bar gives an empty one, and everything after the first bar is kept, further
// bars included.
void tst_IconSync::iconLinkOf_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("arrayName");
    QTest::addColumn<QString>("indexText");
    QTest::newRow("from an icon") << QStringLiteral("usrHotel|3") << QStringLiteral("usrHotel") << QStringLiteral("3");
    QTest::newRow("from the menu") << QStringLiteral("|0") << QString() << QStringLiteral("0");
    QTest::newRow("negative index") << QStringLiteral("usrShool|-2") << QStringLiteral("usrShool") << QStringLiteral("-2");
    QTest::newRow("no bar") << QStringLiteral("usrGov") << QStringLiteral("usrGov") << QString();
    QTest::newRow("split at the first bar") << QStringLiteral("a|b|c") << QStringLiteral("a") << QStringLiteral("b|c");
}

void tst_IconSync::iconLinkOf()
{
    QFETCH(QString, link);
    QFETCH(QString, arrayName);
    QFETCH(QString, indexText);
    const IconLink parts = IconLinkOf(link);
    QCOMPARE(parts.arrayName, arrayName);
    QCOMPARE(parts.indexText, indexText);
}

// Calls the deletion check directly, without a form, so no question is asked and the messages hold
// the check's own refusal alone.
void tst_IconSync::linkKeyIsBound()
{
    // The linked key reaches the lookup as a value: a quote in it is only a character.
    gCurrentDb().ExeSql(QStringLiteral("insert into tblMap (CtlName, ItemName) values (?, ?)"),
                        {QStringLiteral("usr'Odd1"), QStringLiteral("怪名")});
    // The two parts join to usr'Odd1, the CtlName of the row just inserted. Pasted into the
    // statement, the quote would break it and the row would not be found.
    const IconLink link{QStringLiteral("usr'Odd"), QStringLiteral("1")};
    QVERIFY(CheckDeleteAllowed(mFixture->desk(), link, QStringLiteral("怪名"), QStringLiteral("怪名")));
    QCOMPARE(RecordsFixture::mapRowCount(QStringLiteral("usr'Odd1")), 1); // no such icon to remove
    // The link of a form opened from the menu: no array name and index 0. The name is borne by a
    // row of tblMap, so the same deletion is now refused.
    QVERIFY(!CheckDeleteAllowed(mFixture->desk(), IconLink{QString(), QStringLiteral("0")}, QString(), QStringLiteral("怪名")));
    QCOMPARE(mFixture->dialogs.messages, QStringList{kRefusal});
}

// The Q_OBJECT class is declared in a source file, so moc's output has to be included below it for
// the test to link.
QTEST_MAIN(tst_IconSync)
#include "tst_iconsync.moc"
