// The schema: eleven tables with their columns in order, numeric columns that refuse text,
// and the creating tool that never overwrites a file.
#include "store/catalogue.h"
#include "store/schema.h"
#include "store/storeerror.h"

#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

class TestSchema : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void columnsInOrder_data();
    void columnsInOrder();
    void numericColumnsRefuseText_data();
    void numericColumnsRefuseText();
    void autonumberAndNameOnly();
    void refusesExistingFile();
    void newdbTool();

private:
    QSqlDatabase openRaw(const QString& path);
    QTemporaryDir mDir;
    QString mPath;
};

QSqlDatabase TestSchema::openRaw(const QString& path)
{
    QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "raw");
    db.setDatabaseName(path);
    db.open();
    return db;
}

void TestSchema::initTestCase()
{
    QVERIFY(mDir.isValid());
    mPath = mDir.filePath("Data.mdb");
    CreateEmptyDatabase(mPath);
}

void TestSchema::cleanup()
{
    if (QSqlDatabase::contains("raw")) {
        QSqlDatabase::database("raw").close();
        QSqlDatabase::removeDatabase("raw");
    }
}

void TestSchema::columnsInOrder_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QStringList>("columns");
    QTest::newRow("tblMap") << "tblMap"
                            << QStringList{"ID", "CtlName", "ItemName", "Top", "Left", "Height", "Width"};
    const QList<QStringList> columns = {
        {"编号", "名称", "电话", "电子邮箱", "房间数目", "级别"},
        {"编号", "企业名称", "产品", "电话", "概况", "类型", "排污指标"},
        {"编号", "名称", "包含景点", "政府驻地", "地区概况", "面积", "人口分布", "人口总数"},
        {"编号", "名称", "电话", "概况", "学生总数", "院系设置", "占地面积", "重点实验室", "重点专业"},
        {"编号", "名称", "电话", "级别"},
        {"编号", "名称", "电话", "营业时间"},
        {"编号", "名称", "电话", "营业时间"},
        {"编号", "小区名称", "概况", "入住人数", "物业公司名称", "住宅面积"},
        {"编号", "矿区名称", "储量", "概况", "矿物类别", "年产量"},
        {"编号", "电话", "名称", "营业面积", "营业时间"},
    };
    for (const Category& c : Catalogue())
        QTest::newRow(qPrintable(c.arrayName)) << c.displayName << columns.at(c.position);
}

void TestSchema::columnsInOrder()
{
    QFETCH(QString, table);
    QFETCH(QStringList, columns);
    QSqlDatabase db = openRaw(mPath);
    QSqlQuery q(db);
    QVERIFY(q.exec(QString("PRAGMA table_info(\"%1\")").arg(table)));
    QStringList found;
    QStringList types;
    while (q.next()) {
        found << q.value(1).toString();
        types << q.value(2).toString();
    }
    QCOMPARE(found, columns);
    QCOMPARE(types.first(), QString("INTEGER")); // the autonumbered key
    // Every name column and tblMap's two text columns are text.
    for (const Category& c : Catalogue())
        if (c.displayName == table)
            QCOMPARE(types.at(found.indexOf(c.nameColumn)), QString("TEXT"));
    if (table == "tblMap") {
        QCOMPARE(types.mid(1), (QStringList{"TEXT", "TEXT", "REAL", "REAL", "REAL", "REAL"}));
        QSqlQuery idx(db);
        QVERIFY(idx.exec("SELECT count(*) FROM sqlite_master WHERE type='index' AND tbl_name='tblMap'"));
        QVERIFY(idx.next());
        QCOMPARE(idx.value(0).toInt(), 2);
    }
}

void TestSchema::numericColumnsRefuseText_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("column");
    QTest::newRow("rooms") << "酒店宾馆" << "房间数目";
    QTest::newRow("area") << "行政区" << "面积";
    QTest::newRow("population") << "行政区" << "人口总数";
    QTest::newRow("students") << "学校" << "学生总数";
    QTest::newRow("site") << "学校" << "占地面积";
    QTest::newRow("residents") << "住宅区" << "入住人数";
    QTest::newRow("floor") << "住宅区" << "住宅面积";
    QTest::newRow("reserves") << "矿产资源" << "储量";
    QTest::newRow("output") << "矿产资源" << "年产量";
    QTest::newRow("sales") << "大型商场" << "营业面积";
}

void TestSchema::numericColumnsRefuseText()
{
    QFETCH(QString, table);
    QFETCH(QString, column);
    QSqlDatabase db = openRaw(mPath);
    QSqlQuery q(db);
    QVERIFY(!q.exec(QString("INSERT INTO [%1] ([%2]) VALUES ('很多')").arg(table, column)));
    QVERIFY2(q.lastError().text().contains(column), qPrintable(q.lastError().text()));
    QVERIFY(q.exec(QString("INSERT INTO [%1] ([%2]) VALUES ('12.5')").arg(table, column)));
    QVERIFY(q.exec(QString("SELECT typeof([%2]) FROM [%1] ORDER BY rowid DESC").arg(table, column)));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), QString("real"));
    q.finish();
    QVERIFY(q.exec(QString("DELETE FROM [%1]").arg(table)));
}

void TestSchema::autonumberAndNameOnly()
{
    QSqlDatabase db = openRaw(mPath);
    QSqlQuery q(db);
    for (const Category& c : Catalogue()) {
        QVERIFY(q.exec(QString("INSERT INTO [%1] ([%2]) VALUES ('x')").arg(c.displayName, c.nameColumn)));
        QVERIFY(q.exec(QString("SELECT [编号] FROM [%1] WHERE [%2]='x'").arg(c.displayName, c.nameColumn)));
        QVERIFY(q.next());
        QVERIFY(q.value(0).toLongLong() > 0);
        q.finish();
    }
    QVERIFY(q.exec("PRAGMA journal_mode"));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), QString("delete"));
}

void TestSchema::refusesExistingFile()
{
    const QString path = mDir.filePath("keep.mdb");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("user data");
    f.close();
    QVERIFY_THROWS_EXCEPTION(StoreError, CreateEmptyDatabase(path));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("user data"));
    QVERIFY_THROWS_EXCEPTION(StoreError, CreateEmptyDatabase(mDir.path())); // a folder
}

void TestSchema::newdbTool()
{
    const QString fresh = mDir.filePath("tool.mdb");
    QProcess p;
    p.start(NEWDB_PATH, {fresh});
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitCode(), 0);
    QSqlDatabase db = openRaw(fresh);
    QSqlQuery q(db);
    QVERIFY(q.exec("SELECT count(*) FROM sqlite_master WHERE type='table' AND name<>'sqlite_sequence'"));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), 11);
    q.finish();
    db.close();

    const QByteArray before = [&] { QFile f(mPath); f.open(QIODevice::ReadOnly); return f.readAll(); }();
    p.start(NEWDB_PATH, {mPath});
    QVERIFY(p.waitForFinished(60000));
    QVERIFY(p.exitCode() != 0);
    QVERIFY(!p.readAllStandardError().isEmpty());
    QFile f(mPath);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), before);
}

QTEST_GUILESS_MAIN(TestSchema)
#include "tst_schema.moc"
