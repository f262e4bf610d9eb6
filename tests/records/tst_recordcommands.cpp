// The record commands driven without a form: a bare data control, the board and the store.
#include "recordsfixture.h"

#include "base/banner.h"
#include "records/formdata.h"
#include "records/recordcommands.h"
#include "store/datacontrol.h"
#include "store/recordset.h"

#include <QProcess>

namespace {

const QString kRefusal = QStringLiteral("该信息对应地图信息,您不能用这种方式删除她,请您点击对应的建筑图标删除她!");

// A data control prepared as a form's load prepares it, with the commands on it: from an
// icon (link and caption given) or from the menu (link "|0", no caption).
struct Commands {
    Commands(const RecordDesk& desk, const Category& c, const QString& link, const QString& caption)
        : commands(control, RecordFormData(0).deletePrompt, desk)
    {
        control.setConnectionString(gConnectionString);
        control.setTag(link);
        QString source = RecordFormData(c.position).recordSource;
        if (!caption.isEmpty())
            source += QStringLiteral(" where ") + c.bracketedNameColumn + QLatin1Char('=') + QuotedLiteral(caption);
        control.setRecordSource(source);
        control.Refresh();
        commands.setTag(caption);
        nameOrdinal = control.recordset() ? control.recordset()->fieldIndex(c.nameColumn) : -1;
    }
    // What the name box shows of the current record.
    QString currentName() const { return control.recordset()->Fields(nameOrdinal).toString(); }
    // What the user typed into the name box, handed to the current record.
    void typeName(const QString& name) { control.recordset()->setField(nameOrdinal, name); }

    DataControl control;
    RecordCommands commands;
    int nameOrdinal = -1;
};

QStringList hotelNames()
{
    return RecordsFixture::storedNames(RecordsFixture::category(0));
}

} // namespace

class tst_RecordCommands : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        mFixture = std::make_unique<RecordsFixture>();
        mFixture->placeIcons(RecordsFixture::category(0), {QStringLiteral("东方宾馆"), QStringLiteral("西湖饭店")});
        mFixture->loadMap();
    }
    void cleanup() { mFixture.reset(); }

    void update_data();
    void update();
    void updateFailureUndoes_data();
    void updateFailureUndoes();
    void renameOnAnotherDesk_data();
    void renameOnAnotherDesk();
    void deleteFromIcon();
    void deleteRefusedFromMenu();
    void deleteJudgesTheNameAfterTheQuestion();
    void deleteAnsweredNo();
    void deleteFailureUndoes();
    void add();

private:
    usrItem* hotelIcon(int index) const { return mFixture->icon(RecordsFixture::category(0), index); }

    std::unique_ptr<RecordsFixture> mFixture;
};

void tst_RecordCommands::update_data()
{
    QTest::addColumn<bool>("fromIcon");
    QTest::addColumn<QString>("newName");
    QTest::newRow("from the icon") << true << QStringLiteral("新东方宾馆");
    QTest::newRow("from the icon, a quote") << true << QStringLiteral("O'Neil's 宾馆");
    QTest::newRow("from the icon, empty") << true << QString();
    QTest::newRow("from the menu") << false << QStringLiteral("新东方宾馆");
}

void tst_RecordCommands::update()
{
    QFETCH(bool, fromIcon);
    QFETCH(QString, newName);
    Commands c(mFixture->desk(), RecordsFixture::category(0), fromIcon ? QStringLiteral("usrHotel|1") : QStringLiteral("|0"),
               fromIcon ? QStringLiteral("东方宾馆") : QString());
    QCOMPARE(c.currentName(), QStringLiteral("东方宾馆"));
    // The form hands an empty box over as an empty text; the command is given it as it is.
    c.typeName(newName.isNull() ? QStringLiteral("") : newName);

    QCOMPARE(c.commands.updateRecord(newName), fromIcon);

    QVERIFY(mFixture->dialogs.shown.empty());
    const QString expected = fromIcon ? newName : QStringLiteral("东方宾馆");
    QCOMPARE(hotelIcon(1)->Text(), expected);
    QCOMPARE(RecordsFixture::mapItemName(QStringLiteral("usrHotel1")), expected);
    QCOMPARE(hotelNames(), (QStringList{expected, QStringLiteral("西湖饭店")}));
    QCOMPARE(c.commands.Tag(), fromIcon ? expected : QString());
    QCOMPARE(hotelIcon(2)->Text(), QStringLiteral("西湖饭店"));
    QCOMPARE(RecordsFixture::mapItemName(QStringLiteral("usrHotel2")), QStringLiteral("西湖饭店"));
    // From the menu the typing stays pending in the records, unwritten.
    QCOMPARE(c.control.recordset()->editPending(), !fromIcon);
    // An empty name is stored as an empty text, never NULL.
    auto row = gCurrentDb().OpenRecordset(QStringLiteral("select ItemName from tblMap where CtlName='usrHotel1'"), 1, 3);
    QVERIFY(!row->Fields(0).isNull());
}

