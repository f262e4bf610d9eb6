// ImportAccessDatabase and tolvarin-import: dev-Data.mdb converted and compared value by value
// with what libmdb itself reads; the three samples converted with their tables reported;
// values the schema cannot take kept beside; the verification catching a difference; bad
// files, locked and unreadable ones refused with their message and no file left; the tool's
// output, its refusal to overwrite and its exit status.
#include "accessfixtures.h"
#include "store/access/accessimport.h"
#include "store/schema.h"
#include "tempdatabase.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>

namespace {

// Runs ImportAccessDatabase, and the command-line tool as a process of its own, on files in a
// temporary folder. A test prepares a source, in some cases patched, damaged or locked, converts
// it, and then looks at the report, at the new database through SQL and at the files left in the
// folder. For the main fixture the expected values come from a separate reading with libmdb, so
// the importer is not measured against its own report. The failure tests also compare the folder
// and the source with their state before the conversion.
const QStringList kEleven = {"tblMap", "酒店宾馆", "企业工厂", "行政区", "学校", "医院",
                             "银行网点", "邮政网点", "住宅区", "矿产资源", "大型商场"};

// A table as libmdb's own reading gives it: each value as libmdb formats it into a bound
// buffer, null where the row's null mask says so.
struct LibmdbTable {
    // columns, types and the values of each row share one order, so a single index c serves all
    // three.
    QStringList columns;
    QList<int> types;
    QList<QList<std::optional<QString>>> rows;
};

// Ends the whole test program through qFatal when the file or the table cannot be read, so callers
// need not check the result.
LibmdbTable readWithLibmdb(const QString& path, const QString& table)
{
    LibmdbTable result;
    MdbHandle* mdb = mdb_open(QFile::encodeName(path).constData(), MDB_NOFLAGS);
    if (!mdb)
        qFatal("libmdb cannot open %s", qPrintable(path));
    // Must agree with the size of the buffers bound below: 1 << 16 is 65,536 bytes, the most
    // libmdb may then write for one value.
    mdb_set_bind_size(mdb, 1 << 16);
    mdb_read_catalog(mdb, MDB_TABLE);
    QByteArray name = table.toUtf8();
    MdbTableDef* def = mdb_read_table_by_name(mdb, name.data(), MDB_TABLE);
    if (!def || !mdb_read_columns(def))
        qFatal("libmdb cannot read %s", qPrintable(table));
    // One buffer for each column, filled anew by each fetched row. They have to outlive the fetch
    // loop, and a value has to be copied out before the next fetch.
    std::vector<std::vector<char>> buffers(def->num_cols, std::vector<char>(1 << 16));
    for (unsigned int c = 0; c < def->num_cols; ++c) {
        auto* col = static_cast<MdbColumn*>(g_ptr_array_index(def->columns, c));
        result.columns << QString::fromUtf8(col->name);
        result.types << col->col_type;
        // libmdb counts bound columns from 1, while the column array starts at 0.
        mdb_bind_column(def, int(c) + 1, buffers[c].data(), nullptr);
    }
    mdb_rewind_table(def);
    while (mdb_fetch_row(def)) {
        int start = 0;
        size_t length = 0;
        // The fetch has already moved cur_row on, so the row just read is the one before it. It is
        // located again because a bound buffer alone cannot tell a null from an empty text.
        mdb_find_row(mdb, int(def->cur_row) - 1, &start, &length);
        MdbField fields[MDB_MAX_COLS];
        // The mask keeps the low 13 bits, the offset within the page; the bits above it are flags
        // of the row.
        mdb_crack_row(def, start & 0x1fff, length, fields);
        QList<std::optional<QString>> row;
        for (unsigned int c = 0; c < def->num_cols; ++c) {
            if (fields[c].is_null)
                row << std::nullopt;
            else
                row << QString::fromUtf8(buffers[c].data());
        }
        result.rows << row;
    }
    mdb_free_tabledef(def);
    mdb_close(mdb);
    return result;
}

// A value of the new database equals libmdb's: the same text, or the same number to the
// precision libmdb prints it with.
bool sameAsLibmdb(const QVariant& stored, const std::optional<QString>& libmdb, int type)
{
    // A null matches nothing but a null: an empty text or a zero in the new database counts as a
    // difference.
    if (!libmdb)
        return stored.isNull();
    if (type == MDB_TEXT || type == MDB_MEMO)
        return stored.toString() == *libmdb;
    bool ok = false;
    const double expected = libmdb->toDouble(&ok);
    // Goes through text because a number may be stored as text in the new database, as 排污指标 is.
    const double actual = stored.toString().toDouble();
    // The tolerance grows with values above 1 and stays fixed below: for a float of 5636 it is
    // 1e-7 * 5636, about 0.00056, and for 0.5 it is 1e-7.
    const double precision = type == MDB_FLOAT ? 1e-7 : 1e-15;
    return ok && std::fabs(actual - expected) <= precision * std::max(1.0, std::fabs(expected));
}

// Hidden files are included because the importer's temporary file has a name that starts with a
// dot, and a leftover one must show up here.
QStringList folderListing(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// The first value of the first row. When there is no row it gives a text, so that a missing row is
// not taken for a stored NULL.
QVariant single(const QString& file, const QString& sql, const QVariantList& params = {})
{
    const QList<QVariantList> rows = runSql(file, sql, params);
    return rows.isEmpty() ? QVariant("<no row>") : rows.first().value(0);
}

// Each value names one state of the source that badFiles() sets up in its switch; the expected
// message for it stands in badFiles_data().
enum class Bad {
    Missing, Folder, Empty, Text, Sqlite, CutMidPage, CutAtPage, ZeroedCatalogue, GarbagePage,
    Accdb, NewerJet, RecordLock, WholeLock, LockFileHeld, Unreadable, SwappedDefinitions,
    SwappedWithSystemTable, HugeRowCount
};

// Holds what keeps a file locked for as long as a test needs it.
struct Holder {
    // -1 means that nothing is open. Closing the descriptor also ends the lock taken through it,
    // so a failing check that returns early leaves no lock behind.
    int fd = -1;
    ~Holder()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

// Lets a Bad travel through a test data column and come back by QFETCH.
Q_DECLARE_METATYPE(Bad)

class tst_accessimport : public QObject {
    Q_OBJECT

private slots:
    void devDataValueByValue();
    void samples_data();
    void samples();
    void jet3ChineseText();
    void valuesTheSchemaCannotTake();
    void longMemosWhole();
    void progressTellsEachTable();
    void verificationCatchesADifference();
    void badFiles_data();
    void badFiles();
    void targets_data();
    void targets();
    void tool_data();
    void tool();
};

void tst_accessimport::devDataValueByValue()
{
    QTemporaryDir dir;
    const QString source = copyAccessFixture("dev-Data.mdb", dir.path(), "Data.mdb");
    const QByteArray before = fileBytes(source);
    const QString target = dir.filePath("new.mdb");
    const AccessImportReport report = ImportAccessDatabase(source, target);
    QVERIFY2(report.ok, qPrintable(report.message));
    // The exact listing also proves that no temporary file stayed beside the two databases.
    QCOMPARE(folderListing(dir.path()), QStringList({"Data.mdb", "new.mdb"}));
    QCOMPARE(fileBytes(source), before);
    QCOMPARE(report.unknownTables(), QStringList());
    QCOMPARE(report.unknownColumns(), QStringList());
    // 120 icons and ten category tables of 10 records each make 220.
    QCOMPARE(report.rowsRead(), 220);
    QCOMPARE(report.rowsWritten(), 220);

    for (const QString& table : kEleven) {
        const LibmdbTable access = readWithLibmdb(source, table);
        QCOMPARE(single(target, QStringLiteral("SELECT count(*) FROM [%1]").arg(table)).toLongLong(),
                 qint64(access.rows.size()));
        // Icons are found again by their key, records by their unchanged 编号.
        const QString keyColumn = table == "tblMap" ? "CtlName" : "编号";
        // Position of the key within the row as libmdb read it; the same name is used in the WHERE
        // clause below.
        const qsizetype key = access.columns.indexOf(keyColumn);
        QVERIFY(key >= 0);
        for (const auto& row : access.rows) {
            // Columns are selected in Access order, so stored[0][c] lines up with row[c]. A column
            // missing from the new table makes the query itself fail.
            const QList<QVariantList> stored = runSql(
                target, QStringLiteral("SELECT %1 FROM [%2] WHERE [%3] = ?")
                            .arg("[" + access.columns.join("],[") + "]", table, keyColumn),
                {*row[key]});
            // Rules out a lost row and a doubled key alike.
            QCOMPARE(stored.size(), 1);
            for (qsizetype c = 0; c < access.columns.size(); ++c)
                QVERIFY2(sameAsLibmdb(stored[0][c], row[c], access.types[c]),
                         qPrintable(QStringLiteral("%1.%2 of %3: %4 in the new database, %5 in Access")
                                        .arg(table, access.columns[c], *row[key], stored[0][c].toString(),
                                             row[c].value_or("NULL"))));
        }
    }
    // Autonumbers go on after the highest 编号 kept; ID was not in the Access tblMap.
    QCOMPARE(single(target, "SELECT seq FROM sqlite_sequence WHERE name = '医院'").toLongLong(), 10);
    QCOMPARE(single(target, "SELECT min(ID) || '-' || max(ID) FROM tblMap").toString(), QString("1-120"));
    QCOMPARE(report.tables.front().missingColumns, QStringList({"ID"}));
    // The change of type is intended and must be reported: ten factory records give one note with
    // a count of 10, not ten notes.
    QCOMPARE(single(target, "SELECT typeof([排污指标]) FROM [企业工厂] LIMIT 1").toString(), QString("text"));
    QCOMPARE(report.changes.size(), size_t(1));
    QCOMPARE(report.changes.front().column, QString("排污指标"));
    QCOMPARE(report.changes.front().change, ValueChange::NumberToText);
    QCOMPARE(report.changes.front().count, 10);
    // The conversion is the new file's one entry of its history, the triggers there to record
    // what follows.
    const QList<QVariantList> history = runSql(target, "SELECT kind, note, action FROM tolvarin_history");
    QCOMPARE(history.size(), 1);
    QCOMPARE(history.at(0).at(0).toString(), QString("convert"));
    QCOMPARE(history.at(0).at(2).toString(), QString("summary"));
    QVERIFY2(history.at(0).at(1).toString().contains("Data.mdb") && history.at(0).at(1).toString().contains("220 行"),
             qPrintable(history.at(0).at(1).toString()));
    // An ordinary update after the conversion has to add an entry of its own, which makes two.
    runSql(target, "UPDATE tblMap SET [Left] = 1 WHERE ID = 1");
    QCOMPARE(single(target, "SELECT count(*) FROM tolvarin_history").toInt(), 2);
}

void tst_accessimport::samples_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QStringList>("unknown");
    QTest::addColumn<QString>("probe");
    QTest::addColumn<QString>("expected");
    const QStringList four = {"Table1", "Table2", "Table3", "Table4"};
    // In SQL, || yields NULL as soon as one operand is NULL, so a single lost value empties the
    // whole probe and fails the comparison.
    const QString probe = "SELECT A || '|' || C || '|' || D || '|' || E || '|' || F || '|' || G || '|' || H || '|' || I "
                          "FROM Table1 WHERE A = 'abcdefg'";
    // The date and the currency are converted on the way: AccessFile reads them from this file as
    // 27293 and 35000, and the new database holds 1974-09-21 and 3.5.
    QTest::newRow("Jet 3") << "testV1997.mdb" << four << probe << "abcdefg|2|222|333333333|444.555|1974-09-21|3.5|1";
    QTest::newRow("Jet 4") << "testV2000.mdb" << four << probe << "abcdefg|2|222|333333333|444.555|1974-09-21|3.5|1";
    QTest::newRow("compressed Unicode") << "testUnicodeCompV2003.mdb" << QStringList{"Table"}
                                        << "SELECT group_concat(Unicode, '|') FROM (SELECT Unicode FROM [Table] WHERE ID IN (3, 5) ORDER BY ID)"
                                        << "Мир|漢字仮名交じり文";
}

void tst_accessimport::samples()
{
    QFETCH(QString, fixture);
    QFETCH(QStringList, unknown);
    QFETCH(QString, probe);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    const QString source = copyAccessFixture(fixture, dir.path());
    const QString target = dir.filePath("new.mdb");
    const AccessImportReport report = ImportAccessDatabase(source, target);
    QVERIFY2(report.ok, qPrintable(report.message));
    QCOMPARE(report.unknownTables(), unknown);
    // The report lists the copied foreign tables in one sentence, their names joined by 、 in the
    // order of the file.
    QVERIFY(report.text().contains("不在本程序结构中的表(已原样复制):" + unknown.join("、")));
    for (const AccessTableReport& t : report.tables)
        QCOMPARE(t.rowsWritten, t.rowsRead);
    QCOMPARE(single(target, probe).toString(), expected);
    // The program's own eleven tables are there, empty, beside the copied ones.
    for (const QString& table : kEleven)
        QCOMPARE(single(target, QStringLiteral("SELECT count(*) FROM [%1]").arg(table)).toLongLong(), 0);
}

void tst_accessimport::jet3ChineseText()
{
    QTemporaryDir dir;
    const QString source = copyAccessFixture("testV1997.mdb", dir.path());
    changeJet3CodePage(source, 1252, 936);
    replaceBytes(source, "abcdef", QByteArray("\xd6\xd0\xce\xc4\xd7\xd6")); // 中文字 in GBK
    const QString target = dir.filePath("new.mdb");
    const AccessImportReport report = ImportAccessDatabase(source, target);
    QVERIFY2(report.ok, qPrintable(report.message));
    QCOMPARE(report.textEncoding, QString("CP936"));
    // The row is found by its number, since the text in column A is just what the patch changed.
    QCOMPARE(single(target, "SELECT A FROM Table1 WHERE E = 333333333").toString(), QString("中文字g"));
}

// Checks that a value the new schema refuses is not dropped: the row stays, and the original goes
// into an added column whose name ends in _原值.
void tst_accessimport::valuesTheSchemaCannotTake()
{
    QTemporaryDir dir;
    const QString source = copyAccessFixture("dev-Data.mdb", dir.path(), "Data.mdb");
    // The second hospital gets the first one's 编号; the first district's area becomes NaN.
    const qint64 key = accessValueOffset(source, "医院", 1, "编号");
    const qint64 area = accessValueOffset(source, "行政区", 0, "面积");
    // Both offsets must be found before the first patch, as -1 would otherwise be used as a
    // position in the file.
    QVERIFY(key > 0 && area > 0);
    const qint32 one = 1;
    // The number is written in the machine's own byte order, which matches the file's on a
    // little-endian machine.
    patchBytes(source, key, QByteArray(reinterpret_cast<const char*>(&one), 4));
    const double nan = std::nan("");
    patchBytes(source, area, QByteArray(reinterpret_cast<const char*>(&nan), 8));

    const QString target = dir.filePath("new.mdb");
    const AccessImportReport report = ImportAccessDatabase(source, target);
    QVERIFY2(report.ok, qPrintable(report.message));
    // The second hospital's repeated key 1 is replaced by 2, and the 1 it had in Access is kept
    // beside it.
    QCOMPARE(runSql(target, "SELECT [编号], [编号_原值] FROM [医院] WHERE [名称] = '医院样例2'").value(0),
             QVariantList({qlonglong(2), qlonglong(1)}));
    // The added column is filled for the one changed record and is NULL for the other nine.
    QCOMPARE(single(target, "SELECT count(*) FROM [医院] WHERE [编号_原值] IS NULL").toLongLong(), 9);
    const QVariantList district = runSql(target, "SELECT [面积], [面积_原值] FROM [行政区] WHERE [编号] = 1").value(0);
    QVERIFY(district.size() == 2 && district[0].isNull());
    QCOMPARE(district[1], QVariant("NaN"));
    QStringList sides;
    for (const AccessTableReport& t : report.tables)
        for (const QString& s : t.sideColumns)
            sides << t.name + "." + s;
    // The order follows the tables in the file, where 行政区 comes before 医院, not the order of the
    // patches above.
    QCOMPARE(sides, QStringList({"行政区.面积_原值", "医院.编号_原值"}));
    QStringList changes;
    // Flattens a note to "table.column change count example", so that one comparison covers all
    // its fields.
    for (const AccessValueNote& n : report.changes)
        changes << QStringLiteral("%1.%2 %3 %4 %5").arg(n.table, n.column).arg(int(n.change)).arg(n.count).arg(n.example);
    // Looked up with contains because the list has other notes too, such as the one for 排污指标.
    QVERIFY2(changes.contains(QStringLiteral("医院.编号 %1 1 1").arg(int(ValueChange::KeyAssigned))), qPrintable(changes.join('\n')));
    QVERIFY2(changes.contains(QStringLiteral("行政区.面积 %1 1 NaN").arg(int(ValueChange::MovedAside))), qPrintable(changes.join('\n')));
}

void tst_accessimport::longMemosWhole()
{
    QTemporaryDir dir;
    const QString source = copyAccessFixture("dev-Data.mdb", dir.path(), "Data.mdb");
    // Two memos moved out of their rows onto long-value pages appended to the file: one of
    // 2,000 characters on one page, one of 12,000 (three times libmdb's default buffer in
    // UTF-8) in a chain of rows across seven pages.
    QString shortText, longText;
    for (int i = 0; shortText.size() < 2000; ++i)
        shortText += QStringLiteral("第%1段,“引号”,逗号\r\n").arg(i);
    shortText.truncate(2000);
    for (int i = 0; longText.size() < 12000; ++i)
        longText += QStringLiteral("矿区概况%1:储量丰富,交通便利。\r\n").arg(i);
    longText.truncate(12000);
    // Gives the UTF-16 units as bytes in memory order, two for each unit; on a little-endian
    // machine this is the form Jet 4 stores.
    const auto utf16 = [](const QString& s) {
        return QByteArray(reinterpret_cast<const char*>(s.utf16()), s.size() * 2);
    };
    const QByteArray shortBytes = utf16(shortText);
    // 2,000 characters are 4,000 bytes, which together with the page's header and one row offset
    // (16 bytes) still fit into 4,096.
    const qint32 onePage = appendJet4Page(source, {shortBytes});
    // Overwrites the twelve bytes at the start of the memo's value: the length with the flag for a
    // single row, the address of that row as page << 8 with row 0, and zero.
    patchBytes(source, accessValueOffset(source, "企业工厂", 0, "概况"),
               littleEndian32(0x40000000u | quint32(shortBytes.size())) + littleEndian32(quint32(onePage) << 8)
                   + littleEndian32(0));
    const QByteArray longBytes = utf16(longText);
    // The number the next appended page will get. It is needed in advance, because each row of the
    // chain names a page that is not written yet.
    const qint32 first = qint32(QFileInfo(source).size() / 4096);
    const int chunk = 3600;
    // Rounded up: 24,000 bytes in pieces of 3,600 take 7 pages, the last holding 2,400.
    const int pages = int((longBytes.size() + chunk - 1) / chunk);
    for (int i = 0; i < pages; ++i) {
        // Each piece starts with the address of the next one, row 0 of the following page; zero
        // ends the chain.
        const quint32 next = i + 1 < pages ? quint32(first + i + 1) << 8 : 0;
        // Appending must yield the page number the previous pointer already promised, otherwise
        // the chain would lead elsewhere.
        QCOMPARE(appendJet4Page(source, {littleEndian32(next) + longBytes.mid(i * chunk, chunk)}), first + i);
    }
    // The length carries no flag this time, which marks the value as a chain of rows.
    patchBytes(source, accessValueOffset(source, "企业工厂", 1, "概况"),
               littleEndian32(quint32(longBytes.size())) + littleEndian32(quint32(first) << 8) + littleEndian32(0));

    const QString target = dir.filePath("new.mdb");
    const AccessImportReport report = ImportAccessDatabase(source, target);
    QVERIFY2(report.ok, qPrintable(report.message));
    QCOMPARE(single(target, "SELECT [概况] FROM [企业工厂] WHERE [编号] = 1").toString(), shortText);
    QCOMPARE(single(target, "SELECT [概况] FROM [企业工厂] WHERE [编号] = 2").toString(), longText);

    // The chain broken: the conversion fails and says where.
    patchBytes(source, QFileInfo(source).size() - 4096 - 4096 + 4096 - chunk - 4, littleEndian32(0));
    // The zero went into the pointer at the start of the sixth piece, so the chain now ends after
    // 6 * 3,600 = 21,600 of the 24,000 bytes stated.
    const AccessImportReport broken = ImportAccessDatabase(source, dir.filePath("broken.mdb"));
    QVERIFY(!broken.ok);
    QVERIFY2(broken.message.contains("表“企业工厂”第 2 行“概况”列的长文本或对象值应有"), qPrintable(broken.message));
    QVERIFY(!QFileInfo::exists(dir.filePath("broken.mdb")));
}

// Records one line when a table starts and one when it is done, and leaves out the calls between,
// whose number is not fixed here.
void tst_accessimport::progressTellsEachTable()
{
    QTemporaryDir dir;
    const QString source = copyAccessFixture("dev-Data.mdb", dir.path());
    QStringList told;
    const AccessImportReport report = ImportAccessDatabase(source, dir.filePath("new.mdb"), [&](const AccessImportProgress& p) {
        const QString phase = p.phase == AccessImportProgress::Phase::Copying ? "copy" : "check";
        // Tested before the row count, so that the closing call of a table without rows would not
        // be taken for a start.
        if (p.tableDone)
            told << QStringLiteral("%1 %2/%3 %4 %5 of %6").arg(phase).arg(p.tableIndex + 1).arg(p.tableCount).arg(p.table).arg(p.rows).arg(p.tableRows);
        else if (p.rows == 0)
            told << QStringLiteral("%1 %2 starts").arg(phase, p.table);
    });
    QVERIFY2(report.ok, qPrintable(report.message));
    QStringList expected;
    for (const QString phase : {"copy", "check"})
        for (qsizetype i = 0; i < kEleven.size(); ++i) {
            // Index 0 is tblMap, the one table with 120 rows.
            const int rows = i == 0 ? 120 : 10;
            expected << QStringLiteral("%1 %2 starts").arg(phase, kEleven[i])
                     << QStringLiteral("%1 %2/11 %3 %4 of %4").arg(phase).arg(i + 1).arg(kEleven[i]).arg(rows);
        }
    // Compares the order as well: all eleven tables are copied before the first one is checked.
    QCOMPARE(told, expected);
}

void tst_accessimport::verificationCatchesADifference()
{
    QTemporaryDir dir;
    const QString source = copyAccessFixture("dev-Data.mdb", dir.path(), "Data.mdb");
    const QString target = dir.filePath("new.mdb");
    // The callback runs many times but may change the file once; afterwards the flag also proves
    // that the change was made at all.
    bool tampered = false;
    const AccessImportReport report = ImportAccessDatabase(source, target, [&](const AccessImportProgress& p) {
        // Between the copy and the comparison, one value in the new file changes.
        if (p.phase != AccessImportProgress::Phase::Verifying || tampered)
            return;
        // During the conversion the data sits in a hidden file beside the target, its name built
        // from the target's, so the Hidden filter is needed to find it.
        const QStringList temp = QDir(dir.path()).entryList({".new.mdb.*.importing"}, QDir::Files | QDir::Hidden);
        QCOMPARE(temp.size(), 1);
        runSql(dir.filePath(temp.first()), "UPDATE tblMap SET ItemName = '改过的' WHERE CtlName = 'usrHotel5'");
        tampered = true;
    });
    QVERIFY(tampered);
    QVERIFY(!report.ok);
    // The message has to name both sides, the value found in the new file and the one Access
    // holds.
    QVERIFY2(report.message.contains("核对失败") && report.message.contains("改过的") && report.message.contains("酒店宾馆样例5"),
             qPrintable(report.message));
    // A failed comparison leaves neither the target nor the temporary file.
    QCOMPARE(folderListing(dir.path()), QStringList({"Data.mdb"}));
}

// The column says holds a part of the message that must appear; badFiles() checks the common
// ending for all cases.
void tst_accessimport::badFiles_data()
{
    QTest::addColumn<Bad>("bad");
    QTest::addColumn<QString>("says");
    QTest::newRow("missing") << Bad::Missing << "找不到 Access 文件";
    QTest::newRow("a folder") << Bad::Folder << "是一个文件夹";
    QTest::newRow("empty") << Bad::Empty << "空文件";
    QTest::newRow("a text file") << Bad::Text << "不是 Access 数据库";
    QTest::newRow("already SQLite") << Bad::Sqlite << "已经是本程序使用的 SQLite 数据库";
    QTest::newRow("cut inside a page") << Bad::CutMidPage << "不完整";
    QTest::newRow("cut at a page") << Bad::CutAtPage << "已损坏";
    QTest::newRow("catalogue zeroed") << Bad::ZeroedCatalogue << "已损坏:无法读取其中的表目录";
    QTest::newRow("garbage in a data page") << Bad::GarbagePage << "已损坏或不完整:表“tblMap”应有 120 行";
    // A table's definition page swapped with another's: the table would come out empty.
    QTest::newRow("definitions swapped, system table")
        << Bad::SwappedWithSystemTable << "已损坏:表“酒店宾馆”的结构读出来不是这张表的";
    // Both tables are damaged by this swap, so the expected text leaves open which one the message
    // names.
    QTest::newRow("definitions swapped, two tables")
        << Bad::SwappedDefinitions << "已损坏";
    QTest::newRow("huge row count") << Bad::HugeRowCount
                                    << "已损坏:表“酒店宾馆”的结构中写的行数(4294967280)超出了";
    QTest::newRow("Access 2007 .accdb") << Bad::Accdb << "Access 2007 或更新版本的 .accdb 格式";
    QTest::newRow("newer Jet version") << Bad::NewerJet << "Access 2007 或更新版本的 .accdb 格式";
    QTest::newRow("record lock") << Bad::RecordLock << "正被其他程序锁定";
    QTest::newRow("whole-file lock") << Bad::WholeLock << "正被其他程序锁定";
    QTest::newRow("Jet lock file held") << Bad::LockFileHeld << "正被其他程序锁定";
    QTest::newRow("unreadable") << Bad::Unreadable << "没有读取它的权限";
}

// Sets up one bad source, converts it and requires a refusal that leaves the folder as it was.
void tst_accessimport::badFiles()
{
    QFETCH(Bad, bad);
    QFETCH(QString, says);
    QTemporaryDir dir;
    const QString source = dir.filePath("Data.mdb");
    // Declared outside the switch so that a lock taken in one of its cases lasts through the
    // conversion below.
    Holder holder;
    const QByteArray dev = fileBytes(accessFixture("dev-Data.mdb"));
    switch (bad) {
    case Bad::Missing: break;
    case Bad::Folder: QVERIFY(QDir().mkdir(source)); break;
    case Bad::Empty: writeBytes(source, {}); break;
    case Bad::Text: writeBytes(source, "这不是数据库\n"); break;
    case Bad::Sqlite: CreateEmptyDatabase(source); break;
    // 300,000 bytes are 73 pages of 4,096 and 992 bytes more, so the size alone gives the cut
    // away.
    case Bad::CutMidPage: writeBytes(source, dev.left(300000)); break;
    // Exactly 40 pages: the size looks right, and the damage has to be noticed from the contents.
    case Bad::CutAtPage: writeBytes(source, dev.left(40 * 4096)); break;
    // Page 2, counted from 0, is blanked while the length of the file stays the same.
    case Bad::ZeroedCatalogue: writeBytes(source, dev.left(2 * 4096) + QByteArray(4096, '\0') + dev.mid(3 * 4096)); break;
    case Bad::GarbagePage: {
        writeBytes(source, dev);
        // Whole-number division turns the offset of the first icon's key into the number of the
        // data page that holds it.
        const qint64 page = accessValueOffset(source, "tblMap", 0, "CtlName") / 4096;
        // The first 16 bytes of the page are spared, which hold its header, its row count and the
        // offset of its first row, so it still passes for a data page.
        QByteArray garbage(4096 - 16, '\0');
        // A fixed formula instead of random numbers, so each run damages the file alike: the bytes
        // begin with 13 and 151.
        for (qsizetype i = 0; i < garbage.size(); ++i)
            garbage[i] = char((i * 7919 + 13) % 251);
        patchBytes(source, page * 4096 + 16, garbage);
        break;
    }
    case Bad::SwappedDefinitions:
    case Bad::SwappedWithSystemTable:
        writeBytes(source, dev);
        // The pages trade places while the catalogue keeps its numbers, so each name now leads to
        // the other table's definition.
        swapPages(source, accessDefinitionPage(source, "酒店宾馆"),
                  accessDefinitionPage(source, bad == Bad::SwappedDefinitions ? "企业工厂" : "MSysRelationships"),
                  4096);
        break;
    case Bad::HugeRowCount:
        writeBytes(source, dev);
        // The count lies at a fixed offset within the definition page; 0xFFFFFFF0 is the
        // 4294967280 that the message must quote.
        patchBytes(source, accessDefinitionPage(source, "酒店宾馆") * 4096 + accessRowCountOffset(source),
                   littleEndian32(0xFFFFFFF0u));
        break;
    // Rebuilt from pieces without a change of length: 4 bytes kept, 15 of signature, 1 kept, then
    // the version byte at 20.
    case Bad::Accdb: writeBytes(source, dev.left(4) + "Standard ACE DB" + dev.mid(19, 1) + "\x02" + dev.mid(21)); break;
    // Changes the version byte at 0x14 alone; the signature stays Jet's, so the version by itself
    // must lead to the refusal.
    case Bad::NewerJet: writeBytes(source, dev.left(0x14) + "\x03" + dev.mid(0x15)); break;
    case Bad::RecordLock:
    case Bad::LockFileHeld: {
        // Another open of the file (or of Jet's lock file beside it) holds a write lock on a
        // byte far past its end, as Jet does for each user.
        writeBytes(source, dev);
        const QString locked = bad == Bad::RecordLock ? source : dir.filePath("Data.ldb");
        if (bad == Bad::LockFileHeld)
            writeBytes(locked, QByteArray(64, '\0'));
        // Opened for writing too, because a write lock through fcntl needs a writable descriptor.
        holder.fd = ::open(QFile::encodeName(locked).constData(), O_RDWR);
        // The braces set all fields to zero, and F_OFD_SETLK insists on a zero l_pid.
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        lock.l_start = 0x10000000;
        lock.l_len = 1;
        // An OFD lock belongs to this open of the file, so it conflicts with another open in the
        // same process. A classic POSIX lock belongs to the process and would not stop the
        // importer here.
        QCOMPARE(::fcntl(holder.fd, F_OFD_SETLK, &lock), 0);
        break;
    }
    case Bad::WholeLock:
        writeBytes(source, dev);
        holder.fd = ::open(QFile::encodeName(source).constData(), O_RDONLY);
        // flock ties its lock to the open file as well, so it works within one process; LOCK_NB
        // makes a failure show at once instead of waiting.
        QCOMPARE(::flock(holder.fd, LOCK_EX | LOCK_NB), 0);
        break;
    case Bad::Unreadable:
        writeBytes(source, dev);
        QVERIFY(QFile::setPermissions(source, QFileDevice::Permissions()));
        // The folder is opened so that the refusal comes from the file's own permissions and not
        // from a folder that cannot be entered.
        openFolderToAll(dir.path());
        break;
    }
    // Taken after the set-up, so it includes an .ldb file where the case made one.
    const QStringList listing = folderListing(dir.path());
    // The unreadable file cannot be read back here by an ordinary user, so the bytes written to it
    // serve instead.
    const QByteArray before = bad == Bad::Unreadable ? dev : fileBytes(source);
    const QString target = dir.filePath("new.mdb");
    AccessImportReport report;
    if (bad == Bad::Unreadable) {
        // The block gives the rights back right after the conversion, before the checks and the
        // clean-up of the folder.
        ActingAsNobody nobody; // root reads any file; nobody cannot read this one
        report = ImportAccessDatabase(source, target);
    } else {
        report = ImportAccessDatabase(source, target);
    }
    QVERIFY(!report.ok);
    QVERIFY2(report.message.contains(says), qPrintable(report.message));
    QVERIFY2(report.message.endsWith("没有生成新文件,原文件没有改动。"), qPrintable(report.message));
    QVERIFY(report.text().contains("转换失败:" + report.message));
    QCOMPARE(folderListing(dir.path()), listing);
    // Gives the read permission back for the comparison below, which skips the missing file and
    // the folder.
    QFile::setPermissions(source, QFile::ReadOwner | QFile::WriteOwner);
    if (QFileInfo(source).isFile())
        QCOMPARE(fileBytes(source), before);
}

void tst_accessimport::targets_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("says");
    QTest::newRow("exists") << "Data.mdb" << "已经存在,不会覆盖它";
    QTest::newRow("no such folder") << "nowhere/new.mdb" << "不存在";
    QTest::newRow("folder not writable") << "closed/new.mdb" << "closed”不能写入,无法在那里新建数据库。请选择";
}

// Converts a good file to a target that must be refused, and checks that neither the folder, the
// source nor the file already there has changed.
void tst_accessimport::targets()
{
    QFETCH(QString, target);
    QFETCH(QString, says);
    QTemporaryDir dir;
    // The process acting as nobody has to reach the source, and the folder itself must not be the
    // reason for a refusal.
    openFolderToAll(dir.path());
    const QString source = copyAccessFixture("dev-Data.mdb", dir.path(), "old.mdb");
    writeBytes(dir.filePath("Data.mdb"), "the user's own file");
    QVERIFY(QDir(dir.path()).mkdir("closed"));
    // Readable and enterable but not writable, for the owner as for others, so the case holds
    // whether or not the test is run by root.
    QVERIFY(QFile::setPermissions(dir.filePath("closed"), QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther));
    const QStringList listing = folderListing(dir.path());
    AccessImportReport report;
    {
        ActingAsNobody nobody; // so that a folder without write permission refuses the new file
        report = ImportAccessDatabase(source, dir.filePath(target));
    }
    QVERIFY(!report.ok);
    QVERIFY2(report.message.contains(says), qPrintable(report.message));
    // Would also reveal that the folder "nowhere" had been created for the target.
    QCOMPARE(folderListing(dir.path()), listing);
    // Looked at separately, as the listing above does not go into subfolders.
    QVERIFY(folderListing(dir.filePath("closed")).isEmpty());
    QCOMPARE(fileBytes(dir.filePath("Data.mdb")), QByteArray("the user's own file"));
    QCOMPARE(fileBytes(source), fileBytes(accessFixture("dev-Data.mdb")));
}

// Besides a fixture's name, the first column takes "cut" and "swapped" for damaged copies made in
// tool(); when it is empty, no source is made. The exit codes are 0 for success, 1 for a failed
// conversion and 2 for wrong usage.
void tst_accessimport::tool_data()
{
    QTest::addColumn<QString>("fixture"); // copied as old.mdb; "cut" for a truncated copy
    QTest::addColumn<bool>("targetExists");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("stdoutHas");
    QTest::addColumn<QString>("stderrHas");
    QTest::newRow("converts") << "dev-Data.mdb" << false << 0
                              << QStringList{"复制 [1/11] tblMap:120 行", "核对 [11/11] 大型商场:10 行",
                                             "tblMap:120 / 120", "合计:220 / 220 行", "不在本程序结构中的表:无",
                                             "企业工厂.排污指标:数字存为文本,共 10 个(例:6617.4)"}
                              << "";
    QTest::newRow("names unknown tables") << "testV2000.mdb" << false << 0
                                          << QStringList{"不在本程序结构中的表(已原样复制):Table1、Table2、Table3、Table4",
                                                         "Table1.G:日期存为文本"}
                                          << "";
    QTest::newRow("refuses to overwrite") << "dev-Data.mdb" << true << 1 << QStringList{} << "已经存在,不会覆盖它";
    QTest::newRow("fails on a damaged file") << "cut" << false << 1 << QStringList{} << "转换失败:";
    QTest::newRow("refuses a table read as another")
        << "swapped" << false << 1 << QStringList{} << "转换失败:Access 文件已损坏:表“酒店宾馆”";
    QTest::newRow("says how it is used") << "" << false << 2 << QStringList{} << "用法:tolvarin-import";
}

void tst_accessimport::tool()
{
    QFETCH(QString, fixture);
    QFETCH(bool, targetExists);
    QFETCH(int, exitCode);
    QFETCH(QStringList, stdoutHas);
    QFETCH(QString, stderrHas);
    QTemporaryDir dir;
    const QString source = dir.filePath("old.mdb");
    if (fixture == "cut") {
        writeBytes(source, fileBytes(accessFixture("dev-Data.mdb")).left(300000));
    } else if (fixture == "swapped") {
        copyAccessFixture("dev-Data.mdb", dir.path(), "old.mdb");
        swapPages(source, accessDefinitionPage(source, "酒店宾馆"), accessDefinitionPage(source, "MSysRelationships"), 4096);
    } else if (!fixture.isEmpty()) {
        copyAccessFixture(fixture, dir.path(), "old.mdb");
    }
    const QString target = dir.filePath("new.mdb");
    if (targetExists)
        writeBytes(target, "keep me");
    const QByteArray before = fileBytes(source);

    QProcess tool;
    // Without a fixture the tool gets one argument instead of two, which must bring up its usage
    // text.
    tool.start(TOLVARIN_IMPORT, fixture.isEmpty() ? QStringList{target} : QStringList{source, target});
    // Waits two minutes at most, so a tool that hangs fails the test instead of stopping the run.
    QVERIFY(tool.waitForFinished(120000));
    const QString out = QString::fromUtf8(tool.readAllStandardOutput());
    const QString err = QString::fromUtf8(tool.readAllStandardError());
    // Checked first, because the exit code means something only when the process ended normally.
    QCOMPARE(tool.exitStatus(), QProcess::NormalExit);
    QCOMPARE(tool.exitCode(), exitCode);
    for (const QString& line : stdoutHas)
        QVERIFY2(out.contains(line), qPrintable(line + "\n----\n" + out));
    QVERIFY2(err.contains(stderrHas), qPrintable(err));
    if (!fixture.isEmpty())
        QCOMPARE(fileBytes(source), before);
    // Three outcomes for the target: a file that was there is untouched, a success leaves an
    // SQLite file, and a failure leaves none.
    if (targetExists)
        QCOMPARE(fileBytes(target), QByteArray("keep me"));
    else if (exitCode == 0)
        QVERIFY(fileBytes(target).startsWith("SQLite format 3"));
    else
        QVERIFY(!QFileInfo::exists(target));
    // Counts the source and the target, so any extra file shows: a conversion gives 1 + 1 = 2, a
    // damaged source 1 + 0 = 1.
    QCOMPARE(folderListing(dir.path()).size(), (fixture.isEmpty() ? 0 : 1) + (exitCode == 0 || targetExists ? 1 : 0));
}

QTEST_GUILESS_MAIN(tst_accessimport)
#include "tst_accessimport.moc"
