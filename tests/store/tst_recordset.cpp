// Recordset: moves and positions, fields, writes back by the table's key with the optimistic
// check, numeric columns, batches, filters and what the listener is told; every case on each
// engine (an SQLite file and a PostgreSQL server database).
#include "storetesting.h"
#include "tempdatabase.h"

#include "store/connection.h"
#include "store/recordset.h"
#include "store/storeerror.h"
#include "store/transaction.h"

#include <QTest>

namespace {

struct CountingListener : RecordsetListener {
    int moves = 0, resets = 0, inserts = 0, removes = 0, values = 0;
    void currentChanged() override { ++moves; }
    void rowsReset() override { ++resets; }
    void rowInserted(int) override { ++inserts; }
    void rowRemoved(int) override { ++removes; }
    void valueChanged(int, int) override { ++values; }
};

} // namespace

class TestRecordset : public QObject {
    Q_OBJECT
private slots:
    void initTestCase_data();
    void init();
    void cleanup();

    void emptyRecordset();
    void movesAndPositions();
    void fieldsByNameAndOrdinal();
    void closedRecordsetRefuses();
    void insertionOrder();
    void addNewReadsBackRow();
    void updateWritesAndRereads();
    void emptyTextInNumericColumnIsNull();
    void textInNumericColumnRejected_data();
    void textInNumericColumnRejected();
    void movingOffWritesPendingEdit();
    void failedWriteKeepsPositionAndEdit();
    void deleteAndMoveNext_data();
    void deleteAndMoveNext();
    void conflictBetweenConnections_data();
    void conflictBetweenConnections();
    void updateBatchAllOrNothing();
    void updateBatchViaConnectionJoinsTransaction();
    void cancelUpdate();
    void filter_data();
    void filter();
    void filterRejectsWhatItCannotRead_data();
    void filterRejectsWhatItCannotRead();
    void filterKeepsWorkingAfterEdits();
    void replaceRowsOfKeys_data();
    void replaceRowsOfKeys();
    void readOnlyWhenNotOneTable();
    void bracketedNamesAndParameters();
    void listenerIsTold();

private:
    void addMapRow(const QString& key, const QString& name, const QString& conn = QString());
    std::unique_ptr<Recordset> open(const QString& sql, const QVariantList& params = {},
                                    const QString& conn = QString());

    std::unique_ptr<TempDatabase> mDir;
    QString mPath;
    QString mConn;
};

void TestRecordset::initTestCase_data()
{
    addEngineRows();
}

void TestRecordset::init()
{
    QFETCH_GLOBAL(TestEngine, engine);
    REQUIRE_ENGINE(engine);
    mDir = std::make_unique<TempDatabase>(TempDatabase::Start::WithDatabase, engine);
    mPath = mDir->databasePath();
    mConn = OpenConnection(connectionStringFor(mPath));
}

void TestRecordset::cleanup()
{
    CloseConnection(mConn);
    mDir.reset();
}

void TestRecordset::addMapRow(const QString& key, const QString& name, const QString& conn)
{
    QVERIFY(rawExec(conn.isEmpty() ? mConn : conn,
                    "INSERT INTO tblMap (CtlName, ItemName, Top, Left, Height, Width) "
                    "VALUES (?, ?, 100, 200, 540, 1095)",
                    {key, name}));
}

std::unique_ptr<Recordset> TestRecordset::open(const QString& sql, const QVariantList& params,
                                               const QString& conn)
{
    return Recordset::open(conn.isEmpty() ? mConn : conn, sql, params);
}

void TestRecordset::emptyRecordset()
{
    auto rs = open("Select * From tblMap");
    QCOMPARE(rs->State(), 1);
    QCOMPARE(rs->RecordCount(), 0);
    QVERIFY(rs->eof());
    QVERIFY(rs->bof());
    QCOMPARE(rs->AbsolutePosition(), Recordset::kPosUnknown);
    QCOMPARE(rs->fieldCount(), 7);
    QCOMPARE(rs->fieldName(1), QString("CtlName"));
    QVERIFY_THROWS_EXCEPTION(StoreError, rs->Fields("ItemName"));
    QVERIFY_THROWS_EXCEPTION(StoreError, rs->setField("ItemName", "x"));
    QVERIFY_THROWS_EXCEPTION(StoreError, rs->MoveLast());
    QVERIFY_THROWS_EXCEPTION(StoreError, rs->Update());
    QVERIFY_THROWS_EXCEPTION(StoreError, rs->Delete());
    rs->MoveFirst();
    QVERIFY(rs->eof() && rs->bof());
    rs->UpdateBatch(); // nothing pending: nothing to do
}

