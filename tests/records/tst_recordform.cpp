// The record form frame: the ten forms' design, opening from the menu and from icons, Form
// Show, resizing, the record counter and the bound controls.
#include "recordsfixture.h"

#include "base/banner.h"
#include "base/mainwindow.h"
#include "base/twips.h"
#include "records/datacontrolbar.h"
#include "records/formdata.h"
#include "store/datacontrol.h"
#include "store/recordset.h"
#include "store/transaction.h"

#include <QApplication>
#include <QFile>
#include <QRegularExpression>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>

namespace {

// Takes the captions through headerData in the model's own column order, so the result follows the
// query rather than the order the view happens to draw.
QStringList gridHeaders(RecordForm* form)
{
    QStringList headers;
    QAbstractItemModel* model = form->grdDataGrid()->model();
    for (int c = 0; c < model->columnCount(); ++c)
        headers << model->headerData(c, Qt::Horizontal).toString();
    return headers;
}

// The select list of a record source, in its own order.
QStringList selectList(const QString& recordSource)
{
    // Cuts the text after the first "select " and before the first " from", so "select 编号,名称 from
    // 医院 " yields 编号 and 名称. Anything behind the table name, such as a trailing blank, drops out.
    // The names are split on a bare comma and not trimmed, so a source must not put blanks after
    // its commas.
    const QString list = recordSource.section(QStringLiteral("select "), 1).section(QStringLiteral(" from"), 0, 0);
    return list.split(QLatin1Char(','));
}

} // namespace

// Qt Test calls init before and cleanup after each test function, and again for each row of a
// _data function, so no test builds on records, icons or dialogs left by another. A failed QVERIFY
// or QCOMPARE only returns from the function it stands in; that is why pointers are verified
// before they are used.
class tst_RecordForm : public QObject {
    Q_OBJECT
private slots:
    void init() { mFixture = std::make_unique<RecordsFixture>(); }
    // Runs after a failed test too, so the fixture is gone before the next init creates its
    // successor.
    void cleanup() { mFixture.reset(); }

    void design_data();
    void design();
    void recordSources_data();
    void recordSources();
    void hotelRows();
    void openFromMenu_data();
    void openFromMenu();
    void helpPageTellsTheForms();
    void openFromIcon();
    void quotedCaptionFindsExactlyItsRecord();
    void secondIconChangesNothing();
    void contextEmptyAfterEveryDoubleClick();
    void closeUnloadsAndNextShowPreparesAfresh();
    void resize_data();
    void resize();
    void centredOverMainWindow();
    void recordCounter();
    void hotelKeepsBlankCaption();
    void gridRowBecomesCurrent();
    void boxEditWrittenOnMove();
    void refusedValueGoesToErrorEvent();
    void loadFailureShownAndFormEmpty();
    void unloadResetsMousePointer();
    void largeTableReadInPlace();
    void closingWithAnEditAsks_data();
    void closingWithAnEditAsks();
    void closingWithoutAnEditAsksNothing();
    void closingKeepsARenameWithItsIcon();
    void gridNeverRenames_data();
    void gridNeverRenames();
    void leavingARenamedRecordRenamesItsIcon();

private:
    // Owned here and set only between init and cleanup.
    std::unique_ptr<RecordsFixture> mFixture;
};

// One row per category: its position in the catalogue, the form's design size in twips, the index
// of the box bound to the name column, and the number of bound boxes. Except for 酒店宾馆, the height
// grows with the boxes: seven put the grid at 60 + 320 * 7 = 2300, it ends at 3600, and the button
// strip follows at 4275 - 630 = 3645.
void tst_RecordForm::design_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("nameBox");
    QTest::addColumn<int>("boxes");
    QTest::newRow("酒店宾馆") << 0 << 7260 << 5220 << 5 << 6;
    QTest::newRow("企业工厂") << 1 << 5745 << 4275 << 6 << 7;
    QTest::newRow("行政区") << 2 << 5745 << 4605 << 5 << 8;
    QTest::newRow("学校") << 3 << 5745 << 4920 << 3 << 9;
    QTest::newRow("医院") << 4 << 5745 << 3315 << 1 << 4;
    QTest::newRow("银行网点") << 5 << 5745 << 3315 << 1 << 4;
    QTest::newRow("邮政网点") << 6 << 5745 << 3315 << 1 << 4;
    QTest::newRow("住宅区") << 7 << 5745 << 3960 << 1 << 6;
    QTest::newRow("矿产资源") << 8 << 5745 << 3960 << 3 << 6;
    QTest::newRow("大型商场") << 9 << 5745 << 3645 << 2 << 5;
}

