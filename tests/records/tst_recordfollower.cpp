// An open form follows what other desks write to its table: a changed record is read again and
// shown, a new one appears in the grid, a deleted one leaves the form (said when it is the one
// shown); an edit in progress on the shown record is kept and marked, and its write is then
// refused and said; a form opened from an icon takes only records of its own name.
#include "recordsfixture.h"

#include "board/mapfollower.h"
#include "records/datacontrolbar.h"
#include "records/recordfollower.h"
#include "store/changefeed.h"
#include "store/recordset.h"
#include "store/storeerror.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>

class tst_RecordFollower : public QObject {
    Q_OBJECT

private slots:
    void init() { mFixture = std::make_unique<RecordsFixture>(); }
    void cleanup() { mFixture.reset(); }
    void followsOthersWrites_data();
    void followsOthersWrites();
    void editInProgressIsKeptAndMarked();
    void formOfAnIconTakesOnlyItsName();

private:
    void elsewhere(const QString& sql) { runSql(mFixture->databasePath(), sql); }
    void tell() { mFixture->board().follower()->feed().checkNow(); }
    // The names in the form's grid, top to bottom.
    static QStringList gridNames(RecordForm* form)
    {
        QStringList names;
        QAbstractItemModel* model = form->grdDataGrid()->model();
        const int column = form->recordset()->fieldIndex(form->category().nameColumn);
        for (int r = 0; r < model->rowCount(); ++r)
            names << model->index(r, column).data().toString();
        return names;
    }
    // The box bound to column.
    static QLineEdit* box(RecordForm* form, const QString& column)
    {
        for (int i = 0; i < form->txtFieldsCount(); ++i) {
            if (form->txtFields(i)->property("dataField").toString() == column)
                return form->txtFields(i);
        }
        return nullptr;
    }
    std::unique_ptr<RecordsFixture> mFixture;
};

void tst_RecordFollower::followsOthersWrites_data()
{
    QTest::addColumn<QString>("statement");
    QTest::addColumn<int>("current"); // the row shown when the other desk writes (0-based)
    QTest::addColumn<QStringList>("grid");
    QTest::addColumn<QString>("shown");   // the name box afterwards
    QTest::addColumn<QString>("message"); // a part of the one message, or empty for none
    const QString rename = "UPDATE [银行网点] SET [名称] = '农业银行' WHERE [名称] = '建设银行'";
    QTest::newRow("the shown record renamed")
        << rename << 1 << QStringList{"工商银行", "农业银行", "中国银行"} << "农业银行" << "";
    QTest::newRow("another record renamed")
        << rename << 0 << QStringList{"工商银行", "农业银行", "中国银行"} << "工商银行" << "";
    QTest::newRow("a record added")
        << "INSERT INTO [银行网点] ([名称]) VALUES ('招商银行')" << 2
        << QStringList{"工商银行", "建设银行", "中国银行", "招商银行"} << "中国银行" << "";
    QTest::newRow("the shown record deleted")
        << "DELETE FROM [银行网点] WHERE [名称] = '建设银行'" << 1 << QStringList{"工商银行", "中国银行"}
        << "中国银行" << "“建设银行”这条记录已在其他电脑上删除";
    QTest::newRow("the shown last record deleted")
        << "DELETE FROM [银行网点] WHERE [名称] = '中国银行'" << 2 << QStringList{"工商银行", "建设银行"}
        << "建设银行" << "“中国银行”这条记录已在其他电脑上删除";
    QTest::newRow("a record above the shown one deleted")
        << "DELETE FROM [银行网点] WHERE [名称] = '工商银行'" << 2 << QStringList{"建设银行", "中国银行"}
        << "中国银行" << "";
    QTest::newRow("another table written")
        << "UPDATE [医院] SET [名称] = 'x'" << 1 << QStringList{"工商银行", "建设银行", "中国银行"} << "建设银行" << "";
}