void TestRecordset::movesAndPositions()
{
    addMapRow("usrHotel1", "a");
    addMapRow("usrHotel2", "b");
    addMapRow("usrHotel3", "c");
    auto rs = open("Select * From tblMap");
    QCOMPARE(rs->RecordCount(), 3);
    QVERIFY(!rs->eof() && !rs->bof());
    QCOMPARE(rs->AbsolutePosition(), 1);
    rs->MoveNext();
    QCOMPARE(rs->Fields("ItemName").toString(), QString("b"));
    QCOMPARE(rs->AbsolutePosition(), 2);
    rs->MoveLast();
    QCOMPARE(rs->AbsolutePosition(), 3);
    rs->MoveNext();
    QVERIFY(rs->eof() && !rs->bof());
    QCOMPARE(rs->AbsolutePosition(), Recordset::kPosEOF);
    QVERIFY_THROWS_EXCEPTION(StoreError, rs->MoveNext());
    QVERIFY_THROWS_EXCEPTION(StoreError, rs->Fields(0));
    rs->MovePrevious();
    QCOMPARE(rs->Fields("ItemName").toString(), QString("c"));
    rs->MoveFirst();
    rs->MovePrevious();
    QVERIFY(rs->bof() && !rs->eof());
    QCOMPARE(rs->AbsolutePosition(), Recordset::kPosBOF);
    QVERIFY_THROWS_EXCEPTION(StoreError, rs->MovePrevious());
    rs->setAbsolutePosition(2);
    QCOMPARE(rs->Fields("ItemName").toString(), QString("b"));
    QCOMPARE(rs->currentVisibleRow(), 1);
    QVERIFY_THROWS_EXCEPTION(StoreError, rs->setAbsolutePosition(4));
    QCOMPARE(rs->valueAt(2, 2).toString(), QString("c"));
    QVERIFY_THROWS_EXCEPTION(StoreError, rs->valueAt(3, 2));
}

void TestRecordset::fieldsByNameAndOrdinal()
{
    addMapRow("usrBank1", "银行");
    auto rs = open("Select ItemName  ,ctlName   from tblMap ");
    QCOMPARE(rs->fieldCount(), 2);
    QCOMPARE(rs->Fields(0).toString(), QString("银行"));
    QCOMPARE(rs->Fields("CTLNAME").toString(), QString("usrBank1"));
    QCOMPARE(rs->Fields("[itemname]").toString(), QString("银行"));
    QCOMPARE(rs->fieldIndex("ctlname"), 1);
    QCOMPARE(rs->fieldIndex("Top"), -1);
    QVERIFY_THROWS_EXCEPTION(StoreError, rs->Fields("Top"));
    QVERIFY_THROWS_EXCEPTION(StoreError, rs->Fields(2));
    QVERIFY_THROWS_EXCEPTION(StoreError, rs->Fields(-1));
    QVERIFY_THROWS_EXCEPTION(StoreError, rs->setField("Nope", 1));

    auto geometry = open("Select * From tblMap");
    QCOMPARE(geometry->Fields("Top").toDouble(), 100.0);
    QCOMPARE(geometry->Fields("Width").toFloat(), 1095.0f);
}

void TestRecordset::closedRecordsetRefuses()
{
    addMapRow("usrBank1", "x");
    auto rs = open("Select * From tblMap");
    rs->Close();
    QCOMPARE(rs->State(), 0);
    QVERIFY_THROWS_EXCEPTION(StoreError, rs->Fields(0));
    QVERIFY_THROWS_EXCEPTION(StoreError, rs->setField("ItemName", "y"));
    QVERIFY_THROWS_EXCEPTION(StoreError, rs->AddNew());
    QVERIFY_THROWS_EXCEPTION(StoreError, rs->Update());
    QVERIFY_THROWS_EXCEPTION(StoreError, rs->Delete());
    QVERIFY_THROWS_EXCEPTION(StoreError, rs->MoveNext());
    QVERIFY_THROWS_EXCEPTION(StoreError, rs->setFilter("ItemName = 'x'"));
    rs->Close(); // twice is harmless
}