void tst_RecordForm::design()
{
    QFETCH(int, position);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, nameBox);
    QFETCH(int, boxes);
    const Category& c = RecordsFixture::category(position);
    // Built directly and not shown, so the geometry below is the design itself, before opening or
    // resizing can move anything.
    RecordForm form(c, mFixture->desk());

    QCOMPARE(form.objectName(), c.formName);
    QCOMPARE(form.windowTitle(), c.displayName);
    // Expected values are converted with the form as reference widget, as its own layout is in
    // twips, so the test doesn't depend on one fixed pixel size.
    QCOMPARE(form.size(), QSize(twipsToPixels(width, &form), twipsToPixels(height, &form)));
    QCOMPARE(form.txtFieldsCount(), boxes);
    QCOMPARE(form.nameBoxIndex(), nameBox);
    QCOMPARE(form.nameBox()->property("dataField").toString(), c.nameColumn);
    QCOMPARE(form.txtFields(0)->property("dataField").toString(), QStringLiteral("编号"));
    QVERIFY(!form.txtFields(0)->isEnabled());
    for (int i = 0; i < boxes; ++i) {
        // The object name ends in the index, and the lookup by name must give the same widget as
        // the accessor. A missing box fails the next comparison before it is dereferenced.
        QLineEdit* box = form.findChild<QLineEdit*>(QStringLiteral("txtFields_%1").arg(i));
        QCOMPARE(box, form.txtFields(i));
        QCOMPARE(box->property("index").toInt(), i);
        QCOMPARE(form.lblLabels(i)->text(), box->property("dataField").toString() + QLatin1Char(':'));
        QCOMPARE(form.lblLabels(i)->y(), box->y());
        QCOMPARE(box->geometry(), twipsRect(2040, form.formData().fieldTops.at(i), 3375, 285, &form));
        // Boxes stand 320 twips apart in index order, so box 3 is at 60 + 960 = 1020. The hotel
        // form is left out because its rows don't follow the index; hotelRows checks them.
        if (position != 0)
            QCOMPARE(form.formData().fieldTops.at(i), 60.0f + 320 * i);
    }
    // Outside the hotel form the grid starts where one more box would have stood: with four boxes
    // at 60 + 1280 = 1340, which is 35 twips below the last box's lower edge at 1020 + 285.
    const float gridTop = position == 0 ? 2040 : 60 + 320 * boxes;
    QCOMPARE(form.grdDataGrid()->geometry(),
             position == 0 ? twipsRect(120, 2040, 6720, 2505, &form) : twipsRect(0, gridTop, 5765, 1300, &form));

    // The button strip: cmdAdd hidden, the others with their access keys at their places.
    struct Button { QPushButton* button; const char* caption; int left; };
    const Button buttons[] = {{form.cmdAdd(), "添加(&A)", 59},
                              {form.cmdUpdate(), "更新(&U)", 1239},
                              {form.cmdDelete(), "删除(&D)", 2419},
                              {form.cmdClose(), "关闭(&C)", 3600}};
    // Positions are relative to picButtons, which is why each button's parent is checked before
    // its geometry. The ampersand in a caption marks the access key and is part of text().
    for (const Button& b : buttons) {
        QCOMPARE(b.button->parentWidget(), form.picButtons());
        QCOMPARE(b.button->text(), QString::fromUtf8(b.caption));
        QCOMPARE(b.button->geometry(), twipsRect(b.left, 0, 1095, 300, &form));
    }
    // isHidden reports an explicit hide. isVisible would be false for all four buttons here, since
    // the form itself has not been shown.
    QVERIFY(form.cmdAdd()->isHidden());
    QVERIFY(!form.cmdUpdate()->isHidden());
    // The strip and the data bar meet without a gap: on a form 3315 twips high the strip runs from
    // 2685 to 2985 and the bar from there to the lower edge.
    QCOMPARE(form.picButtons()->geometry(), twipsRect(0, height - 630, width, 300, &form));
    QCOMPARE(form.datPrimaryRS()->geometry(), twipsRect(0, height - 330, width, 330, &form));
    // With no records loaded the caption is a single blank, not an empty string.
    QCOMPARE(form.datPrimaryRS()->Caption(), QStringLiteral(" "));
}

void tst_RecordForm::recordSources_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("source");
    // Entry i belongs to category i, so the list must keep the catalogue's order and have an entry
    // for every category. Trailing blanks count, because the test compares the whole text.
    const char* sources[] = {
        "select 编号,名称,电话,电子邮箱,房间数目,级别 from 酒店宾馆",
        "select 编号,企业名称,产品,电话,概况,类型,排污指标 from 企业工厂 ",
        "select 编号,名称,包含景点,政府驻地,地区概况,面积,人口分布,人口总数 from 行政区 ",
        "select 编号,名称,电话,概况,学生总数,院系设置,占地面积,重点实验室,重点专业 from 学校",
        "select 编号,名称,电话,级别 from 医院 ",
        "select 编号,名称,电话,营业时间 from 银行网点",
        "select 编号,名称,电话,营业时间 from 邮政网点",
        "select 编号,小区名称,概况,入住人数,物业公司名称,住宅面积 from 住宅区 ",
        "select 编号,矿区名称,储量,概况,矿物类别,年产量 from 矿产资源",
        "select 编号,电话,名称,营业面积,营业时间 from 大型商场",
    };
    for (int i = 0; i < kCategoryCount; ++i)
        QTest::newRow(qPrintable(RecordsFixture::category(i).displayName)) << i << QString::fromUtf8(sources[i]);
}

void tst_RecordForm::recordSources()
{
    QFETCH(int, position);
    QFETCH(QString, source);
    const Category& c = RecordsFixture::category(position);
    // The temporary form shows the source as designed, with nothing opened, and is destroyed
    // before the menu opens a form of the same category.
    QCOMPARE(RecordForm(c, mFixture->desk()).dataControl()->RecordSource(), source);

    // Opened, the grid follows the select list while the boxes keep their own order.
    RecordsFixture::addRecord(c, QStringLiteral("甲"));
    RecordForm* form = mFixture->openFromMenu(c);
    QVERIFY(form);
    // The two orders really differ: on the hotel form the name is column 1 of the grid but box 5.
    QCOMPARE(gridHeaders(form), selectList(source));
    QStringList boxColumns;
    for (int i = 0; i < form->txtFieldsCount(); ++i)
        boxColumns << form->txtFields(i)->property("dataField").toString();
    QCOMPARE(boxColumns, form->formData().fieldColumns);
    const QStringList selected = selectList(source);
    // Compared as sets because only the order may differ: each selected column needs a box, and no
    // box may be bound to a column the query doesn't deliver.
    QCOMPARE(QSet<QString>(boxColumns.begin(), boxColumns.end()),
             QSet<QString>(selected.begin(), selected.end()));
    QCOMPARE(form->nameBox()->text(), QStringLiteral("甲"));
}

void tst_RecordForm::hotelRows()
{
    // Unlike the other forms, the row of a box can't be derived from its index here, so the
    // expected order is spelled out.
    RecordForm form(RecordsFixture::category(0), mFixture->desk());
    // The hotel form's own order: 编号, then the name box, then the rest, 327 apart.
    const int order[] = {0, 5, 1, 2, 3, 4};
    // Row 1 holds box 5 at 60 + 327 = 387 twips, and the last row holds box 4 at 60 + 1635 = 1695.
    for (int row = 0; row < 6; ++row)
        QCOMPARE(form.txtFields(order[row])->geometry().top(), twipsToPixels(60 + 327 * row, &form));
}

