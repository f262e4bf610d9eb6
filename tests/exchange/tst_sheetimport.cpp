// Spreadsheets imported into a category: read through OGR (CSV with BOM, .xlsx, .ods), checked
// row by row before anything is written, records and icons in one transaction, on the SQLite
// file and on the server.
#include "tempdatabase.h"

#include "board/currentdbmapstore.h"
#include "board/importplacer.h"
#include "store/catalogue.h"
#include "store/changehistory.h"
#include "store/historyundo.h"
#include "store/currentdb.h"
#include "store/exchange/categorytable.h"
#include "store/exchange/sheetimport.h"
#include "store/exchange/xlsxexport.h"
#include "store/storeerror.h"

#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTest>
#include <functional>

namespace {

// Checks what a sheet import leaves behind in the table 酒店宾馆, the icon table tblMap and the change
// history. The usual path is writeFile for a small file, ReadSheet to load it, GuessImportPlan to
// match its header to the fields, then ImportSheet, which hands names and positions to
// ImportIconPlacer::place through a callback. Results are read back with plain SQL through
// gCurrentDb, so the import's own report is not the only witness. The tests share mDb, which init
// opens and cleanup closes around each of them.
const Category& hotels() { return Catalogue().at(0); }

// QVERIFY returns from the function it stands in, so a failed open marks the test as failed and
// leaves only this helper. The bytes are written without text translation, which lets a test
// decide on BOM, line ends and quotes itself.
void writeFile(const QString& path, const QByteArray& bytes)
{
    // The destructor closes the file on return, so the bytes are written out before the caller's
    // ReadSheet opens the same path.
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Takes the first field of the first row as a whole number. That suits counts and whole values; a
// fraction would be lost, which is why textsReadAsNumbers reads its field as a double instead.
qint64 scalar(const QString& statement)
{
    return gCurrentDb().OpenRecordset(statement, 1, 3)->Fields(0).toLongLong();
}

} // namespace

// Qt Test runs each private slot as a test, apart from the init and cleanup slots and those ending
// in _data, which supply rows to the slot they are named after.
class TestSheetImport : public QObject {
    Q_OBJECT
private slots:
    // Rows added here are global test data: Qt Test repeats each test, with each of its own data
    // rows, once per global row.
    void initTestCase_data() { addEngineRows(); }
    // Runs before each test and each data row. The tests count records and icons from zero, so
    // they depend on open giving empty tables.
    void init() { mDb.open(); }
    // Qt Test calls this after a failed or skipped test too, so an early return from a QCOMPARE
    // needs no closing of its own.
    void cleanup() { mDb.close(); }

