// Transaction: rolled back unless committed, nested ones as savepoints of the outer; a
// statement that sets up the transaction for the next one; on each engine.
#include "storetesting.h"
#include "tempdatabase.h"

#include "store/transaction.h"

#include <QTest>

class TestTransaction : public QObject {
    Q_OBJECT
private slots:
    void initTestCase_data();
    void rollsBackUnlessCommitted();
    void aStatementGoesWithTheNext_data();
    void aStatementGoesWithTheNext();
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

void TestTransaction::aStatementGoesWithTheNext_data()
{
    QTest::addColumn<bool>("begun");  // a statement ran in the transaction before
    QTest::addColumn<bool>("endsFirst"); // the transaction ends with no statement after it
    QTest::addColumn<QString>("next");   // the statement after it, new to the connection or not
    QTest::addColumn<int>("divisor");    // 0: it fails
    const QString seen = "SELECT current_setting('tolvarin.test', true)";
    QTest::newRow("with the begin") << false << false << seen << 1;
    QTest::newRow("after the begin went") << true << false << seen << 1;
    QTest::newRow("before a statement new to the connection") << false << false << seen + " AS fresh" << 1;
    QTest::newRow("the transaction ends first") << true << true << QString() << 1;
    QTest::newRow("nothing ran in it") << false << true << QString() << 1;
    QTest::newRow("it fails") << false << false << seen << 0;
    QTest::newRow("it fails after the begin went") << true << false << seen << 0;
}

void TestTransaction::aStatementGoesWithTheNext()
{
    QFETCH_GLOBAL(TestEngine, engine);
    REQUIRE_ENGINE(engine);
    QFETCH(bool, begun);
    QFETCH(bool, endsFirst);
    QFETCH(QString, next);
    QFETCH(int, divisor);
    TempDatabase folder(TempDatabase::Start::WithDatabase, engine);
    const QString name = gCurrentDb().connectionName();
    const QSqlDatabase db = QSqlDatabase::database(name);
    const Engine& sql = EngineOf(db);
    const bool server = engine == TestEngine::Postgres;
    if (!server && divisor == 0)
        QSKIP("A file runs it at once: it fails as execute does.");
    // A file runs it at once; on a server it sets the transaction's setting.
    const QString setting = server ? "SELECT set_config('tolvarin.test', ?, true), 6 / ?" : "SELECT ?, 6 / ?";
    if (!server)
        next = "SELECT 1";
    QVariantList told;
    {
        Transaction t(name);
        if (begun)
            sql.execute(db, "SELECT 1");
        try {
            sql.executeWithNext(db, setting, {"set", divisor},
                                [&told](const StatementResult& r) {
                                    const QVector<QVariant> first = r.rows.value(0);
                                    told = QVariantList(first.begin(), first.end());
                                });
            QCOMPARE(told.isEmpty(), server);
            if (endsFirst) {
                t.commit();
            } else {
                const StatementResult after = sql.execute(db, next);
                QVERIFY2(divisor != 0, "the failure fails the next statement");
                if (server)
                    QCOMPARE(after.rows.value(0).value(0).toString(), QString("set"));
                t.commit();
            }
        } catch (const StoreError& e) {
            QCOMPARE(divisor, 0);
            QVERIFY2(e.message().contains("tolvarin.test"), qPrintable(e.message()));
        }
    }
    // The connection goes on as before, the setting gone with its transaction.
    QCOMPARE(rawValue(name, "SELECT 7").toInt(), 7);
    if (server)
        QCOMPARE(rawValue(name, "SELECT coalesce(current_setting('tolvarin.test', true), '')").toString(), QString());
    if (divisor == 0)
        QVERIFY(told.isEmpty());
    else if (endsFirst && server)
        QVERIFY(told.isEmpty()); // dropped with its transaction, not sent with a later one
    else
        QCOMPARE(told, QVariantList({"set", 6}));
}

QTEST_GUILESS_MAIN(TestTransaction)
#include "tst_transaction.moc"