void tst_RecordForm::openFromMenu_data()
{
    QTest::addColumn<int>("position");
    for (int i = 0; i < kCategoryCount; ++i)
        QTest::newRow(qPrintable(RecordsFixture::category(i).displayName)) << i;
}

// Opening from the menu shows the whole table and ties the form to no icon, even though an icon
// for one of the records exists.
void tst_RecordForm::openFromMenu()
{
    QFETCH(int, position);
    const Category& c = RecordsFixture::category(position);
    for (const char* name : {"甲", "乙", "丙"})
        RecordsFixture::addRecord(c, QString::fromUtf8(name));
    // With false the icon gets no record of its own; the count below stays at the three added by
    // the loop.
    mFixture->placeIcons(c, {QStringLiteral("乙")}, false);
    mFixture->loadMap();

    RecordForm* form = mFixture->openFromMenu(c);
    QVERIFY(form);
    QVERIFY(form->isVisible());
    QVERIFY(!form->parentWidget());
    QVERIFY(form->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    // No icon means an empty Tag. The control's Tag has the form name|index, so an empty name and
    // index 0 give "|0"; compare "usrFactory|2" in openFromIcon.
    QCOMPARE(form->Tag(), QString());
    QCOMPARE(form->dataControl()->Tag(), QStringLiteral("|0"));
    // The source carries no where clause, which is what makes all three records appear.
    QCOMPARE(form->dataControl()->RecordSource(), form->formData().recordSource);
    QCOMPARE(form->dataControl()->ConnectionString(), gConnectionString);
    QVERIFY(!gConnectionString.isEmpty());
    QCOMPARE(form->recordset()->RecordCount(), 3);
    QCOMPARE(form->grdDataGrid()->model()->rowCount(), 3);
    // The name can't be edited in a form opened from the menu. Opened from an icon the same box is
    // enabled, because a rename there also has to reach that icon.
    QVERIFY(!form->nameBox()->isEnabled());
    QVERIFY(!form->txtFields(0)->isEnabled());
    QCOMPARE(form->nameBox()->text(), QStringLiteral("甲"));
}

// What the help page says of the record forms is what every form shows: the buttons it names
// with their captions as they read, the text boxes above the grid, no field no form has.
void tst_RecordForm::helpPageTellsTheForms()
{
    QFile page(QStringLiteral(HELP_PAGE));
    // HELP_PAGE must expand to a string literal holding the page's path, since QStringLiteral
    // accepts nothing else.
    QVERIFY(page.open(QIODevice::ReadOnly));
    const QString help = QString::fromUtf8(page.readAll());
    // Matches a caption in Chinese quotes that ends in a capital letter in brackets, with one to
    // eight characters before the bracket: “更新(U)” is captured as 更新(U).
    static const QRegularExpression quotedButton(QStringLiteral("“([^”]{1,8}\\([A-Z]\\))”"));
    QStringList named;
    for (auto it = quotedButton.globalMatch(help); it.hasNext();)
        named << it.next().captured(1);
    // Makes sure the expression found something. With an empty list the loop over the named
    // buttons would pass without checking anything.
    QVERIFY2(named.contains(QStringLiteral("更新(U)")) && named.contains(QStringLiteral("删除(D)")),
             qPrintable(named.join(' ')));
    QVERIFY(help.contains(QStringLiteral("表格上面的文本框")));
    QStringList fields;
    for (int position = 0; position < 10; ++position) {
        const Category& c = RecordsFixture::category(position);
        RecordForm* form = mFixture->openFromMenu(c);
        QVERIFY(form);
        QStringList captions;
        // Removing the ampersand turns 更新(&U) into 更新(U), the way the page prints it. findChildren
        // also returns nested and hidden buttons, so cmdAdd counts as present here.
        for (const QPushButton* b : form->findChildren<QPushButton*>())
            captions << b->text().remove(QLatin1Char('&'));
        for (const QString& button : std::as_const(named))
            QVERIFY2(captions.contains(button), qPrintable(c.displayName + ": " + button));
        // Holds the page to its phrase about the text boxes above the grid: the lower edge of each
        // box must lie above the grid's upper edge.
        for (int i = 0; i < form->txtFieldsCount(); ++i)
            QVERIFY(form->txtFields(i)->geometry().bottom() < form->grdDataGrid()->geometry().top());
        // Label texts are collected over all ten forms, as the page describes them together and a
        // field may occur on only some of them.
        for (const QLabel* l : form->findChildren<QLabel*>())
            fields << l->text();
        form->close();
    }
    // A field the page names is one some form has.
    for (const char* word : {"地址", "电话", "电子邮箱", "房间数目", "级别"}) {
        const QString w = QString::fromUtf8(word);
        // Works both ways: a word on the page needs a label containing it, and a labelled field
        // among these words must be on the page. 地址 is in none of the record sources, so with no
        // such label the page must not mention it.
        QCOMPARE(help.contains(w), !fields.filter(w).isEmpty());
    }
}

// The table ends up with four records, two of them named 钢厂. 钢厂一 is there to expose a filter that
// matches by prefix, and 纺织厂 one that doesn't filter at all.
void tst_RecordForm::openFromIcon()
{
    const Category& c = RecordsFixture::category(1);
    RecordsFixture::addRecord(c, QStringLiteral("钢厂一"));
    mFixture->placeIcons(c, {QStringLiteral("纺织厂"), QStringLiteral("钢厂")});
    RecordsFixture::addRecord(c, QStringLiteral("钢厂"));
    mFixture->loadMap();

    RecordForm* form = RecordsFixture::openFromIcon(mFixture->icon(c, 2));
    QVERIFY(form);
    QCOMPARE(form->Tag(), QStringLiteral("钢厂"));
    // Control name and index of the icon that was double-clicked, joined by a bar; 钢厂 was placed
    // second, hence 2.
    QCOMPARE(form->dataControl()->Tag(), QStringLiteral("usrFactory|2"));
    QCOMPARE(form->dataControl()->RecordSource(),
             form->formData().recordSource + QStringLiteral(" where [企业名称]='钢厂'"));
    // Exactly the records of that name: two here, none of the others.
    QCOMPARE(form->recordset()->RecordCount(), 2);
    QCOMPARE(form->grdDataGrid()->model()->rowCount(), 2);
    // Only the name box is unlocked by opening from an icon; the number in box 0 stays disabled
    // either way.
    QVERIFY(form->nameBox()->isEnabled());
    QVERIFY(!form->txtFields(0)->isEnabled());
    QCOMPARE(form->nameBox()->text(), QStringLiteral("钢厂"));
}

// The caption holds quotes, which would end a text literal early if they were put into the filter
// unchanged. The two other records are near misses, one shorter and one continuing with quotes and
// a condition, so a count of 1 shows that the whole caption was compared as plain text.
void tst_RecordForm::quotedCaptionFindsExactlyItsRecord()
{
    const Category& c = RecordsFixture::category(4);
    RecordsFixture::addRecord(c, QStringLiteral("O'Brien"));
    RecordsFixture::addRecord(c, QStringLiteral("O'Brien's' or '1'='1"));
    mFixture->placeIcons(c, {QStringLiteral("O'Brien's")});
    mFixture->loadMap();

    RecordForm* form = RecordsFixture::openFromIcon(mFixture->icon(c, 1));
    QVERIFY(form);
    QCOMPARE(form->recordset()->RecordCount(), 1);
    QCOMPARE(form->nameBox()->text(), QStringLiteral("O'Brien's"));
    QCOMPARE(form->Tag(), QStringLiteral("O'Brien's"));
}

// There is one form per category at a time. While it is open, another icon or the menu returns
// that same form, and its Tag, filter and enabled boxes stay those of the first opening.
void tst_RecordForm::secondIconChangesNothing()
{
    const Category& c = RecordsFixture::category(0);
    mFixture->placeIcons(c, {QStringLiteral("东方宾馆"), QStringLiteral("西湖饭店")});
    mFixture->loadMap();

    RecordForm* form = RecordsFixture::openFromIcon(mFixture->icon(c, 1));
    QVERIFY(form);
    QCOMPARE(RecordsFixture::openFromIcon(mFixture->icon(c, 2)), form);
    QCOMPARE(form->Tag(), QStringLiteral("东方宾馆"));
    QCOMPARE(form->dataControl()->Tag(), QStringLiteral("usrHotel|1"));
    QCOMPARE(form->recordset()->RecordCount(), 1);
    QCOMPARE(form->nameBox()->text(), QStringLiteral("东方宾馆"));

    // The menu only brings it forward too.
    QCOMPARE(mFixture->openFromMenu(c), form);
    QCOMPARE(form->recordset()->RecordCount(), 1);
    // A fresh opening from the menu would have disabled this box, so its being enabled shows that
    // the form was not prepared again.
    QVERIFY(form->nameBox()->isEnabled());
}

void tst_RecordForm::contextEmptyAfterEveryDoubleClick()
{
    const Category& c = RecordsFixture::category(3);
    mFixture->placeIcons(c, {QStringLiteral("第一中学")});
    mFixture->loadMap();

    // The four globals must be blank after every outcome of OpenIconRecord: a form opened, a form
    // already open, or a control name that fits no category.
    const auto contextIsEmpty = [] {
        return gOpenCtlName.isEmpty() && gOpenCtlIndex == 0 && gOpenItemName.isEmpty() && gOpenFilter.isEmpty();
    };
    OpenIconRecord(mFixture->icon(c, 1));
    QVERIFY(RecordsFixture::form(c));
    QVERIFY(contextIsEmpty());
    OpenIconRecord(mFixture->icon(c, 1)); // already open
    QVERIFY(contextIsEmpty());

    // usrNowhere is the control name of no category, so this double-click must open nothing and
    // still leave the context empty.
    usrItem stray;
    stray.setExtender(QStringLiteral("usrNowhere"), 4);
    stray.setText(QStringLiteral("无"));
    OpenIconRecord(&stray);
    QVERIFY(contextIsEmpty());
    int loaded = 0;
    // Adds one for each category with a loaded form. The result 1 is the school form from the
    // first double-click; the stray icon has added none.
    for (const Category& each : Catalogue())
        loaded += LoadedCategoryForm(each) != nullptr;
    QCOMPARE(loaded, 1);
}

void tst_RecordForm::closeUnloadsAndNextShowPreparesAfresh()
{
    const Category& c = RecordsFixture::category(5);
    mFixture->placeIcons(c, {QStringLiteral("中山路支行"), QStringLiteral("北站支行")});
    mFixture->loadMap();

    RecordForm* form = RecordsFixture::openFromIcon(mFixture->icon(c, 1));
    QVERIFY(form);
    // QPointer turns null when the object is destroyed, which tells a real deletion from a form
    // that is merely hidden.
    QPointer<RecordForm> first(form);
    QTest::mouseClick(form->cmdClose(), Qt::LeftButton);
    QCOMPARE(LoadedCategoryForm(c), nullptr);
    // The form counts as unloaded at once but is deleted later through the event queue. The test
    // doesn't return to an event loop in between, so it delivers the deferred deletions itself.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(first.isNull());

    // Window close box: the same unload.
    form = mFixture->openFromMenu(c);
    QVERIFY(form);
    // Both records again: the filter of the icon that opened the first form must not survive its
    // unloading.
    QCOMPARE(form->recordset()->RecordCount(), 2);
    QCOMPARE(form->dataControl()->Tag(), QStringLiteral("|0"));
    QVERIFY(form->close());
    QCOMPARE(LoadedCategoryForm(c), nullptr);

    form = RecordsFixture::openFromIcon(mFixture->icon(c, 2));
    QVERIFY(form);
    QCOMPARE(form->Tag(), QStringLiteral("北站支行"));
    QCOMPARE(form->recordset()->RecordCount(), 1);
}

// The hotel form stands for the grid with a left margin; the other two have seven and four boxes
// and so start their grids at different heights.
void tst_RecordForm::resize_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("gridLeft");
    QTest::newRow("酒店宾馆") << 0 << 120;
    QTest::newRow("企业工厂") << 1 << 0;
    QTest::newRow("医院") << 4 << 0;
}

