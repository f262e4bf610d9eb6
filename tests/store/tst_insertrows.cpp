// Many rows added to a table at once, on each engine: every value as it was given (whole
// numbers, reals, texts that look like numbers, no value), in order, across more rows than one
// statement takes; a row the table refuses fails with the table's reason, and within the
// caller's transaction nothing of the batch stays.
#include "storetesting.h"
#include "tempdatabase.h"

#include "store/engine.h"
#include "store/storeerror.h"
#include "store/transaction.h"

#include <QTest>

class TestInsertRows : public QObject {
    Q_OBJECT
private slots:
    void initTestCase_data() { addEngineRows(); }
    void init() { mFolder.open(); }
    void cleanup() { mFolder.close(); }
    void valuesAsGiven();
    void aRefusedRowLeavesNothing();

private:
    EngineDatabase mFolder;
};

void TestInsertRows::valuesAsGiven()
{
    const QString name = gCurrentDb().connectionName();
    const QSqlDatabase db = QSqlDatabase::database(name, false);
    QVector<QVariantList> rows;
    for (int i = 0; i < 700; ++i)
        rows.append({QStringLiteral("区%1").arg(i), QStringLiteral("0%1").arg(i), qlonglong(i), i * 0.5, QVariant()});
    Transaction t(name);
    EngineOf(db).insertRows(db, QStringLiteral("Insert Into [行政区] ([名称],[政府驻地],[人口总数],[面积],[人口分布])"), rows);
    t.commit();
    QCOMPARE(rawValue(name, "SELECT count(*) FROM 行政区").toInt(), 700);
    const QVariantList names = rawColumn(name, "SELECT 名称 FROM 行政区 ORDER BY 编号");
    QCOMPARE(names.first().toString(), QStringLiteral("区0"));
    QCOMPARE(names.at(350).toString(), QStringLiteral("区350"));
    QCOMPARE(names.last().toString(), QStringLiteral("区699"));
    QCOMPARE(rawValue(name, "SELECT 政府驻地 FROM 行政区 WHERE 名称 = '区7'").toString(), QStringLiteral("07"));
    QCOMPARE(rawValue(name, "SELECT 人口总数 FROM 行政区 WHERE 名称 = '区699'").toLongLong(), 699);
    QCOMPARE(rawValue(name, "SELECT 面积 FROM 行政区 WHERE 名称 = '区3'").toDouble(), 1.5);
    QCOMPARE(rawValue(name, "SELECT count(*) FROM 行政区 WHERE 人口分布 IS NULL").toInt(), 700);
}

void TestInsertRows::aRefusedRowLeavesNothing()
{
    const QString name = gCurrentDb().connectionName();
    const QSqlDatabase db = QSqlDatabase::database(name, false);
    QVector<QVariantList> rows;
    for (int i = 0; i < 300; ++i)
        rows.append({QStringLiteral("宾馆%1").arg(i), i == 250 ? QVariant(QStringLiteral("许多")) : QVariant(qlonglong(i))});
    bool refused = false;
    {
        Transaction t(name);
        try {
            EngineOf(db).insertRows(db, QStringLiteral("Insert Into [酒店宾馆] ([名称],[房间数目])"), rows);
            t.commit();
        } catch (const StoreError& error) {
            refused = true;
            QVERIFY2(error.message().contains(QStringLiteral("房间数目")), qPrintable(error.message()));
        }
    }
    QVERIFY(refused);
    QCOMPARE(rawValue(name, "SELECT count(*) FROM 酒店宾馆").toInt(), 0);
}

QTEST_MAIN(TestInsertRows)
#include "tst_insertrows.moc"