    // Takes a large sheet the whole way from bytes to history. Name, telephone, rooms and position
    // are computed from the row number, so single look-ups can tell whether rows or columns were
    // mixed up.
    void thousandHotelsWithPositions()
    {
        QByteArray csv("\xEF\xBB\xBF名称,电话,房间数目,级别,Left,Top\r\n");
        // The positions form a grid of 40 columns, 200 apart from Left 1200, with rows 220 apart
        // from Top 300.5. Row 999 falls in column 999 % 40 = 39 and grid row 999 / 40 = 24, the
        // numbers checked further down.
        for (int i = 0; i < 1000; ++i)
            csv += QStringLiteral("酒店%1,0571-%2,%3,三星,%4,%5\r\n").arg(i).arg(i, 4, 10, QLatin1Char('0'))
                       .arg(i % 300).arg(1200 + (i % 40) * 200).arg(300.5 + (i / 40) * 220).toUtf8();
        const QString path = mDb->filePath(QStringLiteral("酒店.csv"));
        writeFile(path, csv);
        const Sheet sheet = ReadSheet(path);
        // Had the BOM stayed in the text, it would be part of the first name and the comparison
        // would fail.
        QCOMPARE(sheet.header.first(), QStringLiteral("名称"));
        QCOMPARE(sheet.rowCount(), 1000);

        // sources runs parallel to fields: at a field's index it holds the sheet column to read,
        // counted from 0, or -1 when the header has no such column, as with 电子邮箱 here.
        const ImportPlan plan = GuessImportPlan(gCurrentDb().connectionName(), hotels(), sheet.header);
        QCOMPARE(plan.sources.at(plan.fields.indexOf(QStringLiteral("房间数目"))), 2);
        QCOMPARE(plan.sources.at(plan.fields.indexOf(QStringLiteral("电子邮箱"))), -1);
        QCOMPARE(plan.leftColumn, 4);
        QCOMPARE(plan.topColumn, 5);
        // Set up before the import, so that the import's writes are recorded and can be counted at
        // the end.
        QVERIFY(history::EnsureChangeHistory(gCurrentDb().connectionName()));
        CurrentDbMapStore store(gCurrentDb);
        ImportIconPlacer placer(store);
        int told = 0;
        // bind_front keeps a pointer to placer, not a copy, so placer has to outlive the call; its
        // keys() are read afterwards for the same reason.
        const ImportReport report = ImportSheet(gCurrentDb().connectionName(), sheet, plan,
            std::bind_front(&ImportIconPlacer::place, &placer),
            [&](int done, int total) { told = done; QCOMPARE(total, 1000); });
        QVERIFY2(report.ok, qPrintable(report.text()));
        QCOMPARE(report.added, 1000);
        QCOMPARE(report.placed, 1000);
        QCOMPARE(told, 1000);
        QCOMPARE(scalar(QStringLiteral("Select count(*) From [酒店宾馆]")), 1000);
        // Rooms repeat every 300 rows, so 299 alone fits rows 299, 599 and 899. The telephone
        // number narrows it to row 299.
        QCOMPARE(scalar(QStringLiteral("Select count(*) From [酒店宾馆] Where [房间数目] = 299 And [电话] = '0571-0299'")), 1);
        QCOMPARE(scalar(QStringLiteral("Select count(Distinct CtlName) From tblMap")), 1000);
        auto icon = gCurrentDb().OpenRecordset(QStringLiteral("Select * From tblMap Where ItemName = ?"), 1, 3, {QStringLiteral("酒店999")});
        QCOMPARE(icon->RecordCount(), 1);
        QCOMPARE(icon->Fields(QStringLiteral("Left")).toDouble(), 1200.0 + 39 * 200);
        QCOMPARE(icon->Fields(QStringLiteral("Top")).toDouble(), 300.5 + 24 * 220);
        QVERIFY(icon->Fields(QStringLiteral("CtlName")).toString().startsWith(QStringLiteral("usrHotel")));
        QCOMPARE(placer.keys().size(), 1000);
        // One change of the history: 1,000 records and 1,000 icons, all of one import.
        history::Filter all;
        // 2,000 entries are expected, so the limit is put well above that; a lower one would cut
        // the list and spoil the count.
        all.limit = 5000;
        const QVector<history::Entry> entries = history::ReadEntries(gCurrentDb().connectionName(), all);
        QCOMPARE(entries.size(), 2000);
        QSet<qint64> changes;
        for (const history::Entry& entry : entries) {
            changes.insert(entry.change);
            QCOMPARE(entry.kind, history::ChangeKind::Import);
        }
        QCOMPARE(changes.size(), 1);
    }