void tst_RecordForm::resize()
{
    QFETCH(int, position);
    QFETCH(int, gridLeft);
    const Category& c = RecordsFixture::category(position);
    RecordForm* form = mFixture->openFromMenu(c);
    QVERIFY(form);
    QTableView* grid = form->grdDataGrid();
    const float gridTop = form->formData().gridTop;

    form->resize(twipsToPixels(9000, form), twipsToPixels(7000, form));
    QCoreApplication::processEvents();
    // The size is read back from the form instead of reusing 9000 and 7000, because the conversion
    // to whole pixels rounds and the layout works from the real size.
    const double scaleWidth = pixelsToTwips(form->width(), form);
    const double scaleHeight = pixelsToTwips(form->height(), form);
    // The grid takes what is left under its top after the bar (330), a gap (30) and the strip
    // (300). On the hospital form, 7000 - 1340 - 660 leaves 5000 twips, before rounding.
    const QRect expected =
        twipsRect(gridLeft, gridTop, scaleWidth, scaleHeight - gridTop - 330 - 30 - 300, form);
    QCOMPARE(grid->geometry(), expected);
    // The hotel grid keeps its left edge, so it reaches 120 twips beyond the client area.
    QCOMPARE(grid->geometry().right() + 1 - form->width(), twipsToPixels(gridLeft, form));
    QCOMPARE(form->datPrimaryRS()->geometry(), twipsRect(0, scaleHeight - 330, scaleWidth, 330, form));
    QCOMPARE(form->picButtons()->geometry(), twipsRect(0, scaleHeight - 630, scaleWidth, 300, form));

    // Too low for the grid: it keeps its last valid height (and still follows the width).
    form->resize(twipsToPixels(8000, form), twipsToPixels(gridTop + 300, form));
    QCoreApplication::processEvents();
    // The form is only 300 twips higher than the grid's top while bar, gap and strip need 660, so
    // the computed height would be -360. The grid must keep the height from the previous step.
    QCOMPARE(grid->height(), expected.height());
    QCOMPARE(grid->y(), expected.y());
    // Only the width of this rectangle is used; its top and height are placeholders.
    QCOMPARE(grid->width(), twipsRect(gridLeft, 0, pixelsToTwips(form->width(), form), 1, form).width());
}