void TestRecordset::insertionOrder()
{
    // Keys that sort the other way round, and names an index would order differently.
    const QStringList keys = {"usrMine9", "usrMine10", "usrMine2", "usrHotel1", "usrMine1"};
    const QStringList names = {"z", "y", "c", "b", "a"};
    for (int i = 0; i < keys.size(); ++i)
        addMapRow(keys.at(i), names.at(i));
    QStringList mines = keys;
    mines.removeAt(3);
    const QList<std::tuple<QString, QString, QStringList>> cases = {
        {"Select * From tblMap", "CtlName", keys},
        {"Select ItemName From tblMap", "ItemName", names}, // an index on ItemName covers this
        {"Select CtlName From tblMap Where CtlName Like 'usrMine%'", "CtlName", mines},
    };
    for (const auto& [sql, column, expected] : cases) {
        auto rs = open(sql);
        QStringList seen;
        for (; !rs->eof(); rs->MoveNext())
            seen << rs->Fields(column).toString();
        QCOMPARE(seen, expected);
    }
}

void TestRecordset::addNewReadsBackRow()
{
    auto rs = open("Select * From [酒店宾馆] Where [名称] = ?", {"新酒店"});
    QCOMPARE(rs->RecordCount(), 0);
    rs->AddNew();
    QVERIFY(!rs->eof() && !rs->bof());
    QVERIFY(rs->editPending());
    QCOMPARE(rs->RecordCount(), 1);
    rs->setField("名称", "新酒店");
    rs->Update();
    QVERIFY(!rs->editPending());
    QVERIFY(rs->Fields("编号").toLongLong() > 0);
    QCOMPARE(rawValue(mConn, "SELECT count(*) FROM 酒店宾馆 WHERE 名称 = '新酒店'").toInt(), 1);

    // An added row with nothing set still gets its autonumber.
    rs->AddNew();
    rs->Update();
    const qlonglong second = rs->Fields("编号").toLongLong();
    QVERIFY(second > 0);
    QCOMPARE(rawValue(mConn, "SELECT count(*) FROM 酒店宾馆").toInt(), 2);
    // And it can be edited afterwards through its read-back key.
    rs->setField("名称", "后来命名");
    rs->Update();
    QCOMPARE(rawValue(mConn, "SELECT 名称 FROM 酒店宾馆 WHERE 编号 = ?", {second}).toString(),
             QString("后来命名"));
}

void TestRecordset::updateWritesAndRereads()
{
    QVERIFY(rawExec(mConn, "INSERT INTO 酒店宾馆 (名称) VALUES ('甲')"));
    auto rs = open("Select * From [酒店宾馆]");
    rs->setField("房间数目", " 120 ");
    rs->setField("电话", 12345); // a number into a text column comes back as text
    QVERIFY(rs->editPending());
    rs->Update();
    QCOMPARE(rs->Fields("房间数目").typeId(), int(QMetaType::LongLong));
    QCOMPARE(rs->Fields("房间数目").toLongLong(), 120);
    QCOMPARE(rs->Fields("电话").typeId(), int(QMetaType::QString));
    const QVariant rooms = rawValue(mConn, "SELECT 房间数目 FROM 酒店宾馆"); // stored as a whole number
    QCOMPARE(rooms.typeId(), int(QMetaType::LongLong));
    QCOMPARE(rooms.toLongLong(), 120);

    // Single-precision geometry goes in as a number and comes back exactly.
    addMapRow("usrHotel1", "甲");
    auto map = open("Select * From tblMap Where CtlName='usrHotel1'");
    const float top = 1234.56f;
    map->setField("Top", top);
    map->Update();
    QCOMPARE(map->Fields("Top").toFloat(), top);
    QCOMPARE(rawValue(mConn, "SELECT Top FROM tblMap").typeId(), int(QMetaType::Double)); // stored as a number
    // A second edit of the same row passes the check against the values read back.
    map->setField("Left", 10.5);
    map->Update();
    QCOMPARE(rawValue(mConn, "SELECT Left FROM tblMap").toDouble(), 10.5);
}

void TestRecordset::emptyTextInNumericColumnIsNull()
{
    QVERIFY(rawExec(mConn, "INSERT INTO 行政区 (名称, 面积) VALUES ('区', 55.5)"));
    auto rs = open("Select * From [行政区]");
    rs->setField("面积", "  ");
    rs->Update();
    QVERIFY(rs->Fields("面积").isNull());
    QVERIFY(rawValue(mConn, "SELECT 面积 FROM 行政区").isNull());
    QCOMPARE(rawValue(mConn, "SELECT count(*) FROM 行政区 WHERE 面积 IS NULL").toInt(), 1);
}