    // An import is undone as a whole, the records it added and updated and the icons it
    // placed, while nothing it brought was changed since; a record of it changed at another
    // desk refuses the undo, naming that desk, until that change is undone in its turn.
    void anImportIsUndoneAsAWhole()
    {
        const QString conn = gCurrentDb().connectionName();
        QVERIFY(history::EnsureChangeHistory(conn));
        // The desk's name is taken from the environment, so switching this variable lets one
        // process act as two desks.
        qputenv("TOLVARIN_DESK", "desk-a");
        gCurrentDb().ExeSql(QStringLiteral("insert into [酒店宾馆] ([名称],[电话]) values (?,?)"),
                            {QStringLiteral("老店"), QStringLiteral("1")});
        const QString path = mDb->filePath(QStringLiteral("三家.csv"));
        // 老店 has neither Left nor Top, which is allowed and places no icon. Hence one record
        // updated, two added, and two icons placed.
        writeFile(path, QByteArray("名称,电话,Left,Top\n老店,2,,\n甲店,3,100,200\n乙店,4,300,400\n"));
        const Sheet sheet = ReadSheet(path);
        ImportPlan plan = GuessImportPlan(conn, hotels(), sheet.header);
        plan.existing = ImportPlan::Existing::Update;
        CurrentDbMapStore store(gCurrentDb);
        ImportIconPlacer placer(store);
        const ImportReport report = ImportSheet(conn, sheet, plan, std::bind_front(&ImportIconPlacer::place, &placer));
        QVERIFY2(report.ok, qPrintable(report.text()));
        QCOMPARE(report.updated, 1);
        QCOMPARE(report.placed, 2);
        // Entries come newest first, so right after the import the first one belongs to it. The
        // same reading after the next statement gives that statement's change.
        const qint64 import = history::ReadEntries(conn, history::Filter()).first().change;

        qputenv("TOLVARIN_DESK", "desk-b");
        // A plain SQL update is enough to get into the history; it need not pass through the
        // import or the undo code.
        gCurrentDb().ExeSql(QStringLiteral("update [酒店宾馆] set [电话]=? where [名称]=?"),
                            {QStringLiteral("5"), QStringLiteral("乙店")});
        const qint64 later = history::ReadEntries(conn, history::Filter()).first().change;
        qputenv("TOLVARIN_DESK", "desk-a");
        const history::Inversion refused = history::InvertChange(conn, import, history::ChangeKind::Undo, store);
        QVERIFY(!refused.done);
        QVERIFY2(refused.refusal.contains(QStringLiteral("desk-b")) && refused.refusal.contains(QStringLiteral("乙店")),
                 qPrintable(refused.refusal));
        // The refusal is complete: the two records and two icons of the import are still there,
        // not just the record that was changed at the other desk.
        QCOMPARE(scalar(QStringLiteral("Select count(*) From [酒店宾馆]")), 3);
        QCOMPARE(scalar(QStringLiteral("Select count(*) From tblMap")), 2);

        // Order matters here: undoing the later change puts 乙店 back to the telephone number the
        // import gave it, and only then is the import free to be undone.
        QVERIFY(history::InvertChange(conn, later, history::ChangeKind::Undo, store).done);
        const history::Inversion undone = history::InvertChange(conn, import, history::ChangeKind::Undo, store);
        QVERIFY2(undone.done, qPrintable(undone.refusal));
        QCOMPARE(scalar(QStringLiteral("Select count(*) From [酒店宾馆]")), 1);
        // The record that was there before is not deleted but gets its old number back: 1 became 2
        // with the import and is 1 again.
        QCOMPARE(scalar(QStringLiteral("Select count(*) From [酒店宾馆] Where [电话] = '1'")), 1);
        QCOMPARE(scalar(QStringLiteral("Select count(*) From tblMap")), 0);
        QCOMPARE(undone.mapKeys.size(), 2);
        // The variable belongs to the whole process, so tests that run later would otherwise still
        // act as desk-a.
        qunsetenv("TOLVARIN_DESK");
    }

    // tolvarin-import into a database no desk has opened yet: the import is its history's one
    // entry, as it is through the menu.
    void theToolsImportIsOneHistoryEntry()
    {
        // init has already opened a database in the usual way, so it is closed first and opened
        // again with the start this test needs.
        mDb.close();
        QVERIFY(mDb.open(TempDatabase::Start::WithDatabase));
        const QString path = mDb->filePath(QStringLiteral("两家.csv"));
        writeFile(path, QByteArray("名称,电话,Left,Top\n甲店,3,100,200\n乙店,4,300,400\n"));
        QProcess tool;
        tool.start(QStringLiteral(TOLVARIN_IMPORT), {path, mDb->databasePath(), QStringLiteral("--category"), QStringLiteral("酒店宾馆")});
        // Also false when the tool could not be started or runs longer than a minute, so the exit
        // code is looked at only once there is one.
        QVERIFY(tool.waitForFinished(60000));
        QVERIFY2(tool.exitCode() == 0, tool.readAllStandardError().constData());
        const QString conn = gCurrentDb().connectionName();
        const QVector<history::Entry> entries = history::ReadEntries(conn, history::Filter());
        QCOMPARE(entries.size(), 4); // two records, two icons
        QSet<qint64> changes;
        for (const history::Entry& entry : entries)
            changes.insert(entry.change);
        QCOMPARE(changes.size(), 1);
        QCOMPARE(entries.first().kind, history::ChangeKind::Import);
    }

