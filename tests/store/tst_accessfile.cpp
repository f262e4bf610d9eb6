// AccessFile: the project's Access files open with their tables and rows; Chinese text comes
// out right from Jet 4 and from Jet 3 (in the code page the header states, or one given);
// compressed Unicode, memos with commas, quotes and line breaks, nulls and every Jet 3 type.
#include "accessfixtures.h"
#include "store/access/accessfile.h"
#include "store/storeerror.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

// Opens fixtures through AccessFile and compares what it reads with values written out in the
// tests. The helpers lead from a table's name to its index, from the index to its rows, and from a
// column's name to one cell, so a test can ask for a value without knowing its position. Where a
// test needs text or a header that no fixture has, it copies a fixture to a temporary folder,
// patches bytes of equal length in the copy and opens that.
QStringList tableNames(const AccessFile& file)
{
    QStringList names;
    for (const AccessTable& t : file.tables())
        names << t.name;
    return names;
}

// Gives the index that readRows expects, which is the table's position in tables(), or -1 when no
// table has exactly this name.
int tableIndex(const AccessFile& file, const QString& name)
{
    for (size_t i = 0; i < file.tables().size(); ++i)
        if (file.tables()[i].name == name)
            return int(i);
    return -1;
}

// Collects copies of the rows in the order readRows delivers them. An unknown table gives the same
// empty result as a table without rows.
std::vector<AccessRow> allRows(const AccessFile& file, const QString& table)
{
    std::vector<AccessRow> rows;
    const int index = tableIndex(file, table);
    if (index < 0)
        return rows;
    file.readRows(index, [&](const AccessRow& row) { rows.push_back(row); });
    return rows;
}

// The value of column in row, by the column's name.
QVariant valueOf(const AccessFile& file, const QString& table, const AccessRow& row, const QString& column)
{
    // The table has to exist in the file, and row has to come from it, because cells are matched
    // to columns by position alone.
    const AccessTable& t = file.tables()[size_t(tableIndex(file, table))];
    for (size_t c = 0; c < t.columns.size(); ++c)
        if (t.columns[c].name == column)
            return row[c];
    // A text rather than a null value: a misspelt column name then fails a check for null too,
    // instead of passing it.
    return QVariant(QStringLiteral("<no column %1>").arg(column));
}

} // namespace

class tst_accessfile : public QObject {
    Q_OBJECT

private slots:
    void opens_data();
    void opens();
    void devDataValues();
    void compressedUnicode();
    void jet4TextBeyondTheBasicPlane();
    void jet3Types();
    void jet3ChineseInTheHeadersCodePage();
    void jet3ChineseInAGivenCodePage();
    void libmdbsEnvironmentChangesNothing();
};

// The lists tables and rows run in parallel, and the order of tables counts, since opens()
// compares the whole list with what the file yields.
void tst_accessfile::opens_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<int>("jet");
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<QStringList>("tables");
    QTest::addColumn<QList<qint64>>("rows");
    const QStringList eleven = {"tblMap", "酒店宾馆", "企业工厂", "行政区", "学校", "医院",
                                "银行网点", "邮政网点", "住宅区", "矿产资源", "大型商场"};
    QTest::newRow("dev-Data") << "dev-Data.mdb" << 4 << "UTF-16LE" << eleven
                              << QList<qint64>{120, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10};
    const QStringList samples = {"Table1", "Table2", "Table3", "Table4"};
    QTest::newRow("Jet 3") << "testV1997.mdb" << 3 << "CP1252" << samples << QList<qint64>{2, 0, 0, 0};
    QTest::newRow("Jet 4") << "testV2000.mdb" << 4 << "UTF-16LE" << samples << QList<qint64>{2, 0, 0, 0};
    QTest::newRow("compressed") << "testUnicodeCompV2003.mdb" << 4 << "UTF-16LE" << QStringList{"Table"}
                                << QList<qint64>{8};
}

// Each row count is checked three ways: as the table states it, as readRows returns it and as the
// number of calls the callback received.
void tst_accessfile::opens()
{
    QFETCH(QString, fixture);
    QFETCH(int, jet);
    QFETCH(QString, encoding);
    QFETCH(QStringList, tables);
    QFETCH(QList<qint64>, rows);
    const auto file = AccessFile::open(accessFixture(fixture));
    QCOMPARE(file->jetVersion(), jet);
    QCOMPARE(file->textEncoding(), encoding);
    QCOMPARE(tableNames(*file), tables);
    for (qsizetype i = 0; i < tables.size(); ++i) {
        QCOMPARE(file->tables()[size_t(i)].rowCount, rows.at(i));
        qint64 seen = 0;
        // A failing QCOMPARE in the callback leaves the callback alone, not the test. It does so
        // before seen is raised, so the count below comes out short as well.
        QCOMPARE(file->readRows(int(i), [&](const AccessRow& row) {
            QCOMPARE(row.size(), file->tables()[size_t(i)].columns.size());
            ++seen;
        }), rows.at(i));
        QCOMPARE(seen, rows.at(i));
    }
}