void tst_RecordCommands::updateFailureUndoes_data()
{
    QTest::addColumn<QStringList>("setup");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<bool>("reloaded");
    QTest::newRow("map row refused")
        << QStringList{QStringLiteral("create trigger refuse before update on tblMap "
                                      "begin select raise(abort, '地图只读'); end")}
        << QStringLiteral("地图只读") << false;
    QTest::newRow("record refused")
        << QStringList{QStringLiteral("create trigger refuse before update on [酒店宾馆] "
                                      "begin select raise(abort, '不许改名'); end")}
        << QStringLiteral("不许改名") << false;
    // The record is written, and only the commit fails: the records took the write as done.
    QTest::newRow("commit refused")
        << QStringList{QStringLiteral("create table guard_parent (id integer primary key)"),
                       QStringLiteral("create table guard_child (pid integer references guard_parent(id) "
                                      "deferrable initially deferred)"),
                       QStringLiteral("create trigger refuse after update on [酒店宾馆] "
                                      "begin insert into guard_child values (42); end"),
                       QStringLiteral("pragma foreign_keys = on")}
        << QStringLiteral("FOREIGN KEY") << true;
}

void tst_RecordCommands::updateFailureUndoes()
{
    QFETCH(QStringList, setup);
    QFETCH(QString, reason);
    QFETCH(bool, reloaded);
    for (const QString& statement : setup)
        gCurrentDb().ExeSql(statement);
    Commands c(mFixture->desk(), RecordsFixture::category(0), QStringLiteral("usrHotel|1"), QStringLiteral("东方宾馆"));
    c.typeName(QStringLiteral("新名字"));

    QVERIFY(!c.commands.updateRecord(QStringLiteral("新名字")));

    QCOMPARE(int(mFixture->dialogs.shown.size()), 1);
    const ShownMessage& m = mFixture->dialogs.shown.front();
    QVERIFY2(m.text.contains(reason), qPrintable(m.text));
    QCOMPARE(m.buttons, MsgButtons::Ok);
    QCOMPARE(hotelIcon(1)->Text(), QStringLiteral("东方宾馆"));
    QCOMPARE(RecordsFixture::mapItemName(QStringLiteral("usrHotel1")), QStringLiteral("东方宾馆"));
    QCOMPARE(hotelNames(), (QStringList{QStringLiteral("东方宾馆"), QStringLiteral("西湖饭店")}));
    QCOMPARE(c.commands.Tag(), QStringLiteral("东方宾馆"));
    // Reloaded records show what the table holds; otherwise the typing waits for a retry.
    QCOMPARE(c.control.recordset()->editPending(), !reloaded);
    QCOMPARE(c.currentName(), reloaded ? QStringLiteral("东方宾馆") : QStringLiteral("新名字"));
}

// Another desk renames the icon (its row and its record) while this desk's form, opened from
// the icon, holds the new name typed: this desk's update is refused and said, the other
// desk's name stays on the row and the record, and the icon shows it. With the record
// followed before the typing, only the row tells that this desk's icon showed the old name.
void tst_RecordCommands::renameOnAnotherDesk_data()
{
    QTest::addColumn<bool>("recordFollowed");
    QTest::newRow("record as opened") << false;
    QTest::newRow("record followed, icon not yet") << true;
}