void tst_RecordForm::centredOverMainWindow()
{
    QWidget main;
    main.setGeometry(100, 80, 1200, 900);
    // The main window is needed only while the form opens, when the position is worked out.
    setMainWindow(&main);
    const Category& c = RecordsFixture::category(6);
    RecordForm* form = mFixture->openFromMenu(c);
    // Reset before the next check: if that failed and returned first, the global would keep
    // pointing at a local widget that no longer exists.
    setMainWindow(nullptr);
    QVERIFY(form);
    const QRect outer = main.frameGeometry();
    const QPoint centre = outer.center();
    const QRect own = form->frameGeometry();
    // Centred before it is shown, when the window's frame is not known yet: the frame the
    // window system adds afterwards may shift it by half the frame's size.
    const int slackX = (own.width() - form->width()) / 2 + 1;
    // Half of what the frame adds, plus one pixel for rounding in the integer centres: a frame
    // adding 38 pixels in height allows 20.
    const int slackY = (own.height() - form->height()) / 2 + 1;
    QVERIFY2(qAbs(own.center().x() - centre.x()) <= slackX && qAbs(own.center().y() - centre.y()) <= slackY,
             qPrintable(QStringLiteral("form centre %1,%2 main centre %3,%4")
                            .arg(own.center().x()).arg(own.center().y()).arg(centre.x()).arg(centre.y())));
}

void tst_RecordForm::recordCounter()
{
    const Category& c = RecordsFixture::category(1);
    for (const char* name : {"一厂", "二厂", "三厂"})
        RecordsFixture::addRecord(c, QString::fromUtf8(name));
    RecordForm* form = mFixture->openFromMenu(c);
    QVERIFY(form);
    DataControl* dc = form->dataControl();
    // The caption counts from 1, whereas rows in the recordset and grid count from 0.
    QCOMPARE(form->datPrimaryRS()->Caption(), QStringLiteral("Record: 1"));
    dc->moveNext();
    QCOMPARE(dc->Caption(), QStringLiteral("Record: 2"));
    dc->moveLast();
    QCOMPARE(dc->Caption(), QStringLiteral("Record: 3"));
    dc->movePrevious();
    QCOMPARE(dc->Caption(), QStringLiteral("Record: 2"));
    QCOMPARE(form->nameBox()->text(), QStringLiteral("二厂"));
    // Past the end: the caption shows what the recordset reports for no current record.
    form->recordset()->MoveLast();
    // Moves the recordset itself past its last record, without the bar, so the caption and boxes
    // have to follow the recordset's own change.
    form->recordset()->MoveNext();
    QVERIFY(form->recordset()->eof());
    QCOMPARE(dc->Caption(), QStringLiteral("Record: %1").arg(form->recordset()->AbsolutePosition()));
    QVERIFY(form->recordset()->AbsolutePosition() < 0);
    // With no current record the bound boxes are emptied instead of keeping the last record's
    // values.
    QCOMPARE(form->nameBox()->text(), QString());
    QVERIFY(mFixture->dialogs.shown.empty());
}

// The hotel form has no record counter. The changed name shows that the move did take place while
// the caption kept its single blank.
void tst_RecordForm::hotelKeepsBlankCaption()
{
    const Category& c = RecordsFixture::category(0);
    RecordsFixture::addRecord(c, QStringLiteral("一号"));
    RecordsFixture::addRecord(c, QStringLiteral("二号"));
    RecordForm* form = mFixture->openFromMenu(c);
    QVERIFY(form);
    form->dataControl()->moveNext();
    QCOMPARE(form->nameBox()->text(), QStringLiteral("二号"));
    QCOMPARE(form->dataControl()->Caption(), QStringLiteral(" "));
}