void tst_accessfile::devDataValues()
{
    const auto file = AccessFile::open(accessFixture("dev-Data.mdb"));
    const std::vector<AccessRow> map = allRows(*file, "tblMap");
    QCOMPARE(valueOf(*file, "tblMap", map.front(), "CtlName"), QVariant("usrHotel1"));
    QCOMPARE(valueOf(*file, "tblMap", map.front(), "ItemName"), QVariant("酒店宾馆样例1"));
    QCOMPARE(valueOf(*file, "tblMap", map.front(), "Top"), QVariant(5636.0f));
    QCOMPARE(valueOf(*file, "tblMap", map.front(), "Width"), QVariant(1095.0f));

    const std::vector<AccessRow> factories = allRows(*file, "企业工厂");
    const AccessRow& first = factories.at(0);
    QCOMPARE(valueOf(*file, "企业工厂", first, "编号"), QVariant(qlonglong(1)));
    // The comma, the quote and the line break must arrive inside one value, with the break still
    // as CR and LF.
    QCOMPARE(valueOf(*file, "企业工厂", first, "概况"), QVariant("第1号说明，含逗号,引号\"和换行\r\n第二行"));
    QCOMPARE(valueOf(*file, "企业工厂", first, "排污指标"), QVariant(6617.4));
    // Nulls stay nulls, in a memo and in a text column, and are not empty texts.
    QVERIFY(!valueOf(*file, "企业工厂", factories.at(3), "概况").isValid());
    QVERIFY(!valueOf(*file, "企业工厂", factories.at(4), "产品").isValid());
    QVERIFY(valueOf(*file, "企业工厂", factories.at(4), "概况").isValid());
    // Every sixth icon has no record: the sixth factory record is the seventh sample.
    QCOMPARE(valueOf(*file, "企业工厂", factories.at(5), "企业名称"), QVariant("企业工厂样例7"));
}

void tst_accessfile::compressedUnicode()
{
    const auto file = AccessFile::open(accessFixture("testUnicodeCompV2003.mdb"));
    const std::vector<AccessRow> rows = allRows(*file, "Table");
    QCOMPARE(rows.size(), size_t(8));
    QCOMPARE(rows[1][1], QVariant("ääkkösiä"));
    QCOMPARE(rows[2][1], QVariant("Мир"));
    QCOMPARE(rows[3][1], QVariant(QString::fromUtf16(u"\u03f0\u03b1\u1f76 \u03c4\u1f79\u03c4' \u1f10\u03b3\u1f7c "
                                                   u"\u039a\u1f7b\u03f0\u03bb\u03c9\u03c0\u03b1")));
    QCOMPARE(rows[4][1], QVariant("漢字仮名交じり文"));
    // The last row holds each character from U+0001 to U+00FF once, 255 in all, so a single
    // wrongly expanded byte shows.
    QString every;
    for (char16_t c = 1; c <= 0xff; ++c)
        every += QChar(c);
    QCOMPARE(rows[7][1], QVariant(every));
}

void tst_accessfile::jet4TextBeyondTheBasicPlane()
{
    // Rare characters of names (CJK Extension B) take two UTF-16 units: "样例1" -> "样𠀀".
    QTemporaryDir dir;
    const QString path = copyAccessFixture("dev-Data.mdb", dir.path(), "ext-b.mdb");
    // The value starts at this offset in plain UTF-16LE. Five characters of two bytes each come
    // before 例, which puts it at byte 10.
    const qint64 at = accessValueOffset(path, "tblMap", 0, "ItemName");
    QVERIFY(at > 0);
    // Confirms the layout before anything is overwritten: a fixture stored differently fails here
    // and not with a puzzling text later.
    QCOMPARE(fileBytes(path).mid(at + 10, 4), QByteArray("\x8b\x4f\x31\x00", 4)); // 例1
    // The surrogate pair D840 DC00, low byte first, is U+20000. It fills the four bytes of the two
    // characters it replaces, so the stored length still holds.
    patchBytes(path, at + 10, QByteArray("\x40\xd8\x00\xdc", 4));
    const auto file = AccessFile::open(path);
    QCOMPARE(valueOf(*file, "tblMap", allRows(*file, "tblMap").front(), "ItemName"),
             QVariant(QString::fromUtf16(u"酒店宾馆样\U00020000")));
}

