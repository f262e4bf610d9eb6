// The category catalogue: order, names and the key look-ups the board and finder rely on.
#include "store/catalogue.h"

#include <QTest>

// Checks the ten category rows that Catalogue() holds and the parsing that turns an icon key such
// as usrShool12 into a category and an element index. Each data-driven test takes its rows from
// the _data slot of the same name, which Qt Test runs first and whose column names and types must
// match the QFETCH lines. The last test guards a rule between the rows themselves: no array name
// may contain another, or a key could fit two categories.
class TestCatalogue : public QObject {
    Q_OBJECT
private slots:
    void rows_data();
    void rows();
    void keyLookup_data();
    void keyLookup();
    void noArrayNameInsideAnother();
};

void TestCatalogue::rows_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("arrayName");
    QTest::addColumn<QString>("displayName");
    QTest::addColumn<QString>("nameColumn");
    QTest::addColumn<QString>("menuEntry");
    QTest::addColumn<int>("top");
    // The tops rise by 795 or 810 (1320, 2115, 2925), so a row's top does not follow from its
    // position by one fixed step.
    QTest::newRow("hotel") << 0 << "usrHotel" << "酒店宾馆" << "名称" << "mnuHotel" << 1320;
    QTest::newRow("factory") << 1 << "usrFactory" << "企业工厂" << "企业名称" << "mnuFactory" << 2115;
    QTest::newRow("gov") << 2 << "usrGov" << "行政区" << "名称" << "mnuGov" << 2925;
    // The array and menu names are spelled Shool; keyLookup_data expects usrSchool1 to find
    // nothing.
    QTest::newRow("school") << 3 << "usrShool" << "学校" << "名称" << "mnuShool" << 3720;
    QTest::newRow("hospital") << 4 << "usrHospital" << "医院" << "名称" << "mnuHospital" << 4515;
    QTest::newRow("bank") << 5 << "usrBank" << "银行网点" << "名称" << "mnuBank" << 5325;
    QTest::newRow("post") << 6 << "usrPost" << "邮政网点" << "名称" << "mnuPost" << 6120;
    QTest::newRow("house") << 7 << "usrHouse" << "住宅区" << "小区名称" << "mnuHouse" << 6915;
    QTest::newRow("mine") << 8 << "usrMine" << "矿产资源" << "矿区名称" << "mnuMine" << 7725;
    QTest::newRow("market") << 9 << "usrMarket" << "大型商场" << "名称" << "mnuMarket" << 8520;
}

void TestCatalogue::rows()
{
    QFETCH(int, position);
    QFETCH(QString, arrayName);
    QFETCH(QString, displayName);
    QFETCH(QString, nameColumn);
    QFETCH(QString, menuEntry);
    QFETCH(int, top);
    const Category& c = Catalogue().at(position);
    QCOMPARE(c.position, position);
    QCOMPARE(c.arrayName, arrayName);
    QCOMPARE(c.displayName, displayName);
    QCOMPARE(c.nameColumn, nameColumn);
    QCOMPARE(c.bracketedNameColumn, "[" + nameColumn + "]");
    QCOMPARE(c.formName, "frm" + displayName);
    QCOMPARE(c.menuEntry, menuEntry);
    QCOMPARE(c.toolboxTop, top);
    // Compares addresses, so the look-up must return the catalogue's own element, and Catalogue()
    // the same container on each call.
    QCOMPARE(CategoryByArrayName(arrayName), &c);
}

void TestCatalogue::keyLookup_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected"); // display name, empty for none
    QTest::addColumn<int>("index");        // the element index read, -1 with no category
    QTest::newRow("school 12") << "usrShool12" << "学校" << 12;
    QTest::newRow("hotel 3") << "usrHotel3" << "酒店宾馆" << 3;
    QTest::newRow("case matters") << "usrhotel3" << "" << -1;
    QTest::newRow("no category") << "lblNode1" << "" << -1;
    QTest::newRow("spelled school") << "usrSchool1" << "" << -1;
    // Index 0 is a valid result, so it cannot stand for "not found".
    QTest::newRow("template") << "usrBank0" << "银行网点" << 0;
    QTest::newRow("last index") << "usrMine32767" << "矿产资源" << 32767;
    QTest::newRow("leading zero") << "usrPost007" << "邮政网点" << 7;
    QTest::newRow("blank before digits") << "usrHotel 3" << "酒店宾馆" << 3;
    QTest::newRow("digits before the name") << "12usrMarket" << "大型商场" << 12;
    // A key whose index cannot be read names no icon, so nothing takes its row for one.
    QTest::newRow("no digits") << "usrHotel" << "" << -1;
    QTest::newRow("letters after") << "usrHotel3a" << "" << -1;
    QTest::newRow("index too large") << "usrHotel32768" << "" << -1;
    // The value would be 1, well in range: the number of digits is limited apart from the value.
    QTest::newRow("eleven digits") << "usrHotel00000000001" << "" << -1;
    QTest::newRow("minus") << "usrHotel-1" << "" << -1;
}

void TestCatalogue::keyLookup()
{
    QFETCH(QString, key);
    QFETCH(QString, expected);
    QFETCH(int, index);
    const Category* c = CategoryOfKey(key);
    // A null QString equals the empty text of the rows that expect no category.
    QCOMPARE(c ? c->displayName : QString(), expected);
    int position = -1;
    int read = -1;
    QCOMPARE(CategoryAndIndexOf(key, &position, &read), c != nullptr);
    // Without a category the outputs are not compared, so the -1 in those rows is never checked.
    if (c) {
        QCOMPARE(position, c->position);
        QCOMPARE(read, index);
    }
}

void TestCatalogue::noArrayNameInsideAnother()
{
    // Visits each pair in both orders, because containment is one-way.
    for (const Category& a : Catalogue())
        for (const Category& b : Catalogue())
            if (&a != &b)
                QVERIFY2(!a.arrayName.contains(b.arrayName), qPrintable(a.arrayName));
    // Part of an array name must not match; the whole name is needed.
    QVERIFY(!CategoryByArrayName("usrHote"));
}

QTEST_GUILESS_MAIN(TestCatalogue)
#include "tst_catalogue.moc"