void tst_RecordForm::gridRowBecomesCurrent()
{
    const Category& c = RecordsFixture::category(7);
    for (const char* name : {"甲小区", "乙小区", "丙小区"})
        RecordsFixture::addRecord(c, QString::fromUtf8(name));
    RecordForm* form = mFixture->openFromMenu(c);
    QVERIFY(form);
    QTableView* grid = form->grdDataGrid();
    QCOMPARE(grid->currentIndex().row(), 0);

    // Selecting a row also makes it the current one, and through it the recordset's record: row 2
    // is shown as Record: 3.
    grid->selectRow(2);
    QCOMPARE(form->recordset()->currentVisibleRow(), 2);
    QCOMPARE(form->nameBox()->text(), QStringLiteral("丙小区"));
    QCOMPARE(form->dataControl()->Caption(), QStringLiteral("Record: 3"));

    // And the grid follows moves made by the bar.
    form->dataControl()->moveFirst();
    QCOMPARE(grid->currentIndex().row(), 0);
}

void tst_RecordForm::boxEditWrittenOnMove()
{
    const Category& c = RecordsFixture::category(4);
    RecordsFixture::addRecord(c, QStringLiteral("人民医院"));
    RecordsFixture::addRecord(c, QStringLiteral("中医院"));
    RecordForm* form = mFixture->openFromMenu(c);
    QVERIFY(form);
    QLineEdit* phone = form->txtFields(2);
    QCOMPARE(phone->property("dataField").toString(), QStringLiteral("电话"));
    typeInto(phone, QStringLiteral("0571-8888"));
    // The bar's move hands the typing over and writes the record it leaves.
    form->datPrimaryRS()->findChild<QToolButton*>(QStringLiteral("cmdNext"))->click();
    QCOMPARE(form->nameBox()->text(), QStringLiteral("中医院"));
    // The second hospital was stored without a phone number, so an empty box shows that the typing
    // stayed with the record it was meant for.
    QCOMPARE(phone->text(), QString());
    // Reads the stored value by the record's name instead of asking the form, which could still
    // show text that was never written.
    QCOMPARE(LookupValue(QStringLiteral("电话"), c.displayName, QStringLiteral("名称=?"), {QStringLiteral("人民医院")}),
             QStringLiteral("0571-8888"));

    // An edit in the grid is written when the grid moves to another record.
    QAbstractItemModel* model = form->grdDataGrid()->model();
    // Row 1 is the current record after the move, and column 3 is 级别 in this category's select
    // list. The value reaches the bound box at once, but the table only when the grid moves on.
    QVERIFY(model->setData(model->index(1, 3), QStringLiteral("三级甲等")));
    QCOMPARE(form->txtFields(3)->text(), QStringLiteral("三级甲等"));
    form->grdDataGrid()->selectRow(0);
    QCOMPARE(LookupValue(QStringLiteral("级别"), c.displayName, QStringLiteral("名称=?"), {QStringLiteral("中医院")}),
             QStringLiteral("三级甲等"));
    QVERIFY(mFixture->dialogs.shown.empty());
}

void tst_RecordForm::refusedValueGoesToErrorEvent()
{
    const Category& c = RecordsFixture::category(0);
    RecordsFixture::addRecord(c, QStringLiteral("一号"));
    RecordsFixture::addRecord(c, QStringLiteral("二号"));
    RecordForm* form = mFixture->openFromMenu(c);
    QVERIFY(form);
    QLineEdit* rooms = form->txtFields(3);
    QCOMPARE(rooms->property("dataField").toString(), QStringLiteral("房间数目"));
    // Text in a column that takes a number: the move has to write it first, fails, and must
    // therefore not happen.
    typeInto(rooms, QStringLiteral("很多"));
    form->datPrimaryRS()->findChild<QToolButton*>(QStringLiteral("cmdNext"))->click();

    // One refused value gives one message, which names the column so that the user can find the
    // box.
    QCOMPARE(int(mFixture->dialogs.shown.size()), 1);
    const ShownMessage& m = mFixture->dialogs.shown.front();
    QVERIFY2(m.text.startsWith(QStringLiteral("Data error event hit err:")), qPrintable(m.text));
    QVERIFY2(m.text.contains(QStringLiteral("房间数目")), qPrintable(m.text));
    QCOMPARE(m.buttons, MsgButtons::Ok);
    QCOMPARE(m.title, QString());
    QCOMPARE(form->nameBox()->text(), QStringLiteral("一号"));
    auto stored = gCurrentDb().OpenRecordset(QStringLiteral("select 房间数目 from 酒店宾馆 where 名称='一号'"), 1, 3);
    // The stored field was empty before and must still be; the refused text may not get in, not
    // even partly.
    QVERIFY(stored->Fields(0).isNull());
}

void tst_RecordForm::loadFailureShownAndFormEmpty()
{
    const Category& c = RecordsFixture::category(9);
    // With the table gone, the load on opening has to fail. The form must open all the same, with
    // the error shown once, no recordset and an empty grid.
    gCurrentDb().ExeSql(QStringLiteral("drop table [%1]").arg(c.displayName));
    RecordForm* form = mFixture->openFromMenu(c);
    QVERIFY(form);
    QCOMPARE(int(mFixture->dialogs.shown.size()), 1);
    QVERIFY(mFixture->dialogs.shown.front().text.startsWith(QStringLiteral("Data error event hit err:")));
    QCOMPARE(form->recordset(), nullptr);
    QCOMPARE(form->grdDataGrid()->model()->rowCount(), 0);
    // The commands have nothing to work on and say so instead of failing silently.
    mFixture->dialogs.msgAnswers = {MsgAnswer::Yes};
    form->cmdDelete_Click();
    // One message came from the failed load, so the delete command must add at least two, although
    // it has no recordset to work on.
    QVERIFY(mFixture->dialogs.shown.size() >= 3);
}

void tst_RecordForm::unloadResetsMousePointer()
{
    RecordForm* form = mFixture->openFromMenu(RecordsFixture::category(8));
    QVERIFY(form);
    // Override cursors form a stack, and overrideCursor is null only when it is empty. Two are set
    // so that restoring just one on unload would be noticed.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QApplication::setOverrideCursor(Qt::SizeAllCursor);
    form->cmdClose_Click();
    QCOMPARE(QApplication::overrideCursor(), nullptr);
}

