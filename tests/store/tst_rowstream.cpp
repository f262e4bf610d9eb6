// Tests of a select's rows streamed one at a time on a server: the rows, their order, values
// and nulls exactly as the recordset reads them, for a small table and for one of many rows
// (read range by range, helper connections reading ahead); helpers lost in the middle cost
// nothing, the session's connection lost in the middle fails the read, and no thread stays.
#include "storetesting.h"
#include "tempdatabase.h"

#include "store/currentdb.h"
#include "store/recordset.h"
#include "store/rowstream.h"
#include "store/storeerror.h"

#include <QDir>
#include <QElapsedTimer>
#include <QThread>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// The threads of this process now.
int threadCount()
{
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

// count rows added on the server in one statement: every seventh without a caption, every
// eleventh without a place, every thirteenth without a key, every 997th with a caption of
// 6,000 characters; then the keys of the 2,000 rows from 20,001 deleted (an empty stretch of
// keys) and every 500th row rewritten (the server stores it anew, elsewhere).
void addRows(int count)
{
    rawExec(gCurrentDb().connectionName(),
            QStringLiteral("Insert Into tblMap (CtlName, ItemName, [Top], [Left], [Height], [Width]) "
                           "Select Case When n % 13 = 0 Then Null Else 'usrHotel' || n End, "
                           "Case When n % 7 = 0 Then Null When n % 997 = 0 Then repeat('长街', 3000) "
                           "Else '酒店宾馆“' || n || '”号' End, "
                           "Case When n % 11 = 0 Then Null Else n * 0.1 End, n * 1.5 + 0.25, 540, 1095 "
                           "From generate_series(1, ?) AS n"),
            {count});
    rawExec(gCurrentDb().connectionName(), QStringLiteral("Delete From tblMap Where ID > 20000 And ID <= 22000"));
    rawExec(gCurrentDb().connectionName(),
            QStringLiteral("Update tblMap Set ItemName = '改过' || ID Where ID % 500 = 0"));
}

// Every row as the recordset reads the whole table, each value as it holds it.
QList<QVariantList> recordsetRows()
{
    QList<QVariantList> rows;
    std::unique_ptr<Recordset> rs = gCurrentDb().OpenRecordset(QStringLiteral("Select * From tblMap"), 1, 3);
    const int width = rs->fieldCount();
    while (!rs->eof()) {
        QVariantList row;
        for (int c = 0; c < width; ++c)
            row << rs->Fields(c);
        rows << row;
        rs->MoveNext();
    }
    rs->Close();
    return rows;
}

QList<QVariantList> streamedRows(const std::function<void(int visited)>& during = {})
{
    QList<QVariantList> rows;
    int width = 0;
    StreamRows(
        gCurrentDb().connectionName(), QStringLiteral("Select * From tblMap"),
        [&width](const QStringList& names) { width = int(names.size()); },
        [&](const StreamedRow& row) {
            QVariantList values;
            for (int c = 0; c < width; ++c)
                values << (row.isNull(c) ? QVariant() : row.value(c));
            rows << values;
            if (during)
                during(int(rows.size()));
        });
    return rows;
}

void compareRows(const QList<QVariantList>& streamed, const QList<QVariantList>& read)
{
    QCOMPARE(streamed.size(), read.size());
    for (qsizetype i = 0; i < read.size(); ++i) {
        for (qsizetype c = 0; c < read[i].size(); ++c) {
            const QVariant& s = streamed[i][c];
            const QVariant& r = read[i][c];
            if (s.isNull() != r.isNull() || (!r.isNull() && s != r)) {
                QFAIL(qPrintable(QStringLiteral("row %1, column %2: streamed %3, read %4")
                                     .arg(i)
                                     .arg(c)
                                     .arg(s.toString().left(40), r.toString().left(40))));
            }
        }
    }
}

// The server backends of this database other than the shared connection's and the asking
// connection's own, those running statement (a LIKE pattern) only when given.
QString othersOf(int sharedPid, const QString& running = QString())
{
    return QStringLiteral("From pg_stat_activity Where datname = current_database() And pid <> %1 "
                          "And pid <> pg_backend_pid()%2")
        .arg(sharedPid)
        .arg(running.isEmpty() ? QString() : QStringLiteral(" And query Like '%1'").arg(running));
}

} // namespace

class tst_RowStream : public QObject {
    Q_OBJECT

private slots:
    void serverRowsAreTheRecordsetRows_data();
    void serverRowsAreTheRecordsetRows();
    void aVisitThatThrowsStopsTheHelpers();
    void helpersLostInTheMiddleLeaveTheRowsWhole();
    void theSessionLostInTheMiddleFailsTheRead();
};