void TestRecordset::textInNumericColumnRejected_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("nameColumn");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("value");
    QTest::newRow("rooms") << "酒店宾馆" << "名称" << "房间数目" << "很多";
    QTest::newRow("population") << "行政区" << "名称" << "人口总数" << "12万";
    QTest::newRow("students") << "学校" << "名称" << "学生总数" << "1,200";
    QTest::newRow("residents") << "住宅区" << "小区名称" << "入住人数" << "inf";
    QTest::newRow("reserves") << "矿产资源" << "矿区名称" << "储量" << "abc";
    QTest::newRow("sales area") << "大型商场" << "名称" << "营业面积" << "3 000";
}

void TestRecordset::textInNumericColumnRejected()
{
    QFETCH(QString, table);
    QFETCH(QString, nameColumn);
    QFETCH(QString, column);
    QFETCH(QString, value);
    // A new row: nothing is inserted.
    auto rs = open(QString("Select * From [%1]").arg(table));
    rs->AddNew();
    rs->setField(nameColumn, "名字");
    rs->setField(column, value);
    try {
        rs->Update();
        QFAIL("text accepted in a numeric column");
    } catch (const StoreError& e) {
        QVERIFY2(e.message().contains(column), qPrintable(e.message()));
    }
    QVERIFY(rs->editPending());
    QCOMPARE(rawValue(mConn, QString("SELECT count(*) FROM [%1]").arg(table)).toInt(), 0);

    // An existing row: none of the row's changes are written.
    rs->CancelUpdate();
    QVERIFY(rawExec(mConn, QString("INSERT INTO [%1] ([%2]) VALUES ('旧')").arg(table, nameColumn)));
    auto existing = open(QString("Select * From [%1]").arg(table));
    existing->setField(nameColumn, "新");
    existing->setField(column, value);
    QVERIFY_THROWS_EXCEPTION(StoreError, existing->Update());
    QCOMPARE(rawValue(mConn, QString("SELECT [%2] FROM [%1]").arg(table, nameColumn)).toString(), QString("旧"));
}

void TestRecordset::movingOffWritesPendingEdit()
{
    addMapRow("usrPost1", "a");
    addMapRow("usrPost2", "b");
    auto rs = open("Select * From tblMap");
    rs->setField("ItemName", "a2");
    rs->MoveNext();
    QCOMPARE(rawValue(mConn, "SELECT ItemName FROM tblMap WHERE CtlName='usrPost1'").toString(), QString("a2"));
    rs->setValueAt(0, rs->fieldIndex("ItemName"), "a3"); // moves back to row 0, pending there
    QCOMPARE(rs->currentVisibleRow(), 0);
    rs->AddNew(); // moving to a new row writes it too
    QCOMPARE(rawValue(mConn, "SELECT ItemName FROM tblMap WHERE CtlName='usrPost1'").toString(), QString("a3"));
}

void TestRecordset::failedWriteKeepsPositionAndEdit()
{
    QVERIFY(rawExec(mConn, "INSERT INTO 学校 (名称) VALUES ('一中')"));
    QVERIFY(rawExec(mConn, "INSERT INTO 学校 (名称) VALUES ('二中')"));
    auto rs = open("Select * From [学校]");
    rs->setField("占地面积", "很大");
    QVERIFY_THROWS_EXCEPTION(StoreError, rs->MoveNext());
    QCOMPARE(rs->AbsolutePosition(), 1);
    QVERIFY(rs->editPending());
    QCOMPARE(rs->Fields("占地面积").toString(), QString("很大"));
    rs->setField("占地面积", "35.5");
    rs->MoveNext();
    QCOMPARE(rawValue(mConn, "SELECT 占地面积 FROM 学校 WHERE 名称='一中'").toDouble(), 35.5);
}

void TestRecordset::deleteAndMoveNext_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("next"); // after MoveNext; empty for EOF
    QTest::newRow("middle") << 3 << 2 << "r3";
    QTest::newRow("first") << 3 << 1 << "r2";
    QTest::newRow("last") << 3 << 3 << "";
    QTest::newRow("only") << 1 << 1 << "";
}