    void aWrongRowWritesNothing_data()
    {
        QTest::addColumn<QByteArray>("rows");
        QTest::addColumn<int>("line");
        QTest::addColumn<QString>("why");
        QTest::newRow("text in a number column") << QByteArray("好,3,1,1\n坏,三十,1,1\n") << 3 << QStringLiteral("“房间数目”不是数字");
        QTest::newRow("no name") << QByteArray("好,3,1,1\n,4,1,1\n") << 3 << QStringLiteral("没有“名称”");
        // Left is given and Top is empty. Both empty would be accepted as a record without an
        // icon; one alone is refused.
        QTest::newRow("half a position") << QByteArray("好,3,1,\n") << 2 << QStringLiteral("地图位置");
        QTest::newRow("position no number") << QByteArray("好,3,1,1\n也好,3,1,1\n坏,3,左边,1\n") << 4 << QStringLiteral("地图位置");
    }
    void aWrongRowWritesNothing()
    {
        QFETCH(QByteArray, rows);
        QFETCH(int, line);
        QFETCH(QString, why);
        const QString path = mDb->filePath(QStringLiteral("bad.csv"));
        writeFile(path, QByteArray("名称,房间数目,Left,Top\n") + rows);
        const Sheet sheet = ReadSheet(path);
        CurrentDbMapStore store(gCurrentDb);
        ImportIconPlacer placer(store);
        const ImportReport report = ImportSheet(gCurrentDb().connectionName(), sheet,
            GuessImportPlan(gCurrentDb().connectionName(), hotels(), sheet.header),
            std::bind_front(&ImportIconPlacer::place, &placer));
        QVERIFY(!report.ok);
        // Exactly one row is named, although the good rows before it were not written either:
        // notTaken lists the rows at fault, not those held back with them.
        QCOMPARE(int(report.notTaken.size()), 1);
        QCOMPARE(report.notTaken.front().line, line);
        QVERIFY2(report.notTaken.front().why.contains(why), qPrintable(report.notTaken.front().why));
        QVERIFY(report.text().contains(QStringLiteral("第 %1 行").arg(line)));
        QCOMPARE(scalar(QStringLiteral("Select count(*) From [酒店宾馆]")), 0);
        QCOMPARE(scalar(QStringLiteral("Select count(*) From tblMap")), 0);
    }