void tst_RecordForm::largeTableReadInPlace()
{
    const Category& c = RecordsFixture::category(5);
    {
        // One transaction spans all inserts, so they are not committed one by one. It must be
        // committed and its scope left before the form reads the table.
        Transaction t(gCurrentDb().connectionName());
        for (int i = 0; i < 20000; ++i)
            gCurrentDb().ExeSql(QStringLiteral("insert into [银行网点] (名称, 电话) values (?, ?)"),
                                {QStringLiteral("网点%1").arg(i), QString::number(i)});
        t.commit();
    }
    RecordForm* form = mFixture->openFromMenu(c);
    QVERIFY(form);
    QAbstractItemModel* model = form->grdDataGrid()->model();
    // The full count has to be there at once; a model that fetches its rows in batches would
    // report fewer until it is scrolled.
    QCOMPARE(model->rowCount(), 20000);
    QCOMPARE(model->data(model->index(19999, 1)).toString(), QStringLiteral("网点19999"));
    form->grdDataGrid()->scrollToBottom();
    form->grdDataGrid()->selectRow(19999);
    QCOMPARE(form->nameBox()->text(), QStringLiteral("网点19999"));
    QCOMPARE(form->dataControl()->Caption(), QStringLiteral("Record: 20000"));
}

// Each answer occurs twice, once with typing in a box and once in a grid cell, and the two rows
// close the form in different ways. Every answer is thus tried with both kinds of edit and both
// ways of closing.
void tst_RecordForm::closingWithAnEditAsks_data()
{
    QTest::addColumn<bool>("inCell");   // typed into a grid cell, else into a bound box
    QTest::addColumn<bool>("closeBox"); // the window's close box, else 关闭(&C)
    QTest::addColumn<MsgAnswer>("answer");
    QTest::newRow("box, 关闭, 是") << false << false << MsgAnswer::Yes;
    QTest::newRow("box, close box, 否") << false << true << MsgAnswer::No;
    QTest::newRow("box, 关闭, 取消") << false << false << MsgAnswer::Cancel;
    QTest::newRow("cell, close box, 是") << true << true << MsgAnswer::Yes;
    QTest::newRow("cell, 关闭, 否") << true << false << MsgAnswer::No;
    QTest::newRow("cell, close box, 取消") << true << true << MsgAnswer::Cancel;
}

void tst_RecordForm::closingWithAnEditAsks()
{
    QFETCH(bool, inCell);
    QFETCH(bool, closeBox);
    QFETCH(MsgAnswer, answer);
    const Category& c = RecordsFixture::category(4);
    RecordsFixture::addRecord(c, QStringLiteral("人民医院"));
    RecordsFixture::addRecord(c, QStringLiteral("中医院"));
    RecordForm* form = mFixture->openFromMenu(c);
    QVERIFY(form);
    form->show();
    const QString typed = QStringLiteral("0571-8888");
    if (inCell) {
        QTableView* grid = form->grdDataGrid();
        // The column is looked up by field name, since grid columns follow the select list and not
        // the boxes.
        const QModelIndex cell = grid->model()->index(0, form->recordset()->fieldIndex(QStringLiteral("电话")));
        grid->setCurrentIndex(cell);
        grid->edit(cell);
        // indexWidget returns the editor that edit has just opened in the cell. If none opened,
        // the check below stops the test.
        auto* editor = qobject_cast<QLineEdit*>(grid->indexWidget(cell));
        QVERIFY(editor);
        editor->setText(typed); // still in the editor, not yet in the record
    } else {
        typeInto(form->txtFields(2), typed);
    }
    // The answer has to be set beforehand, because the question is asked and answered inside the
    // call that closes the form.
    mFixture->dialogs.msgAnswers = {answer};
    if (closeBox)
        form->close();
    else
        form->cmdClose()->click();

    QCOMPARE(int(mFixture->dialogs.shown.size()), 1);
    const ShownMessage& question = mFixture->dialogs.shown.front();
    QCOMPARE(question.buttons, MsgButtons::YesNoCancelQuestion);
    QCOMPARE(question.title, AppBanner());
    QCOMPARE(question.text, QStringLiteral("“医院”中有尚未保存的修改,是否保存?"));
    const QString stored =
        RecordsFixture::storedValue(c, QStringLiteral("电话"), QStringLiteral("人民医院")).toString();
    if (answer == MsgAnswer::Cancel) {
        QCOMPARE(LoadedCategoryForm(c), form);
        QVERIFY(form->isVisible());
        // Holds for the cell too: by the time the question is asked, the typing has passed from
        // the cell editor to the record, and the bound box shows it although nothing is stored.
        QCOMPARE(form->txtFields(2)->text(), typed);
        QCOMPARE(stored, QString());
        // Asked again on the next close, and 否 then lets it go.
        mFixture->dialogs.msgAnswers = {MsgAnswer::No};
        QVERIFY(form->close());
        QCOMPARE(int(mFixture->dialogs.shown.size()), 2);
        QCOMPARE(RecordsFixture::storedValue(c, QStringLiteral("电话"), QStringLiteral("人民医院")).toString(),
                 QString());
    } else {
        QCOMPARE(LoadedCategoryForm(c), nullptr);
        // Yes stores the typing before the form goes; No unloads the form and leaves the field
        // empty.
        QCOMPARE(stored, answer == MsgAnswer::Yes ? typed : QString());
    }
    // Whatever the answer, closing neither adds nor removes a record nor touches a name.
    QCOMPARE(RecordsFixture::storedNames(c), QStringList({QStringLiteral("人民医院"), QStringLiteral("中医院")}));
}