void TestRecordset::deleteAndMoveNext()
{
    QFETCH(int, rows);
    QFETCH(int, position);
    QFETCH(QString, next);
    for (int i = 1; i <= rows; ++i)
        addMapRow(QString("usrHouse%1").arg(i), QString("r%1").arg(i));
    auto rs = open("Select * From tblMap");
    rs->setAbsolutePosition(position);
    rs->Delete();
    QCOMPARE(rs->RecordCount(), rows - 1);
    QVERIFY_THROWS_EXCEPTION(StoreError, rs->Fields(0)); // the deleted row is gone
    QCOMPARE(rawValue(mConn, "SELECT count(*) FROM tblMap WHERE ItemName = ?", {QString("r%1").arg(position)}).toInt(), 0);
    rs->MoveNext();
    if (next.isEmpty()) {
        QVERIFY(rs->eof());
        if (rows == 1)
            QVERIFY_THROWS_EXCEPTION(StoreError, rs->MoveLast());
        else {
            rs->MoveLast();
            QCOMPARE(rs->AbsolutePosition(), rows - 1);
        }
    } else {
        QCOMPARE(rs->Fields("ItemName").toString(), next);
    }
}

void TestRecordset::conflictBetweenConnections_data()
{
    QTest::addColumn<QString>("theirs"); // what the other connection does first
    QTest::addColumn<QString>("ours");   // what we then try
    QTest::newRow("changed, we update") << "update" << "update";
    QTest::newRow("changed, we delete") << "update" << "delete";
    QTest::newRow("deleted, we update") << "delete" << "update";
    QTest::newRow("deleted, we delete") << "delete" << "delete";
    QTest::newRow("changed, we batch") << "update" << "batch";
}

void TestRecordset::conflictBetweenConnections()
{
    QFETCH(QString, theirs);
    QFETCH(QString, ours);
    addMapRow("usrMarket1", "原名");
    const QString other = OpenConnection(connectionStringFor(mPath));
    auto mine = open("Select * From tblMap");
    {
        auto rs = open("Select * From tblMap", {}, other);
        if (theirs == "update") {
            rs->setField("ItemName", "他们的");
            rs->Update();
        } else {
            rs->Delete();
        }
    }
    try {
        if (ours == "delete") {
            mine->Delete();
        } else {
            mine->setField("ItemName", "我们的");
            ours == "batch" ? mine->UpdateBatch() : mine->Update();
        }
        QFAIL("a row changed by another connection was overwritten");
    } catch (const StoreError& e) {
        QVERIFY2(e.message().contains("其他用户"), qPrintable(e.message()));
    }
    const QVariant stored = rawValue(mConn, "SELECT ItemName FROM tblMap");
    QCOMPARE(stored.isNull() ? QString("<none>") : stored.toString(),
             theirs == "update" ? QString("他们的") : QString("<none>"));
    CloseConnection(other);
}

void TestRecordset::updateBatchAllOrNothing()
{
    QVERIFY(rawExec(mConn, "INSERT INTO 矿产资源 (矿区名称) VALUES ('北矿')"));
    auto rs = open("Select * From [矿产资源]");
    rs->setField("概况", "露天矿");
    rs->setField("年产量", "不详");
    QVERIFY_THROWS_EXCEPTION(StoreError, rs->UpdateBatch());
    QVERIFY(rawValue(mConn, "SELECT 概况 FROM 矿产资源").isNull()); // not half-written
    QVERIFY(rs->editPending());

    rs->setField("年产量", "12.5");
    rs->AddNew(); // moving off writes the edited row
    rs->setField("矿区名称", "南矿");
    rs->UpdateBatch();
    QVERIFY(!rs->editPending());
    QCOMPARE(rawValue(mConn, "SELECT 概况 FROM 矿产资源 WHERE 矿区名称='北矿'").toString(), QString("露天矿"));
    QCOMPARE(rawValue(mConn, "SELECT count(*) FROM 矿产资源").toInt(), 2);
    QVERIFY(rs->Fields("编号").toLongLong() > 0);
    rs->UpdateBatch(); // nothing pending any more
    QCOMPARE(rawValue(mConn, "SELECT count(*) FROM 矿产资源").toInt(), 2);
}

void TestRecordset::updateBatchViaConnectionJoinsTransaction()
{
    QVERIFY(rawExec(mConn, "INSERT INTO 医院 (名称) VALUES ('人民医院')"));
    addMapRow("usrHospital1", "人民医院");
    const QString shared = OpenConnection(connectionStringFor(mPath));
    auto rs = open("Select * From [医院]");
    rs->setField("名称", "第一医院");
    {
        Transaction t(shared);
        QVERIFY(rawExec(shared, "UPDATE tblMap SET ItemName = '第一医院'"));
        rs->UpdateBatch(shared);
        // not committed: both changes go together
    }
    QCOMPARE(rawValue(mConn, "SELECT 名称 FROM 医院").toString(), QString("人民医院"));
    QCOMPARE(rawValue(mConn, "SELECT ItemName FROM tblMap").toString(), QString("人民医院"));

    auto again = open("Select * From [医院]");
    again->setField("名称", "第二医院");
    {
        Transaction t(shared);
        QVERIFY(rawExec(shared, "UPDATE tblMap SET ItemName = '第二医院'"));
        again->UpdateBatch(shared);
        t.commit();
    }
    QCOMPARE(rawValue(mConn, "SELECT 名称 FROM 医院").toString(), QString("第二医院"));
    QCOMPARE(rawValue(mConn, "SELECT ItemName FROM tblMap").toString(), QString("第二医院"));

    // Delete through the caller's transaction as well.
    {
        Transaction t(shared);
        again->Delete(shared);
    }
    QCOMPARE(rawValue(mConn, "SELECT count(*) FROM 医院").toInt(), 1);
    CloseConnection(shared);
}

