// Transaction: rolled back unless committed, nested ones as savepoints of the outer; on each
// engine.
#include "storetesting.h"
#include "tempdatabase.h"

#include "store/transaction.h"

#include <QTest>

class TestTransaction : public QObject {
    Q_OBJECT
private slots:
    void initTestCase_data();
    void rollsBackUnlessCommitted();
};

void TestTransaction::initTestCase_data()
{
    addEngineRows();
}

void TestTransaction::rollsBackUnlessCommitted()
{
    QFETCH_GLOBAL(TestEngine, engine);
    REQUIRE_ENGINE(engine);
    TempDatabase folder(TempDatabase::Start::WithDatabase, engine);
    const QString name = gCurrentDb().connectionName();
    {
        Transaction t(name);
        gCurrentDb().ExeSql("INSERT INTO tblMap (CtlName) VALUES ('usrBank1')");
    }
    QCOMPARE(rawValue(name, "SELECT count(*) FROM tblMap").toInt(), 0);
    {
        Transaction t(name);
        gCurrentDb().ExeSql("INSERT INTO tblMap (CtlName) VALUES ('usrBank1')");
        t.commit();
    }
    QCOMPARE(rawValue(name, "SELECT count(*) FROM tblMap").toInt(), 1);

    // Nested on one connection: the inner one is a savepoint of the outer.
    {
        Transaction outer(name);
        gCurrentDb().ExeSql("INSERT INTO tblMap (CtlName) VALUES ('usrBank2')");
        {
            Transaction inner(name);
            gCurrentDb().ExeSql("INSERT INTO tblMap (CtlName) VALUES ('usrBank3')");
        } // rolled back alone
        {
            Transaction inner(name);
            gCurrentDb().ExeSql("INSERT INTO tblMap (CtlName) VALUES ('usrBank4')");
            inner.commit();
        }
        outer.commit();
    }
    QStringList keys;
    for (const QVariant& key : rawColumn(name, "SELECT CtlName FROM tblMap ORDER BY ID"))
        keys << key.toString();
    QCOMPARE(keys.join(','), QString("usrBank1,usrBank2,usrBank4"));
    {
        Transaction outer(name);
        Transaction inner(name);
        gCurrentDb().ExeSql("INSERT INTO tblMap (CtlName) VALUES ('usrBank5')");
        inner.commit();
    } // the outer one takes the inner's work with it
    QCOMPARE(rawValue(name, "SELECT count(*) FROM tblMap").toInt(), 3);
}

QTEST_GUILESS_MAIN(TestTransaction)
#include "tst_transaction.moc"
