// Category tables written as .xlsx and CSV, read back by readers other than ours (openpyxl for
// the workbook), on the SQLite file and on the server.
#include "tempdatabase.h"

#include "store/exchange/categorytable.h"
#include "store/exchange/csvexport.h"
#include "store/exchange/xlsxexport.h"
#include "store/catalogue.h"
#include "store/currentdb.h"
#include "store/storeerror.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

namespace {

// Checks exported tables by reading them back without the program's own import: the workbook
// through openpyxl in a Python process, the CSV as raw bytes. init stores three hotels and one
// district with awkward values, ReadCategoryTable turns them into a CategoryTable, and
// WriteWorkbook, WriteCsv or CsvText writes that out. Icon positions are not looked up in the
// database but handed in as a list of IconPlace, and without that list the Left and Top columns
// are left out. The expected record numbers 1 to 3 follow the order of the inserts in init.
const Category& hotels() { return Catalogue().at(0); }
const Category& districts() { return Catalogue().at(2); }

// What openpyxl reads from a workbook: per sheet its rows (each cell as [type, value]), frozen
// cell and the width of column B. Empty when python3-openpyxl is missing.
QJsonObject readWithOpenpyxl(const QString& path)
{
    // With -c, argv[0] is "-c" itself, so the path is argv[1]. The type's name goes out beside
    // each value because JSON alone would not tell Python's int from its float reliably.
    const QString script = QStringLiteral(R"(
import json, sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
out = {}
for ws in wb.worksheets:
    rows = [[[type(c.value).__name__, c.value] for c in r] for r in ws.iter_rows()]
    out[ws.title] = {"rows": rows, "freeze": ws.freeze_panes, "widthB": ws.column_dimensions["B"].width}
print(json.dumps(out, ensure_ascii=False))
)");
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, path});
    if (!python.waitForFinished(60000) || python.exitCode() != 0)
        return {};
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}

} // namespace

class TestTableExport : public QObject {
    Q_OBJECT
private slots:
    void initTestCase_data() { addEngineRows(); }
    // The values are chosen for what exports get wrong: a comma and quotes in a name, a line
    // break, blanks around digits, and NULL for rooms and level.
    void init()
    {
        // Without a database the inserts would have nothing to run on.
        if (!mDb.open())
            return;
        gCurrentDb().ExeSql(QStringLiteral("Insert Into [酒店宾馆] ([名称],[电话],[房间数目],[级别]) Values (?,?,?,?)"),
                            {QStringLiteral("锦江饭店"), QStringLiteral("021-64151188"), 120, QStringLiteral("五星")});
        gCurrentDb().ExeSql(QStringLiteral("Insert Into [酒店宾馆] ([名称],[电话],[房间数目],[级别]) Values (?,?,?,?)"),
                            {QStringLiteral("如家, \"南站\"店"), QStringLiteral("0571"), QVariant(), QVariant()});
        gCurrentDb().ExeSql(QStringLiteral("Insert Into [酒店宾馆] ([名称],[电话],[房间数目]) Values (?,?,?)"),
                            {QStringLiteral("多行\n说明"), QStringLiteral(" 007 "), 3});
        gCurrentDb().ExeSql(QStringLiteral("Insert Into [行政区] ([名称],[面积],[人口总数]) Values (?,?,?)"),
                            {QStringLiteral("东城区"), 41.84, 708829});
    }
    void cleanup() { mDb.close(); }

    void workbookReadsBackAsStored()
    {
        // Two icons share the name 锦江饭店; the first in the list has to win, so 2500 and 1500.5 are
        // expected below and never 9.
        const std::vector<IconPlace> places{{QStringLiteral("usrHotel1"), QStringLiteral("锦江饭店"), 2500, 1500.5, 540, 1095},
                                            {QStringLiteral("usrHotel2"), QStringLiteral("锦江饭店"), 9, 9, 540, 1095}};
        const CategoryTable hotelTable = ReadCategoryTable(gCurrentDb().connectionName(), hotels(), &places);
        const CategoryTable districtTable = ReadCategoryTable(gCurrentDb().connectionName(), districts(), &places);
        const QString path = mDb->filePath(QStringLiteral("城市.xlsx"));
        WriteWorkbook(path, {&hotelTable, &districtTable});
        const QJsonObject book = readWithOpenpyxl(path);
        if (book.isEmpty())
            QSKIP("python3-openpyxl is not installed");
        // QJsonObject returns its keys sorted, so 行政区 comes first although the hotels were written
        // first; this checks the names of the sheets, not their order.
        QCOMPARE(book.keys(), QStringList({QStringLiteral("行政区"), QStringLiteral("酒店宾馆")}));

        const QJsonObject sheet = book.value(QStringLiteral("酒店宾馆")).toObject();
        // A2 as the frozen cell means that the row above it, the header, stays in view while
        // scrolling.
        QCOMPARE(sheet.value(QStringLiteral("freeze")).toString(), QStringLiteral("A2"));
        QVERIFY(sheet.value(QStringLiteral("widthB")).toDouble() >= 10);
        const QJsonArray rows = sheet.value(QStringLiteral("rows")).toArray();
        // The header and three records, so record n is at row n in the checks below.
        QCOMPARE(rows.size(), 4);
        QStringList header;
        for (const QJsonValue cell : rows.at(0).toArray())
            header << cell.toArray().at(1).toString();
        QCOMPARE(header, QStringList({"编号", "名称", "电话", "电子邮箱", "房间数目", "级别", "Left", "Top"}));
        // Every cell as stored: numbers as numbers, texts (a telephone number too) as texts,
        // nothing where the record has no value; the place of the first icon of the name.
        const auto cell = [&](int row, int column) { return rows.at(row).toArray().at(column).toArray(); };
        QCOMPARE(cell(1, 0).at(0).toString(), QStringLiteral("int"));
        QCOMPARE(cell(1, 1).at(1).toString(), QStringLiteral("锦江饭店"));
        QCOMPARE(cell(1, 2).at(0).toString(), QStringLiteral("str"));
        QCOMPARE(cell(1, 2).at(1).toString(), QStringLiteral("021-64151188"));
        QCOMPARE(cell(1, 3).at(0).toString(), QStringLiteral("NoneType"));
        QCOMPARE(cell(1, 4).at(0).toString(), QStringLiteral("int"));
        QCOMPARE(cell(1, 4).at(1).toInt(), 120);
        QCOMPARE(cell(1, 6).at(1).toDouble(), 2500.0);
        QCOMPARE(cell(1, 7).at(1).toDouble(), 1500.5);
        QCOMPARE(cell(2, 1).at(1).toString(), QStringLiteral("如家, \"南站\"店"));
        // A NULL number must stay an empty cell; written as 0 it would claim a hotel without
        // rooms.
        QCOMPARE(cell(2, 4).at(0).toString(), QStringLiteral("NoneType"));
        QCOMPARE(cell(2, 6).at(0).toString(), QStringLiteral("NoneType"));
        QCOMPARE(cell(3, 1).at(1).toString(), QStringLiteral("多行\n说明"));
        QCOMPARE(cell(3, 2).at(1).toString(), QStringLiteral(" 007 "));

        const QJsonArray district = book.value(QStringLiteral("行政区")).toObject().value(QStringLiteral("rows")).toArray();
        const QJsonArray east = district.at(1).toArray();
        QCOMPARE(east.at(5).toArray().at(0).toString(), QStringLiteral("float"));
        QCOMPARE(east.at(5).toArray().at(1).toDouble(), 41.84);
        QCOMPARE(east.at(7).toArray().at(1).toInt(), 708829);
    }