void TestRecordset::cancelUpdate()
{
    addMapRow("usrGov1", "a");
    auto rs = open("Select * From tblMap");
    rs->setField("ItemName", "changed");
    rs->AddNew();
    rs->setField("CtlName", "usrGov2");
    QCOMPARE(rs->RecordCount(), 2);
    // AddNew wrote the edit of row 1 first; now drop the new row.
    rs->CancelUpdate();
    QCOMPARE(rs->RecordCount(), 1);
    rs->MoveFirst();
    QCOMPARE(rs->Fields("ItemName").toString(), QString("changed"));
    QCOMPARE(rawValue(mConn, "SELECT count(*) FROM tblMap").toInt(), 1);
}

void TestRecordset::filter_data()
{
    QTest::addColumn<QString>("criteria");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("contains") << "ItemName LIKE '%酒店%'" << QStringList{"第一酒店", "酒店宾馆2"};
    QTest::newRow("contains ignores case") << "ItemName like '%HOTEL%'" << QStringList{"Grand Hotel", "hotel b"};
    QTest::newRow("quote in literal") << "ItemName LIKE '%O''Brien%'" << QStringList{"O'Brien's"};
    QTest::newRow("prefix") << "ItemName LIKE '酒店%'" << QStringList{"酒店宾馆2"};
    QTest::newRow("star suffix") << "ItemName LIKE '*Hotel'" << QStringList{"Grand Hotel"};
    QTest::newRow("inner wildcard") << "ItemName LIKE 'g%h%l'" << QStringList{"Grand Hotel"};
    QTest::newRow("no wildcard") << "ItemName LIKE 'hotel b'" << QStringList{"hotel b"};
    QTest::newRow("equals") << "ItemName = '第一酒店'" << QStringList{"第一酒店"};
    QTest::newRow("equals other column") << "[CtlName]='usrHotel3'" << QStringList{"Grand Hotel"};
    QTest::newRow("percent alone") << "ItemName LIKE '%%'"
                                   << QStringList{"第一酒店", "酒店宾馆2", "Grand Hotel", "hotel b", "O'Brien's", "50%"};
    QTest::newRow("nothing") << "ItemName LIKE '%不存在%'" << QStringList{};
    QTest::newRow("empty shows all") << ""
                                     << QStringList{"第一酒店", "酒店宾馆2", "Grand Hotel", "hotel b", "O'Brien's", "50%", ""};
    QTest::newRow("number") << "Top = 100" << QStringList{"第一酒店", "酒店宾馆2", "Grand Hotel", "hotel b", "O'Brien's", "50%"};
}

void TestRecordset::filter()
{
    QFETCH(QString, criteria);
    QFETCH(QStringList, expected);
    const QStringList names = {"第一酒店", "酒店宾馆2", "Grand Hotel", "hotel b", "O'Brien's", "50%"};
    for (int i = 0; i < names.size(); ++i)
        addMapRow(QString("usrHotel%1").arg(i + 1), names.at(i));
    QVERIFY(rawExec(mConn, "INSERT INTO tblMap (CtlName) VALUES ('usrHotel9')")); // a null name
    auto rs = open("Select ItemName  ,ctlName, Top   from tblMap ");
    rs->setFilter(criteria);
    QCOMPARE(rs->Filter(), criteria);
    QStringList seen;
    for (; !rs->eof() && !rs->bof(); rs->MoveNext())
        seen << rs->Fields("ItemName").toString();
    QCOMPARE(seen, expected);
    QCOMPARE(rs->RecordCount(), expected.size());
    if (!expected.isEmpty()) {
        rs->MoveFirst();
        QCOMPARE(rs->AbsolutePosition(), 1);
    } else {
        QVERIFY(rs->eof() && rs->bof());
    }
    rs->setFilter(QString()); // every row again
    QCOMPARE(rs->RecordCount(), names.size() + 1);
}

