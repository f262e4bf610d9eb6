// Tests of OpenIconRecord: the open context seen by the category operation, and its clearing.
#include "icon/opencontext.h"
#include "icon/usritem.h"
#include "seamdoubles.h"
#include "store/catalogue.h"

#include <QTest>
#include <memory>
#include <stdexcept>

namespace {

// What the operation saw during its call. The -1 defaults differ from the cleared context's index
// of 0 and from the category positions in the test rows, so a field left unset cannot pass for a
// seen value.
struct Seen {
    int calls = 0;
    int category = -1;
    QString ctlName;
    qint16 ctlIndex = -1;
    QString itemName;
    QString filter;
};

// Index 0 is also the index of a real icon, as in the mine row, so the three strings have to be
// empty as well.
bool contextIsEmpty()
{
    return gOpenCtlName.isEmpty() && gOpenCtlIndex == 0 && gOpenItemName.isEmpty()
           && gOpenFilter.isEmpty();
}

} // namespace

class tst_OpenContext : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void fillsThenClears_data();
    void fillsThenClears();
    void noCategoryMatched_data();
    void noCategoryMatched();
    void failingOperationIsReportedAndCleared();
    void noOperationInstalled();

private:
    void recordInto(Seen* seen);
    std::unique_ptr<InstalledDoubles> mDoubles;
};

// Runs before each data row, so dialog messages from one row are not counted in the next.
void tst_OpenContext::init()
{
    mDoubles = std::make_unique<InstalledDoubles>();
}

void tst_OpenContext::cleanup()
{
    // The installed operation may hold a pointer to a Seen on the finished test's stack, so it is
    // dropped before anything else.
    setCategoryOperation(nullptr);
    mDoubles.reset();
}

void tst_OpenContext::recordInto(Seen* seen)
{
    // The values are copied during the call because OpenIconRecord empties them before it returns.
    // The copies come before the comparisons: a failing QCOMPARE returns from this lambda alone,
    // and the test body still reads seen.
    setCategoryOperation([seen](const Category& category, const OpenContext& handed) {
        ++seen->calls;
        seen->category = category.position;
        seen->ctlName = gOpenCtlName;
        seen->ctlIndex = gOpenCtlIndex;
        seen->itemName = gOpenItemName;
        seen->filter = gOpenFilter;
        // The form is handed the same context the four values hold.
        QCOMPARE(handed.ctlName, gOpenCtlName);
        QCOMPARE(handed.ctlIndex, gOpenCtlIndex);
        QCOMPARE(handed.itemName, gOpenItemName);
        QCOMPARE(handed.filter, gOpenFilter);
    });
}

void tst_OpenContext::fillsThenClears_data()
{
    QTest::addColumn<QString>("arrayName");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("category");
    QTest::addColumn<QString>("filter");

    // The filter pairs the category's own field name with the caption; the index plays no part in
    // it. Index 1 with caption 酒店宾馆2 gives [名称]='酒店宾馆2'.
    QTest::newRow("hotel") << "usrHotel" << 1 << "酒店宾馆2" << 0 << "[名称]='酒店宾馆2'";
    QTest::newRow("factory") << "usrFactory" << 12 << "企业工厂13" << 1 << "[企业名称]='企业工厂13'";
    QTest::newRow("school spelt usrShool") << "usrShool" << 3 << "学校4" << 3 << "[名称]='学校4'";
    QTest::newRow("house") << "usrHouse" << 2 << "住宅区3" << 7 << "[小区名称]='住宅区3'";
    QTest::newRow("mine template") << "usrMine" << 0 << "矿产资源" << 8 << "[矿区名称]='矿产资源'";
    // 32767 is the largest qint16, so this row shows that the index survives the narrowing from
    // int.
    QTest::newRow("market, highest index") << "usrMarket" << 32767 << "大型商场" << 9
                                           << "[名称]='大型商场'";
    // Each quote inside the caption is doubled, so O'Neil's becomes O''Neil''s and does not end
    // the quoted text early.
    QTest::newRow("quote in caption") << "usrHospital" << 4 << "O'Neil's 医院" << 4
                                      << "[名称]='O''Neil''s 医院'";
    // An empty caption does not stop the operation: it runs with a filter that compares against
    // empty text.
    QTest::newRow("empty caption") << "usrBank" << 5 << "" << 5 << "[名称]=''";
}

void tst_OpenContext::fillsThenClears()
{
    QFETCH(QString, arrayName);
    QFETCH(int, index);
    QFETCH(QString, caption);
    QFETCH(int, category);
    QFETCH(QString, filter);

    usrItem icon;
    icon.setExtender(arrayName, index);
    icon.setText(caption);
    Seen seen;
    recordInto(&seen);

    OpenIconRecord(&icon);

    QCOMPARE(seen.calls, 1);
    QCOMPARE(seen.category, category);
    QCOMPARE(seen.ctlName, arrayName);
    QCOMPARE(seen.ctlIndex, qint16(index));
    QCOMPARE(seen.itemName, caption);
    QCOMPARE(seen.filter, filter);
    // The copies in seen hold the values while the globals are empty again, which shows that the
    // clearing came after the operation.
    QVERIFY(contextIsEmpty());
    QVERIFY(mDoubles->dialogs.messages.isEmpty());
}

void tst_OpenContext::noCategoryMatched_data()
{
    QTest::addColumn<QString>("arrayName");
    // Array names are matched whole and with their letter case, so a name that merely begins with
    // usrHotel finds no category.
    QTest::newRow("unknown") << "usrPark";
    QTest::newRow("letter case differs") << "usrhotel";
    QTest::newRow("longer name") << "usrHotelX";
    QTest::newRow("empty") << "";
}

void tst_OpenContext::noCategoryMatched()
{
    QFETCH(QString, arrayName);
    usrItem icon;
    icon.setExtender(arrayName, 7);
    icon.setText(QStringLiteral("某处"));
    Seen seen;
    recordInto(&seen);
    OpenIconRecord(&icon);
    QCOMPARE(seen.calls, 0);
    QVERIFY(contextIsEmpty());
}

void tst_OpenContext::failingOperationIsReportedAndCleared()
{
    usrItem icon;
    icon.setExtender(QStringLiteral("usrPost"), 2);
    icon.setText(QStringLiteral("邮政网点3"));
    setCategoryOperation([](const Category&, const OpenContext&) { throw std::runtime_error("form failed to load"); });
    OpenIconRecord(&icon); // must not throw into the mouse event
    QVERIFY(contextIsEmpty());
    // One failure gives one message, which carries the exception's own text.
    QCOMPARE(mDoubles->dialogs.messages.size(), 1);
    QVERIFY(mDoubles->dialogs.messages.first().contains(QStringLiteral("form failed to load")));
}

void tst_OpenContext::noOperationInstalled()
{
    usrItem icon;
    icon.setExtender(QStringLiteral("usrGov"), 1);
    icon.setText(QStringLiteral("行政区2"));
    // With a null operation the call must return normally and still leave the context empty.
    setCategoryOperation(nullptr);
    OpenIconRecord(&icon);
    QVERIFY(contextIsEmpty());
}

QTEST_MAIN(tst_OpenContext)
#include "tst_opencontext.moc"