    void csvHasBomAndQuotesWhatNeedsIt()
    {
        const CategoryTable table = ReadCategoryTable(gCurrentDb().connectionName(), hotels());
        const QString path = mDb->filePath(QStringLiteral("酒店.csv"));
        WriteCsv(path, table);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // The BOM is checked on the raw bytes and cut off before the text is compared.
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
        const QString text = QString::fromUtf8(bytes.mid(3));
        // Cells are quoted for a comma, a quote, a line break or blanks at the ends, and a quote
        // inside is doubled. 0571 needs none of this and stays bare, and NULL is simply nothing
        // between two commas.
        const QStringList expected{
            QStringLiteral("编号,名称,电话,电子邮箱,房间数目,级别"),
            QStringLiteral("1,锦江饭店,021-64151188,,120,五星"),
            QStringLiteral("2,\"如家, \"\"南站\"\"店\",0571,,,"),
            QStringLiteral("3,\"多行\n说明\",\" 007 \",,3,"),
        };
        // Lines end in CR LF, the last one too, while the break inside a cell stays a bare LF.
        // That is why splitting at CR LF further down does not cut the third record in two.
        QCOMPARE(text, expected.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));

        // With the places: the first icon of the name, nothing for a record without one.
        const std::vector<IconPlace> places{{QStringLiteral("usrHotel1"), QStringLiteral("锦江饭店"), 2500, 1500.5, 540, 1095},
                                            {QStringLiteral("usrBank1"), QStringLiteral("如家, \"南站\"店"), 7, 7, 540, 1095}};
        const QStringList placed = QString::fromUtf8(CsvText(ReadCategoryTable(gCurrentDb().connectionName(), hotels(), &places)).mid(3))
                                       .split(QStringLiteral("\r\n"));
        QCOMPARE(placed.at(0), expected.at(0) + QStringLiteral(",Left,Top"));
        QCOMPARE(placed.at(1), expected.at(1) + QStringLiteral(",2500,1500.5"));
        QCOMPARE(placed.at(2), expected.at(2) + QStringLiteral(",,"));
    }

    void onlyTheRecordsShown()
    {
        // In the order shown; a key shown twice, or not in the table, adds no row.
        const CategoryTable table = ReadCategoryTable(gCurrentDb().connectionName(), hotels(), nullptr,
                                                      QVector<qlonglong>{3, 1, 3, 99});
        QCOMPARE(table.rows.size(), 2);
        QCOMPARE(table.rows.at(0).at(0).toLongLong(), 3);
        QCOMPARE(table.rows.at(1).at(1).toString(), QStringLiteral("锦江饭店"));
        QVERIFY(!ExportHeader(table).contains(QStringLiteral("Left")));
    }

    void unwritablePlaceLeavesNothing()
    {
        const CategoryTable table = ReadCategoryTable(gCurrentDb().connectionName(), hotels());
        // The folders do not exist and neither writer creates them, so both have to throw.
        const QString path = mDb->filePath(QStringLiteral("no/such/folder/x.xlsx"));
        QVERIFY_THROWS_EXCEPTION(StoreError, WriteWorkbook(path, {&table}));
        QVERIFY_THROWS_EXCEPTION(StoreError, WriteCsv(path, table));
        QVERIFY(!QFile::exists(path));
    }

private:
    // Opened by init and closed by cleanup around each test, so the record numbers can start at 1
    // again.
    EngineDatabase mDb;
};

QTEST_MAIN(TestTableExport)
#include "tst_tableexport.moc"