void TestRecordset::replaceRowsOfKeys_data()
{
    // Rows 1..4 are read; then the database changes as written, and keys are brought in step.
    QTest::addColumn<QStringList>("changes");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("expected"); // CtlName=ItemName of the filtered rows
    QTest::newRow("renamed keeps its place")
        << QStringList{"UPDATE tblMap SET ItemName = '二号' WHERE CtlName = 'usrHotel2'"}
        << QStringList{"usrHotel2"} << QString()
        << QStringList{"usrHotel1=一", "usrHotel2=二号", "usrHotel3=三", "usrHotel4=四"};
    QTest::newRow("deleted goes, added comes last")
        << QStringList{"DELETE FROM tblMap WHERE CtlName = 'usrHotel1'",
                       "INSERT INTO tblMap (CtlName, ItemName) VALUES ('usrHotel5', '五')"}
        << QStringList{"usrHotel5", "usrHotel1"} << QString()
        << QStringList{"usrHotel2=二", "usrHotel3=三", "usrHotel4=四", "usrHotel5=五"};
    QTest::newRow("untold rows are not read again")
        << QStringList{"UPDATE tblMap SET ItemName = '二号' WHERE CtlName = 'usrHotel2'",
                       "UPDATE tblMap SET ItemName = '三号' WHERE CtlName = 'usrHotel3'"}
        << QStringList{"usrHotel3"} << QString()
        << QStringList{"usrHotel1=一", "usrHotel2=二", "usrHotel3=三号", "usrHotel4=四"};
    QTest::newRow("filter applies to new rows")
        << QStringList{"UPDATE tblMap SET ItemName = '一号' WHERE CtlName = 'usrHotel1'",
                       "UPDATE tblMap SET ItemName = '四个' WHERE CtlName = 'usrHotel4'"}
        << QStringList{"usrHotel1", "usrHotel4"} << QString("ItemName LIKE '%号%'")
        << QStringList{"usrHotel1=一号"};
    QTest::newRow("a repeated key's rows stand together")
        << QStringList{"INSERT INTO tblMap (CtlName, ItemName) VALUES ('usrHotel2', '二乙')"}
        << QStringList{"usrHotel2"} << QString()
        << QStringList{"usrHotel1=一", "usrHotel2=二", "usrHotel2=二乙", "usrHotel3=三",
                       "usrHotel4=四"};
}

void TestRecordset::replaceRowsOfKeys()
{
    QFETCH(QStringList, changes);
    QFETCH(QStringList, keys);
    QFETCH(QString, filter);
    QFETCH(QStringList, expected);
    const QStringList names = {"一", "二", "三", "四"};
    for (int i = 0; i < names.size(); ++i)
        addMapRow(QString("usrHotel%1").arg(i + 1), names.at(i));
    auto rs = open("Select ItemName, CtlName From tblMap");
    for (const QString& change : changes)
        QVERIFY(rawExec(mConn, change));
    rs->setFilter(filter);
    QStringList markers;
    QVariantList params;
    for (const QString& key : keys) {
        markers << "?";
        params << key;
    }
    auto fresh = open("Select ItemName, CtlName From tblMap Where CtlName In (" + markers.join(",") + ")",
                      params);
    CountingListener told;
    rs->setListener(&told);
    rs->replaceRows(1, keys, *fresh);
    rs->setListener(nullptr);
    QCOMPARE(told.resets, 1);
    QCOMPARE(fresh->RecordCount(), 0);
    QStringList seen;
    for (int row = 0; row < rs->RecordCount(); ++row)
        seen << rs->valueAt(row, 1).toString() + "=" + rs->valueAt(row, 0).toString();
    QCOMPARE(seen, expected);
    QCOMPARE(rs->AbsolutePosition(), expected.isEmpty() ? Recordset::kPosUnknown : 1);
    // A pending edit is never thrown away.
    if (!expected.isEmpty()) {
        rs->setField(0, "改");
        QVERIFY_THROWS_EXCEPTION(StoreError, rs->replaceRows(1, keys, *fresh));
    }
}

void TestRecordset::filterRejectsWhatItCannotRead_data()
{
    QTest::addColumn<QString>("criteria");
    QTest::newRow("unknown column") << "Nope LIKE '%a%'";
    QTest::newRow("unclosed quote") << "ItemName LIKE '%a";
    QTest::newRow("lone quote inside") << "ItemName LIKE '%O'Brien%'";
    QTest::newRow("no operator") << "ItemName 'a'";
}

