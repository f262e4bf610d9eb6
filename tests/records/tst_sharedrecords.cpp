// Two copies on one record: when another copy renamed or deleted an icon's record (with its
// tblMap row) after this copy's form read it, this copy's rename or delete is refused and said,
// and nothing the other copy wrote is lost, the icon's row included.
#include "recordsfixture.h"

#include "board/mapfollower.h"
#include "store/changefeed.h"
#include "store/currentdb.h"

#include <QPushButton>

class tst_SharedRecords : public QObject {
    Q_OBJECT

private slots:
    void init() { mFixture = std::make_unique<RecordsFixture>(); }
    void cleanup() { mFixture.reset(); }
    void renamedElsewhereFirst();
    void deletedElsewhereFirst();

private:
    // What another copy does: its own connection on the file.
    void elsewhere(const QString& sql) { runSql(mFixture->databasePath(), sql); }
    std::unique_ptr<RecordsFixture> mFixture;
};

void tst_SharedRecords::renamedElsewhereFirst()
{
    const Category& hotel = RecordsFixture::category(0);
    mFixture->placeIcons(hotel, {QStringLiteral("东方宾馆")});
    mFixture->loadMap();
    RecordForm* form = RecordsFixture::openFromIcon(mFixture->icon(hotel, 1));
    QVERIFY(form);
    elsewhere(QStringLiteral("UPDATE tblMap SET ItemName = '别处的名字' WHERE CtlName = 'usrHotel1'"));
    elsewhere(QStringLiteral("UPDATE [酒店宾馆] SET [名称] = '别处的名字'"));

    typeInto(form->nameBox(), QStringLiteral("这里的名字"));
    form->cmdUpdate()->click();
    QCOMPARE(mFixture->dialogs.messages.size(), 1);
    QVERIFY(mFixture->dialogs.messages[0].contains(QStringLiteral("已被其他用户修改或删除")));
    QCOMPARE(RecordsFixture::mapItemName(QStringLiteral("usrHotel1")), QStringLiteral("别处的名字"));
    QCOMPARE(RecordsFixture::storedNames(hotel), QStringList{QStringLiteral("别处的名字")});
    // The icon shows what the store holds once the feed tells.
    mFixture->board().follower()->feed().checkNow();
    QCOMPARE(mFixture->icon(hotel, 1)->Text(), QStringLiteral("别处的名字"));
}

void tst_SharedRecords::deletedElsewhereFirst()
{
    const Category& bank = RecordsFixture::category(5);
    mFixture->placeIcons(bank, {QStringLiteral("工商银行"), QStringLiteral("建设银行")});
    mFixture->loadMap();
    RecordForm* form = RecordsFixture::openFromIcon(mFixture->icon(bank, 1));
    QVERIFY(form);
    elsewhere(QStringLiteral("DELETE FROM tblMap WHERE CtlName = 'usrBank1'"));
    elsewhere(QStringLiteral("DELETE FROM [银行网点] WHERE [名称] = '工商银行'"));

    form->cmdDelete()->click();
    // The question, then what went wrong: the record was already gone.
    QCOMPARE(mFixture->dialogs.messages.size(), 2);
    QVERIFY(mFixture->dialogs.messages[1].contains(QStringLiteral("已被其他用户修改或删除")));
    QCOMPARE(RecordsFixture::storedNames(bank), QStringList{QStringLiteral("建设银行")});
    QCOMPARE(RecordsFixture::mapRowCount(QStringLiteral("usrBank2")), 1);
    QVERIFY(mFixture->icon(bank, 2)->Visible());
    mFixture->board().follower()->feed().checkNow();
    QVERIFY(!mFixture->icon(bank, 1)->Visible());
}

QTEST_MAIN(tst_SharedRecords)
#include "tst_sharedrecords.moc"