    // An imported name moves only an icon the board shows: a template's row, a key whose index
    // cannot be read and the last index's row stay as stored, and the name gets an icon of
    // its own; the last index's row does not use up the category's free indexes either.
    void importMovesOnlyShownIcons()
    {
        const QString insert = QStringLiteral(
            "Insert Into tblMap (CtlName, ItemName, [Top], [Left], [Height], [Width]) Values (?, ?, 100, 200, 540, 1095)");
        // In order: the template's row, a key without a readable index, an ordinary icon, and the
        // last index. All four are stored at Left 200, while the import asks for Left 3000, so
        // Left tells a stored row from a moved or new one.
        const QStringList stored{QStringLiteral("usrHotel0"), QStringLiteral("usrHotelx"),
                                 QStringLiteral("usrHotel5"), QStringLiteral("usrHotel32767")};
        const QStringList names{QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙"), QStringLiteral("丁")};
        for (int i = 0; i < stored.size(); ++i)
            gCurrentDb().ExeSql(insert, {stored.at(i), names.at(i)});
        CurrentDbMapStore store(gCurrentDb);
        ImportIconPlacer placer(store);
        placer.place(hotels(), names, QVector<QPointF>(names.size(), QPointF(3000, 4000)));
        // Gives the key only when exactly one row fits, so a duplicate icon fails the comparison
        // just as a missing one does.
        const auto keyOf = [](const QString& name, double left) {
            auto rs = gCurrentDb().OpenRecordset(
                QStringLiteral("Select CtlName From tblMap Where ItemName = ? And [Left] = ?"), 1, 3, {name, left});
            return rs->RecordCount() == 1 ? rs->Fields(0).toString() : QString();
        };
        // Only 丙, at i = 2, is shown and has moved, so nothing of that name remains at Left 200.
        for (int i = 0; i < stored.size(); ++i)
            QCOMPARE(keyOf(names.at(i), 200), i == 2 ? QString() : stored.at(i));
        QCOMPARE(keyOf(QStringLiteral("丙"), 3000), QStringLiteral("usrHotel5"));
        // New keys go on from 5, the highest index that counts, in the order of the names: 6, 7,
        // 8. Were 32767 counted, no index would be left after it.
        QCOMPARE(keyOf(QStringLiteral("甲"), 3000), QStringLiteral("usrHotel6"));
        QCOMPARE(keyOf(QStringLiteral("乙"), 3000), QStringLiteral("usrHotel7"));
        QCOMPARE(keyOf(QStringLiteral("丁"), 3000), QStringLiteral("usrHotel8"));
        // Four stored rows and three new ones; 丙 was moved and adds none.
        QCOMPARE(scalar(QStringLiteral("Select count(*) From tblMap")), 7);
    }

    void aFailureWhileWritingLeavesNothing()
    {
        const QString path = mDb->filePath(QStringLiteral("ok.csv"));
        writeFile(path, QByteArray("名称,Left,Top\n甲,1,1\n乙,2,2\n丙,3,3\n"));
        const Sheet sheet = ReadSheet(path);
        CurrentDbMapStore store(gCurrentDb);
        ImportIconPlacer placer(store);
        int calls = 0;
        // The exception does not reach the test: ImportSheet turns it into a report that is not ok
        // and carries its message. The callback's icon writes are taken back with the records, as
        // both counts of zero show.
        const ImportReport report = ImportSheet(gCurrentDb().connectionName(), sheet,
            GuessImportPlan(gCurrentDb().connectionName(), hotels(), sheet.header),
            [&](const Category& c, const QStringList& names, const QVector<QPointF>& places) {
                // Everything is written when the failure comes, before the commit.
                placer.place(c, names, places);
                ++calls;
                throw StoreError(QStringLiteral("磁盘已满"));
            });
        QVERIFY(!report.ok);
        // The callback is made once for the whole import, with all three names together, not once
        // per row.
        QCOMPARE(calls, 1);
        QVERIFY(report.message.contains(QStringLiteral("磁盘已满")));
        QCOMPARE(scalar(QStringLiteral("Select count(*) From [酒店宾馆]")), 0);
        QCOMPARE(scalar(QStringLiteral("Select count(*) From tblMap")), 0);
    }

    void existingNamesSkippedOrUpdated()
    {
        gCurrentDb().ExeSql(QStringLiteral("Insert Into [酒店宾馆] ([名称],[房间数目]) Values (?,?)"), {QStringLiteral("锦江"), 10});
        CurrentDbMapStore store(gCurrentDb);
        store.upsertMapRow({QStringLiteral("usrHotel1"), QStringLiteral("锦江"), 100, 200, 540, 1095});
        const QString path = mDb->filePath(QStringLiteral("again.csv"));
        writeFile(path, QByteArray("名称,房间数目,Left,Top\n锦江,20,3000,4000\n新开,5,,\n新开,6,,\n"));
        const Sheet sheet = ReadSheet(path);
        ImportPlan plan = GuessImportPlan(gCurrentDb().connectionName(), hotels(), sheet.header);
        {
            ImportIconPlacer placer(store);
            const ImportReport skipped = ImportSheet(gCurrentDb().connectionName(), sheet, plan,
                std::bind_front(&ImportIconPlacer::place, &placer));
            // Skipped rows are listed in notTaken yet leave the import ok, unlike wrong rows,
            // which stop it.
            QVERIFY(skipped.ok);
            QCOMPARE(skipped.added, 1);
            QCOMPARE(int(skipped.notTaken.size()), 2);
            QCOMPARE(skipped.notTaken.at(0).line, 2);
            QCOMPARE(skipped.notTaken.at(1).line, 4);
            QCOMPARE(scalar(QStringLiteral("Select [房间数目] From [酒店宾馆] Where [名称] = '锦江'")), 10);
        }
        plan.existing = ImportPlan::Existing::Update;
        ImportIconPlacer placer(store);
        const ImportReport updated = ImportSheet(gCurrentDb().connectionName(), sheet, plan,
            std::bind_front(&ImportIconPlacer::place, &placer));
        QVERIFY2(updated.ok, qPrintable(updated.text()));
        // Rows are counted, not records: 锦江 once and 新开 twice. They are applied in sheet order, so
        // the last row of a name wins and 新开 ends with 6 rooms.
        QCOMPARE(updated.updated, 3);
        QCOMPARE(scalar(QStringLiteral("Select [房间数目] From [酒店宾馆] Where [名称] = '锦江'")), 20);
        QCOMPARE(scalar(QStringLiteral("Select [房间数目] From [酒店宾馆] Where [名称] = '新开'")), 6);
        // The icon of the name moved; no second icon.
        QCOMPARE(scalar(QStringLiteral("Select count(*) From tblMap")), 1);
        QCOMPARE(scalar(QStringLiteral("Select [Left] From tblMap Where CtlName = 'usrHotel1'")), 3000);
    }

    void workbooksKeepTheirNumbers()
    {
        // A workbook as the export writes it, and the same as an OpenDocument sheet.
        gCurrentDb().ExeSql(QStringLiteral("Insert Into [酒店宾馆] ([名称],[电话],[房间数目]) Values (?,?,?)"),
                            {QStringLiteral("锦江"), QStringLiteral("007"), 120});
        const CategoryTable table = ReadCategoryTable(gCurrentDb().connectionName(), hotels());
        const QString xlsx = mDb->filePath(QStringLiteral("h.xlsx"));
        WriteWorkbook(xlsx, {&table});
        const QString ods = mDb->filePath(QStringLiteral("h.ods"));
        QProcess convert;
        // ogr2ogr takes the target before the source.
        convert.start(QStringLiteral("ogr2ogr"), {QStringLiteral("-f"), QStringLiteral("ODS"), ods, xlsx});
        const bool converted = convert.waitForFinished(60000) && convert.exitCode() == 0;
        // The .xlsx comes first because QSKIP leaves the whole test; without ogr2ogr the workbook
        // has still been checked by then.
        for (const QString& path : {xlsx, ods}) {
            if (path == ods && !converted)
                QSKIP("ogr2ogr (gdal-bin) is not installed");
            const Sheet sheet = ReadSheet(path);
            QCOMPARE(sheet.header.mid(0, 3), QStringList({"编号", "名称", "电话"}));
            QCOMPARE(sheet.rowCount(), 1);
            QCOMPARE(sheet.value(0, 1).toString(), QStringLiteral("锦江"));
            // Read as a number, this would have become 7 and lost its zeros.
            QCOMPARE(sheet.value(0, 2).toString(), QStringLiteral("007"));
            QCOMPARE(sheet.value(0, 4).toLongLong(), 120);
            // A workbook's number is a number, its text of digits a text.
            QVERIFY(sheet.kind(0, 4) == Sheet::Kind::Integer || sheet.kind(0, 4) == Sheet::Kind::Real);
            QCOMPARE(sheet.kind(0, 2), Sheet::Kind::Text);
            QCOMPARE(sheet.text(0, 1), std::string_view("锦江"));
        }
    }

    // A CSV's cells are texts; a number column reads them as C-locale decimals, blanks around
    // allowed, and refuses the rest by line.
    void textsReadAsNumbers_data()
    {
        QTest::addColumn<QByteArray>("cell");
        QTest::addColumn<QVariant>("rooms"); // null: refused
        QTest::newRow("whole") << QByteArray("12") << QVariant(12);
        QTest::newRow("blanks around") << QByteArray(" \t12 ") << QVariant(12);
        QTest::newRow("signed") << QByteArray("+12") << QVariant(12);
        QTest::newRow("negative") << QByteArray("-3") << QVariant(-3);
        QTest::newRow("exponent") << QByteArray("1e2") << QVariant(100);
        QTest::newRow("fraction") << QByteArray("2.5") << QVariant(2.5);
        // The bytes are the UTF-8 form of the ideographic space U+3000. The literal is split
        // because a hex escape takes every hex digit after it, and the 7 would become part of the
        // last one.
        QTest::newRow("wide blank around") << QByteArray("\xE3\x80\x80" "7") << QVariant(7);
        QTest::newRow("letters after") << QByteArray("12间") << QVariant();
        QTest::newRow("hexadecimal") << QByteArray("0x10") << QVariant();
        QTest::newRow("not a number") << QByteArray("nan") << QVariant();
        QTest::newRow("infinite") << QByteArray("inf") << QVariant();
        // Beyond the range of a double, which ends near 1.8e308, so it is refused instead of being
        // stored as infinity.
        QTest::newRow("too large") << QByteArray("1e400") << QVariant();
    }
    void textsReadAsNumbers()
    {
        QFETCH(QByteArray, cell);
        QFETCH(QVariant, rooms);
        const QString path = mDb->filePath(QStringLiteral("n.csv"));
        // The quotes keep the blanks of a cell part of its text, whatever the case puts there.
        writeFile(path, QByteArray("名称,房间数目\n甲,\"") + cell + QByteArray("\"\n"));
        const Sheet sheet = ReadSheet(path);
        QCOMPARE(sheet.kind(0, 1), Sheet::Kind::Text);
        // No placer is passed, since this sheet has no Left and Top columns and nothing is to be
        // placed.
        const ImportReport report = ImportSheet(gCurrentDb().connectionName(), sheet,
                                                GuessImportPlan(gCurrentDb().connectionName(), hotels(), sheet.header));
        QCOMPARE(report.ok, rooms.isValid());
        if (!rooms.isValid()) {
            QCOMPARE(report.notTaken.front().line, 2);
            QVERIFY2(report.notTaken.front().why.contains(QStringLiteral("不是数字")), qPrintable(report.text()));
            return;
        }
        // Compared as doubles, so that 2.5 is checked with its fraction and the integer type the
        // engine returns does not matter.
        const QVariant stored = gCurrentDb().OpenRecordset(QStringLiteral("Select [房间数目] From [酒店宾馆]"), 1, 3)->Fields(0);
        QCOMPARE(stored.toDouble(), rooms.toDouble());
    }

    // A file that cannot be read as a sheet has to throw; an empty Sheet would look like a table
    // without rows and import nothing without a word.
    void notASheetIsSaid()
    {
        const QString path = mDb->filePath(QStringLiteral("x.xlsx"));
        writeFile(path, QByteArray("not a workbook"));
        QVERIFY_THROWS_EXCEPTION(StoreError, ReadSheet(path));
        QVERIFY_THROWS_EXCEPTION(StoreError, ReadSheet(mDb->filePath(QStringLiteral("missing.csv"))));
        QVERIFY_THROWS_EXCEPTION(StoreError, ReadSheet(mDb->filePath(QStringLiteral("x.txt"))));
    }

private:
    // One holder for the whole class. Its filePath also gives the tests the place for the sheets
    // they write.
    EngineDatabase mDb;
};

QTEST_MAIN(TestSheetImport)
#include "tst_sheetimport.moc"