void TestRecordset::filterRejectsWhatItCannotRead()
{
    QFETCH(QString, criteria);
    addMapRow("usrHotel1", "a");
    auto rs = open("Select * From tblMap");
    rs->setFilter("ItemName = 'a'");
    QVERIFY_THROWS_EXCEPTION(StoreError, rs->setFilter(criteria));
    QCOMPARE(rs->Filter(), QString("ItemName = 'a'")); // the old filter stays
    QCOMPARE(rs->RecordCount(), 1);
}

void TestRecordset::filterKeepsWorkingAfterEdits()
{
    addMapRow("usrHotel1", "apple");
    addMapRow("usrHotel2", "banana");
    addMapRow("usrHotel3", "cherry");
    auto rs = open("Select * From tblMap");
    rs->setFilter("ItemName LIKE '%an%'");
    QCOMPARE(rs->RecordCount(), 1);
    rs->Delete();
    QCOMPARE(rs->RecordCount(), 0);
    rs->setFilter("");
    QCOMPARE(rs->RecordCount(), 2);
    QCOMPARE(rs->Fields("ItemName").toString(), QString("apple"));
    rs->MoveNext();
    QCOMPARE(rs->Fields("ItemName").toString(), QString("cherry"));
}

void TestRecordset::readOnlyWhenNotOneTable()
{
    addMapRow("usrHotel1", "a");
    QVERIFY(rawExec(mConn, "INSERT INTO 酒店宾馆 (名称) VALUES ('a')"));
    for (const QString& sql : {QString("Select m.ItemName, h.编号 From tblMap m Join 酒店宾馆 h On h.名称 = m.ItemName"),
                               QString("Select upper(ItemName) As n From tblMap"),
                               QString("Select count(*) From tblMap")}) {
        auto rs = open(sql);
        QCOMPARE(rs->RecordCount(), 1);
        QVERIFY(rs->baseTable().isEmpty());
        QVERIFY(!rs->Fields(0).toString().isEmpty());
        QVERIFY_THROWS_EXCEPTION(StoreError, rs->setField(0, "x"));
        QVERIFY_THROWS_EXCEPTION(StoreError, rs->AddNew());
        QVERIFY_THROWS_EXCEPTION(StoreError, rs->Delete());
    }
    QCOMPARE(open("select * from [tblMap] where CtlName = 'usrHotel1' limit 1")->baseTable(), QString("tblMap"));
}

void TestRecordset::bracketedNamesAndParameters()
{
    QVERIFY(rawExec(mConn, "INSERT INTO 企业工厂 (企业名称) VALUES (?)", {"O'Neil; Drop"}));
    auto rs = open("Select * From [企业工厂] Where [企业名称]=?", {"O'Neil; Drop"});
    QCOMPARE(rs->RecordCount(), 1);
    QCOMPARE(rs->baseTable(), QString("企业工厂"));
    rs->setField("排污指标", "COD 50 吨/年"); // a quota, kept as text
    rs->Update();
    QCOMPARE(rawValue(mConn, "SELECT 排污指标 FROM 企业工厂").toString(), QString("COD 50 吨/年"));
    QVERIFY_THROWS_EXCEPTION(StoreError, open("Select * From tblMap Where CtlName = ?", {"a", "b"}));
}

void TestRecordset::listenerIsTold()
{
    addMapRow("usrHotel1", "a");
    addMapRow("usrHotel2", "b");
    auto rs = open("Select * From tblMap");
    CountingListener l;
    rs->setListener(&l);
    rs->MoveNext();
    rs->MovePrevious();
    rs->MoveLast();
    rs->MoveFirst();
    rs->setAbsolutePosition(2);
    QCOMPARE(l.moves, 5);
    rs->setField("ItemName", "b2");
    QCOMPARE(l.values, 1);
    rs->AddNew();
    QCOMPARE(l.inserts, 1);
    rs->setField("CtlName", "usrHotel3");
    rs->Update(); // the read-back autonumber and the other columns changed
    QVERIFY(l.values >= 3);
    rs->Delete();
    QCOMPARE(l.removes, 1);
    rs->setFilter("ItemName = 'a'");
    QCOMPARE(l.resets, 1);
    rs->Close();
    QCOMPARE(l.resets, 2);
    QVERIFY(l.moves >= 8);
}

QTEST_GUILESS_MAIN(TestRecordset)
#include "tst_recordset.moc"