void tst_RecordCommands::renameOnAnotherDesk()
{
    QFETCH(bool, recordFollowed);
    Commands c(mFixture->desk(), RecordsFixture::category(0), QStringLiteral("usrHotel|1"), QStringLiteral("东方宾馆"));
    QProcess desk;
    desk.start(MAP_DESK_PATH, {mFixture->databasePath(), "rename", "usrHotel1", "1", "7"});
    QVERIFY(desk.waitForFinished(60000));
    QCOMPARE(desk.exitCode(), 0);
    QCOMPARE(QString::fromUtf8(desk.readAllStandardOutput()).trimmed(), QStringLiteral("renamed 7号1"));
    if (recordFollowed) {
        // As the form's follower brings the record in step with what the other desk wrote.
        auto fresh = gCurrentDb().OpenRecordset(RecordFormData(0).recordSource + QStringLiteral(" where [编号]=?"),
                                                1, 3, {c.control.recordset()->currentKey()});
        c.control.recordset()->followRow(c.control.recordset()->currentKey(), *fresh);
        QCOMPARE(c.currentName(), QStringLiteral("7号1"));
    }
    c.typeName(QStringLiteral("新东方宾馆"));

    QVERIFY(!c.commands.updateRecord(QStringLiteral("新东方宾馆")));

    QCOMPARE(int(mFixture->dialogs.shown.size()), 1);
    const QString said = mFixture->dialogs.shown.front().text;
    QVERIFY2(said.contains(QStringLiteral("没有改名为“新东方宾馆”")) && said.contains(QStringLiteral("“7号1”")),
             qPrintable(said));
    QCOMPARE(RecordsFixture::mapItemName(QStringLiteral("usrHotel1")), QStringLiteral("7号1"));
    QCOMPARE(hotelNames(), (QStringList{QStringLiteral("7号1"), QStringLiteral("西湖饭店")}));
    QCOMPARE(hotelIcon(1)->Text(), QStringLiteral("7号1"));
    QCOMPARE(c.commands.Tag(), QStringLiteral("东方宾馆"));
    QCOMPARE(hotelIcon(2)->Text(), QStringLiteral("西湖饭店"));
}

void tst_RecordCommands::deleteFromIcon()
{
    Commands c(mFixture->desk(), RecordsFixture::category(0), QStringLiteral("usrHotel|1"), QStringLiteral("东方宾馆"));
    int asked = 0;
    QVERIFY(c.commands.deleteRecord([&asked] { ++asked; return QStringLiteral("东方宾馆"); }));

    QCOMPARE(asked, 2);
    QCOMPARE(int(mFixture->dialogs.shown.size()), 1);
    const ShownMessage& question = mFixture->dialogs.shown.front();
    QCOMPARE(question.text, QStringLiteral("您确定删除 酒店名称为东方宾馆的信息?"));
    QCOMPARE(question.buttons, MsgButtons::YesNoQuestion);
    QCOMPARE(question.title, AppBanner());
    QCOMPARE(hotelNames(), QStringList{QStringLiteral("西湖饭店")});
    QVERIFY(!hotelIcon(1)->Visible());
    QCOMPARE(RecordsFixture::mapRowCount(QStringLiteral("usrHotel1")), 0);
    QVERIFY(hotelIcon(2)->Visible());
    QCOMPARE(RecordsFixture::mapRowCount(QStringLiteral("usrHotel2")), 1);
    // The only record of the form went: none is current, and that is no failure.
    QCOMPARE(c.control.recordset()->RecordCount(), 0);
    QCOMPARE(c.control.recordset()->currentVisibleRow(), -1);
}

void tst_RecordCommands::deleteRefusedFromMenu()
{
    Commands c(mFixture->desk(), RecordsFixture::category(0), QStringLiteral("|0"), QString());
    QCOMPARE(c.currentName(), QStringLiteral("东方宾馆"));
    QVERIFY(!c.commands.deleteRecord([] { return QStringLiteral("东方宾馆"); }));

    QCOMPARE(mFixture->dialogs.messages,
             (QStringList{QStringLiteral("您确定删除 酒店名称为东方宾馆的信息?"), kRefusal}));
    QCOMPARE(mFixture->dialogs.shown.back().buttons, MsgButtons::Ok);
    QCOMPARE(mFixture->dialogs.shown.back().title, QString());
    QCOMPARE(hotelNames(), (QStringList{QStringLiteral("东方宾馆"), QStringLiteral("西湖饭店")}));
    QCOMPARE(c.control.recordset()->RecordCount(), 2);
    QVERIFY(hotelIcon(1)->Visible());
    QCOMPARE(RecordsFixture::mapRowCount(QStringLiteral("usrHotel1")), 1);
}

