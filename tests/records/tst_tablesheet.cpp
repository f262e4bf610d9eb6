// A category table printed as a table: every cell's text escaped in its cell, numbers to the
// right, the places' columns when given; on a PDF writer, one page after another.
#include "records/tablesheet.h"

#include <QFile>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QTest>

// Fills CategoryTable values by hand, without a database, and checks both ways of printing them.
// The text from TableHtml is searched for exact fragments of markup. PrintTable writes a real PDF
// into a temporary folder, and the raw bytes of that file are searched.
class TestTableSheet : public QObject {
    Q_OBJECT
private slots:
    void cellsAreEscapedAndNumbersAlignRight()
    {
        CategoryTable table;
        table.name = QStringLiteral("酒店宾馆");
        table.columns = QStringList{QStringLiteral("编号"), QStringLiteral("名称"), QStringLiteral("房间数目")};
        table.numeric = {true, false, true};
        table.rows = {{qlonglong(1), QStringLiteral("<b>锦江</b> & 饭店"), 12.5}, {qlonglong(2), QVariant(), QVariant()}};
        table.hasPlaces = true;
        // One entry for each row, in the same order; nullopt stands for a row that has no icon on
        // the map.
        table.places = {IconPlace{QStringLiteral("usrHotel1"), QStringLiteral("x"), 2500, 1500, 540, 1095}, std::nullopt};
        const QString html = TableHtml(table, QStringLiteral("酒店 <全部>"));
        QVERIFY(html.contains(QStringLiteral("<h3>酒店 &lt;全部&gt;</h3>")));
        QVERIFY(html.contains(QStringLiteral("<td>&lt;b&gt;锦江&lt;/b&gt; &amp; 饭店</td>")));
        QVERIFY(html.contains(QStringLiteral("<td align=\"right\">12.5</td>")));
        QVERIFY(html.contains(QStringLiteral("<th>Left</th><th>Top</th>")));
        QVERIFY(html.contains(QStringLiteral("<td align=\"right\">2500</td><td align=\"right\">1500</td>")));
        // The heading row and two records: the second record keeps its row although its name, its
        // number and its place are missing.
        QCOMPARE(html.count(QStringLiteral("<tr>")), 3);
    }

    void manyRowsFillSeveralPages()
    {
        CategoryTable table;
        table.name = QStringLiteral("医院");
        table.columns = QStringList{QStringLiteral("编号"), QStringLiteral("名称")};
        table.numeric = {true, false};
        for (int i = 0; i < 300; ++i)
            table.rows.push_back({qlonglong(i), QStringLiteral("医院%1").arg(i)});
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("t.pdf"));
        {
            // The inner block destroys the writer before the file is read, since the PDF is
            // complete only once its writer has ended.
            QPdfWriter writer(path);
            QVERIFY(PrintTable(writer, table, table.name));
        }
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray pdf = file.readAll();
        QVERIFY(pdf.startsWith("%PDF"));
        // "/Type /Page" also matches inside "/Type /Pages", so those hits are taken off: 8 matches
        // with 1 of them a page tree node leave 7 pages.
        QVERIFY(pdf.count("/Type /Page") - pdf.count("/Type /Pages") > 1);
    }
};

QTEST_MAIN(TestTableSheet)
#include "tst_tablesheet.moc"