// Expects Jet's own units for dates and currency, as AccessFile hands them on without converting
// them. The second row carries the values; the first adds the other state of the Yes/No column.
void tst_accessfile::jet3Types()
{
    const auto file = AccessFile::open(accessFixture("testV1997.mdb"));
    const std::vector<AccessRow> rows = allRows(*file, "Table1");
    const AccessRow& r = rows.at(1);
    QCOMPARE(r[0], QVariant("abcdefg"));
    QCOMPARE(r[2], QVariant(qlonglong(2)));         // Byte
    QCOMPARE(r[3], QVariant(qlonglong(222)));       // Integer
    QCOMPARE(r[4], QVariant(qlonglong(333333333))); // Long
    QCOMPARE(r[5], QVariant(444.555));              // Double
    QCOMPARE(r[6], QVariant(27293.0));              // Date: 1974-09-21 as Jet's day count
    QCOMPARE(r[7], QVariant(qlonglong(35000)));     // Currency 3.5 in ten-thousandths
    QCOMPARE(r[8], QVariant(true));                 // Yes/No
    QCOMPARE(rows.at(0)[8], QVariant(false));
}

void tst_accessfile::jet3ChineseInTheHeadersCodePage()
{
    // An Access 97 file written on Chinese Windows: code page 936 in its header, GBK text.
    QTemporaryDir dir;
    const QString path = copyAccessFixture("testV1997.mdb", dir.path(), "gbk.mdb");
    // The first number must be what the header states now, because the change is an XOR of both:
    // 1252 ^ 936 is 0x074C, so 0x4C and 0x07 are flipped into the two bytes.
    changeJet3CodePage(path, 1252, 936);
    // Six bytes for six: three GBK characters take the place of "abcdef", and the "g" after them
    // stays, which is why 中文字g is expected.
    replaceBytes(path, "abcdef", QByteArray("\xd6\xd0\xce\xc4\xd7\xd6"));     // 中文字
    replaceBytes(path, "hijklmno", QByteArray("\xb2\xe2\xca\xd4\xca\xfd\xbe\xdd")); // 测试数据
    const auto file = AccessFile::open(path);
    QCOMPARE(file->codePage(), 936);
    QCOMPARE(file->textEncoding(), QString("CP936"));
    const std::vector<AccessRow> rows = allRows(*file, "Table1");
    QCOMPARE(rows.at(1)[0], QVariant("中文字g"));
    QCOMPARE(rows.at(1)[1], QVariant("测试数据p"));
}

void tst_accessfile::jet3ChineseInAGivenCodePage()
{
    // The same GBK text in a file whose header states the Western code page.
    QTemporaryDir dir;
    const QString path = copyAccessFixture("testV1997.mdb", dir.path(), "gbk-unmarked.mdb");
    replaceBytes(path, "abcdef", QByteArray("\xd6\xd0\xce\xc4\xd7\xd6"));
    // Read by the header's code page, each byte becomes a character of its own: D6 D0 gives ÖÐ
    // where GBK has the one character 中.
    QCOMPARE(allRows(*AccessFile::open(path), "Table1").at(1)[0], QVariant("ÖÐÎÄ×Ög"));
    const auto file = AccessFile::open(path, 936);
    // codePage() goes on reporting the header, while textEncoding() names the encoding in use,
    // here the one given to open().
    QCOMPARE(file->codePage(), 1252);
    QCOMPARE(file->textEncoding(), QString("CP936"));
    QCOMPARE(allRows(*file, "Table1").at(1)[0], QVariant("中文字g"));
}

void tst_accessfile::libmdbsEnvironmentChangesNothing()
{
    // libmdb would take its encodings from these; the program's text must not depend on them.
    QTemporaryDir dir;
    const QString path = copyAccessFixture("testV1997.mdb", dir.path(), "gbk.mdb");
    changeJet3CodePage(path, 1252, 936);
    replaceBytes(path, "abcdef", QByteArray("\xd6\xd0\xce\xc4\xd7\xd6")); // 中文字
    qputenv("MDBICONV", "ISO-8859-1");
    qputenv("MDB_JET3_CHARSET", "CP1252");
    const auto jet3 = AccessFile::open(path);
    const auto jet4 = AccessFile::open(accessFixture("dev-Data.mdb"));
    // Cleared before the first comparison, as a failing QCOMPARE returns at once and would leave
    // both variables set for whatever runs next in this process.
    qunsetenv("MDBICONV");
    qunsetenv("MDB_JET3_CHARSET");
    QCOMPARE(allRows(*jet3, "Table1").at(1)[0], QVariant("中文字g"));
    QCOMPARE(valueOf(*jet4, "tblMap", allRows(*jet4, "tblMap").front(), "ItemName"), QVariant("酒店宾馆样例1"));
}

QTEST_GUILESS_MAIN(tst_accessfile)
#include "tst_accessfile.moc"