void tst_RecordForm::closingWithoutAnEditAsksNothing()
{
    const Category& c = RecordsFixture::category(4);
    RecordsFixture::addRecord(c, QStringLiteral("人民医院"));
    RecordsFixture::addRecord(c, QStringLiteral("中医院"));
    RecordForm* form = mFixture->openFromMenu(c);
    QVERIFY(form);
    // An edit written by a move is no longer pending.
    typeInto(form->txtFields(2), QStringLiteral("0571-8888"));
    // The move writes the number and leaves the form on the second record, whose phone field is
    // empty; typing 1 and clearing it again therefore ends at the stored state.
    form->datPrimaryRS()->findChild<QToolButton*>(QStringLiteral("cmdNext"))->click();
    // A box typed back to what the record holds is no edit either.
    typeInto(form->txtFields(2), QStringLiteral("1"));
    typeInto(form->txtFields(2), QString());
    QVERIFY(form->close());
    QVERIFY(mFixture->dialogs.shown.empty());
    QCOMPARE(LoadedCategoryForm(c), nullptr);
}

void tst_RecordForm::closingKeepsARenameWithItsIcon()
{
    const Category& c = RecordsFixture::category(0);
    mFixture->placeIcons(c, {QStringLiteral("江滨酒店")});
    mFixture->loadMap();
    RecordForm* form = RecordsFixture::openFromIcon(mFixture->icon(c, 1));
    QVERIFY(form);
    // The name box can be typed into because the form was opened from the icon.
    typeInto(form->nameBox(), QStringLiteral("新江滨"));
    mFixture->dialogs.msgAnswers = {MsgAnswer::Yes};
    QVERIFY(form->close());
    QCOMPARE(int(mFixture->dialogs.shown.size()), 1);
    QCOMPARE(RecordsFixture::storedNames(c), QStringList{QStringLiteral("新江滨")});
    // A saved rename has to arrive in three places: the record, the icon's caption and the map's
    // own item, which is found by control name and index as usrHotel1.
    QCOMPARE(mFixture->icon(c, 1)->Text(), QStringLiteral("新江滨"));
    QCOMPARE(RecordsFixture::mapItemName(QStringLiteral("usrHotel1")), QStringLiteral("新江滨"));
}

void tst_RecordForm::gridNeverRenames_data()
{
    QTest::addColumn<bool>("fromIcon");
    QTest::newRow("from the menu") << false;
    QTest::newRow("from the icon") << true;
}

// Names are changed through the name box only, where the icon can follow; the grid refuses them
// however the form was opened. Both records share one name, so the icon's filter and the whole
// table each give two rows.
void tst_RecordForm::gridNeverRenames()
{
    QFETCH(bool, fromIcon);
    const Category& c = RecordsFixture::category(5);
    mFixture->placeIcons(c, {QStringLiteral("中山路支行")});
    RecordsFixture::addRecord(c, QStringLiteral("中山路支行"));
    mFixture->loadMap();
    RecordForm* form = fromIcon ? RecordsFixture::openFromIcon(mFixture->icon(c, 1)) : mFixture->openFromMenu(c);
    QVERIFY(form);
    QCOMPARE(form->recordset()->RecordCount(), 2);
    QAbstractItemModel* model = form->grdDataGrid()->model();
    const QModelIndex name = model->index(0, form->recordset()->fieldIndex(c.nameColumn));
    const QModelIndex phone = model->index(0, form->recordset()->fieldIndex(QStringLiteral("电话")));
    QVERIFY(!(model->flags(name) & Qt::ItemIsEditable));
    QVERIFY(model->flags(phone) & Qt::ItemIsEditable);
    // Flags only keep the view from opening an editor, so the model is also asked directly and has
    // to refuse the value.
    QVERIFY(!model->setData(name, QStringLiteral("改名支行")));
    // Changing rows writes any pending edit, so a name that had slipped into the record would show
    // up in the stored names below.
    form->grdDataGrid()->selectRow(1);
    QCOMPARE(RecordsFixture::storedNames(c), QStringList({QStringLiteral("中山路支行"), QStringLiteral("中山路支行")}));
    QCOMPARE(mFixture->icon(c, 1)->Text(), QStringLiteral("中山路支行"));
    QCOMPARE(form->nameBox()->isEnabled(), fromIcon);
}

void tst_RecordForm::leavingARenamedRecordRenamesItsIcon()
{
    // Two records bear the icon's name; the form opened from the icon lists both.
    const Category& c = RecordsFixture::category(0);
    mFixture->placeIcons(c, {QStringLiteral("江滨酒店")});
    RecordsFixture::addRecord(c, QStringLiteral("江滨酒店"));
    mFixture->loadMap();
    RecordForm* form = RecordsFixture::openFromIcon(mFixture->icon(c, 1));
    QVERIFY(form);
    QCOMPARE(form->recordset()->RecordCount(), 2);
    typeInto(form->nameBox(), QStringLiteral("新江滨"));
    form->datPrimaryRS()->findChild<QToolButton*>(QStringLiteral("cmdNext"))->click();
    // The renamed record no longer fits the filter the form was opened with, yet it stays in the
    // list as row 0, and the move lands on row 1.
    QCOMPARE(form->recordset()->currentVisibleRow(), 1);
    QCOMPARE(RecordsFixture::storedNames(c), QStringList({QStringLiteral("新江滨"), QStringLiteral("江滨酒店")}));
    QCOMPARE(mFixture->icon(c, 1)->Text(), QStringLiteral("新江滨"));
    QCOMPARE(RecordsFixture::mapItemName(QStringLiteral("usrHotel1")), QStringLiteral("新江滨"));
    // The Tag has to follow the rename, as it holds the name of the icon the form belongs to.
    QCOMPARE(form->Tag(), QStringLiteral("新江滨"));

    // Leaving the second, unrenamed, record with another edit keeps the icon's new name.
    typeInto(form->txtFields(2), QStringLiteral("0571-1"));
    // The record being left still has the old name, which now differs from the icon's. Writing its
    // phone number must not be taken for a rename back to 江滨酒店.
    form->grdDataGrid()->selectRow(0);
    QCOMPARE(mFixture->icon(c, 1)->Text(), QStringLiteral("新江滨"));
    QCOMPARE(RecordsFixture::storedNames(c), QStringList({QStringLiteral("新江滨"), QStringLiteral("江滨酒店")}));
    QVERIFY(mFixture->dialogs.shown.empty());
}

// Supplies main with the application object the widgets need. The moc output is included after it
// because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_MAIN(tst_RecordForm)
#include "tst_recordform.moc"