void tst_RecordCommands::deleteJudgesTheNameAfterTheQuestion()
{
    // The guard reads the name box again once the question is answered.
    RecordsFixture::addRecord(RecordsFixture::category(0), QStringLiteral("无名宾馆"));
    Commands c(mFixture->desk(), RecordsFixture::category(0), QStringLiteral("|0"), QString());
    QStringList names{QStringLiteral("无名宾馆"), QStringLiteral("西湖饭店")};
    QVERIFY(!c.commands.deleteRecord([&names] { return names.takeFirst(); }));
    QCOMPARE(mFixture->dialogs.messages,
             (QStringList{QStringLiteral("您确定删除 酒店名称为无名宾馆的信息?"), kRefusal}));
    QCOMPARE(hotelNames().size(), 3);
}

void tst_RecordCommands::deleteAnsweredNo()
{
    Commands c(mFixture->desk(), RecordsFixture::category(0), QStringLiteral("usrHotel|1"), QStringLiteral("东方宾馆"));
    mFixture->dialogs.msgAnswers = {MsgAnswer::No};
    int asked = 0;
    QVERIFY(!c.commands.deleteRecord([&asked] { ++asked; return QStringLiteral("东方宾馆"); }));
    QCOMPARE(asked, 1);
    QCOMPARE(int(mFixture->dialogs.shown.size()), 1);
    QCOMPARE(hotelNames(), (QStringList{QStringLiteral("东方宾馆"), QStringLiteral("西湖饭店")}));
    QVERIFY(hotelIcon(1)->Visible());
    QCOMPARE(RecordsFixture::mapRowCount(QStringLiteral("usrHotel1")), 1);
}

void tst_RecordCommands::deleteFailureUndoes()
{
    gCurrentDb().ExeSql(QStringLiteral("create trigger refuse before delete on [酒店宾馆] "
                                       "begin select raise(abort, '不许删除'); end"));
    Commands c(mFixture->desk(), RecordsFixture::category(0), QStringLiteral("usrHotel|1"), QStringLiteral("东方宾馆"));
    QVERIFY(!c.commands.deleteRecord([] { return QStringLiteral("东方宾馆"); }));

    QCOMPARE(int(mFixture->dialogs.shown.size()), 2);
    QVERIFY2(mFixture->dialogs.shown.back().text.contains(QStringLiteral("不许删除")),
             qPrintable(mFixture->dialogs.shown.back().text));
    QVERIFY(hotelIcon(1)->Visible());
    QCOMPARE(RecordsFixture::mapRowCount(QStringLiteral("usrHotel1")), 1);
    QCOMPARE(RecordsFixture::mapItemName(QStringLiteral("usrHotel1")), QStringLiteral("东方宾馆"));
    QCOMPARE(hotelNames(), (QStringList{QStringLiteral("东方宾馆"), QStringLiteral("西湖饭店")}));
    QCOMPARE(c.control.recordset()->RecordCount(), 1);
    QCOMPARE(c.currentName(), QStringLiteral("东方宾馆"));
    QCOMPARE(c.commands.Tag(), QStringLiteral("东方宾馆"));
}

void tst_RecordCommands::add()
{
    Commands c(mFixture->desk(), RecordsFixture::category(0), QStringLiteral("|0"), QString());
    c.commands.addRecord();
    QVERIFY(mFixture->dialogs.shown.empty());
    QCOMPARE(c.control.recordset()->RecordCount(), 3);
    QCOMPARE(c.control.recordset()->currentVisibleRow(), 2);
    QVERIFY(c.control.recordset()->Fields(c.nameOrdinal).isNull());

    // Without open records the command says why it cannot.
    gCurrentDb().ExeSql(QStringLiteral("drop table [大型商场]"));
    Commands broken(mFixture->desk(), RecordsFixture::category(9), QStringLiteral("|0"), QString());
    QCOMPARE(broken.commands.recordset(), nullptr);
    broken.commands.addRecord();
    QCOMPARE(int(mFixture->dialogs.shown.size()), 1);
    QCOMPARE(mFixture->dialogs.shown.front().buttons, MsgButtons::Ok);
}

QTEST_MAIN(tst_RecordCommands)
#include "tst_recordcommands.moc"