void tst_RowStream::serverRowsAreTheRecordsetRows_data()
{
    QTest::addColumn<int>("count");
    QTest::newRow("a few rows, one copy") << 300;
    QTest::newRow("rows enough for ranges") << 60000;
}

void tst_RowStream::serverRowsAreTheRecordsetRows()
{
    QFETCH(int, count);
    REQUIRE_ENGINE(TestEngine::Postgres);
    TempDatabase server(TempDatabase::Start::WithDatabase, TestEngine::Postgres);
    addRows(count);
    const QList<QVariantList> read = recordsetRows();
    QVERIFY(read.size() > count * 9 / 10 - 2000);
    const int threads = threadCount();
    compareRows(streamedRows(), read);
    QCOMPARE(threadCount(), threads);
    // Nothing of the read is left open: a write goes through and is read back.
    QVERIFY(rawExec(gCurrentDb().connectionName(), QStringLiteral("Update tblMap Set ItemName = '又改' Where ID = 1")));
    QCOMPARE(streamedRows().at(0).at(2).toString(), QStringLiteral("又改"));
}

void tst_RowStream::aVisitThatThrowsStopsTheHelpers()
{
    REQUIRE_ENGINE(TestEngine::Postgres);
    TempDatabase server(TempDatabase::Start::WithDatabase, TestEngine::Postgres);
    addRows(60000);
    const int threads = threadCount();
    bool thrown = false;
    try {
        streamedRows([](int visited) {
            if (visited == 30000)
                throw StoreError(QStringLiteral("停在这里"));
        });
    } catch (const StoreError& e) {
        thrown = e.message() == QStringLiteral("停在这里");
    }
    QVERIFY(thrown);
    QCOMPARE(threadCount(), threads);
    // The connection is free: a write goes through and the whole read after it.
    QVERIFY(rawExec(gCurrentDb().connectionName(), QStringLiteral("Update tblMap Set ItemName = '又改' Where ID = 1")));
    QCOMPARE(streamedRows().size(), recordsetRows().size());
}

void tst_RowStream::helpersLostInTheMiddleLeaveTheRowsWhole()
{
    REQUIRE_ENGINE(TestEngine::Postgres);
    TempDatabase server(TempDatabase::Start::WithDatabase, TestEngine::Postgres);
    addRows(60000);
    const QList<QVariantList> read = recordsetRows();
    const QString address = server.databasePath();
    const int shared = rawValue(gCurrentDb().connectionName(), QStringLiteral("Select pg_backend_pid()")).toInt();
    const int threads = threadCount();
    bool copying = false;
    const QList<QVariantList> streamed = streamedRows([&](int visited) {
        if (visited != 1)
            return;
        // While the first rows are visited, a helper copies a range: every helper goes.
        QElapsedTimer waited;
        waited.start();
        while (!copying && waited.elapsed() < 10000) {
            copying = runServerSql(address, QStringLiteral("Select count(*) ") + othersOf(shared, QStringLiteral("COPY%")))
                          .at(0)
                          .at(0)
                          .toInt()
                      > 0;
        }
        runServerSql(address, QStringLiteral("Select pg_terminate_backend(pid) ") + othersOf(shared));
    });
    QVERIFY(copying);
    compareRows(streamed, read);
    QCOMPARE(threadCount(), threads);
}

void tst_RowStream::theSessionLostInTheMiddleFailsTheRead()
{
    REQUIRE_ENGINE(TestEngine::Postgres);
    TempDatabase server(TempDatabase::Start::WithDatabase, TestEngine::Postgres);
    addRows(60000);
    const int expected = int(recordsetRows().size());
    const QString address = server.databasePath();
    const int shared = rawValue(gCurrentDb().connectionName(), QStringLiteral("Select pg_backend_pid()")).toInt();
    const int threads = threadCount();
    int visited = 0;
    QString failure;
    try {
        streamedRows([&](int n) {
            visited = n;
            if (n == 10000)
                runServerSql(address, QStringLiteral("Select pg_terminate_backend(%1)").arg(shared));
        });
    } catch (const StoreError& e) {
        failure = e.message();
    }
    QVERIFY2(!failure.isEmpty(), "a read that lost its connection told of no failure");
    QVERIFY(failure.contains(QStringLiteral("连接已断开")));
    QVERIFY(visited >= 10000 && visited <= expected);
    QCOMPARE(threadCount(), threads);
}

QTEST_MAIN(tst_RowStream)
#include "tst_rowstream.moc"