void tst_RecordFollower::followsOthersWrites()
{
    QFETCH(QString, statement);
    QFETCH(int, current);
    QFETCH(QStringList, grid);
    QFETCH(QString, shown);
    QFETCH(QString, message);
    const Category& bank = RecordsFixture::category(5);
    mFixture->placeIcons(bank, {"工商银行", "建设银行", "中国银行"});
    mFixture->loadMap();
    RecordForm* form = mFixture->openFromMenu(bank);
    QVERIFY(form);
    form->recordset()->setAbsolutePosition(current + 1);
    QCOMPARE(form->recordset()->currentVisibleRow(), current);

    elsewhere(statement);
    tell();
    QCOMPARE(gridNames(form), grid);
    QCOMPARE(form->nameBox()->text(), shown);
    QCOMPARE(form->recordset()->RecordCount(), grid.size());
    if (message.isEmpty()) {
        QVERIFY2(mFixture->dialogs.messages.isEmpty(), qPrintable(mFixture->dialogs.messages.join('|')));
    } else {
        QCOMPARE(mFixture->dialogs.messages.size(), 1);
        QVERIFY2(mFixture->dialogs.messages[0].contains(message), qPrintable(mFixture->dialogs.messages[0]));
    }
    // The form goes on writing: the followed rows are written back by their keys.
    typeInto(box(form, "电话"), "12345");
    QVERIFY(form->commitTextBoxes());
    try {
        form->recordset()->Update();
    } catch (const StoreError& e) {
        QFAIL(qPrintable(e.message()));
    }
    QCOMPARE(RecordsFixture::storedValue(bank, "电话", shown).toString(), QString("12345"));
}

void tst_RecordFollower::editInProgressIsKeptAndMarked()
{
    const Category& bank = RecordsFixture::category(5);
    mFixture->placeIcons(bank, {"工商银行", "建设银行"});
    mFixture->loadMap();
    RecordForm* form = mFixture->openFromMenu(bank);
    QVERIFY(form);
    QLineEdit* phone = box(form, "电话");
    typeInto(phone, "这里的电话");
    elsewhere("UPDATE [银行网点] SET [电话] = '别处的电话', [营业时间] = '9-17' WHERE [名称] = '工商银行'");
    tell();
    // Kept as typed, and marked.
    QCOMPARE(phone->text(), QString("这里的电话"));
    QCOMPARE(phone->toolTip(), RecordFollower::kMarkedTip);
    QVERIFY(mFixture->dialogs.messages.isEmpty());
    // Written (by leaving it): refused and said, as a write over another desk's change is;
    // nothing lost.
    form->datPrimaryRS()->findChild<QToolButton*>("cmdNext")->click();
    QCOMPARE(mFixture->dialogs.messages.size(), 1);
    QVERIFY(mFixture->dialogs.messages[0].contains("已被其他用户修改或删除"));
    QCOMPARE(RecordsFixture::storedValue(bank, "电话", "工商银行").toString(), QString("别处的电话"));
    // Once the record is left, it shows what the other desk wrote, unmarked.
    form->recordset()->CancelUpdate();
    form->recordset()->MoveNext();
    form->recordset()->MoveFirst();
    QCOMPARE(phone->text(), QString("别处的电话"));
    QVERIFY(phone->toolTip().isEmpty());
}

void tst_RecordFollower::formOfAnIconTakesOnlyItsName()
{
    const Category& hotel = RecordsFixture::category(0);
    mFixture->placeIcons(hotel, {"东方宾馆", "江滨酒店"});
    mFixture->loadMap();
    RecordForm* form = RecordsFixture::openFromIcon(mFixture->icon(hotel, 1));
    QVERIFY(form);
    QCOMPARE(gridNames(form), QStringList{"东方宾馆"});
    elsewhere("UPDATE [酒店宾馆] SET [电话] = '8888' WHERE [名称] = '江滨酒店'");
    elsewhere("INSERT INTO [酒店宾馆] ([名称]) VALUES ('新华酒店')");
    elsewhere("UPDATE [酒店宾馆] SET [电话] = '6666' WHERE [名称] = '东方宾馆'");
    tell();
    QCOMPARE(gridNames(form), QStringList{"东方宾馆"});
    QCOMPARE(box(form, "电话")->text(), QString("6666"));
}

QTEST_MAIN(tst_RecordFollower)
#include "tst_recordfollower.moc"
