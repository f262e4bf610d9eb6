// libpq is loaded the first time a server is used: a program that works on a file never loads
// it, nor the libraries it needs.
#include "tempdatabase.h"

#include "store/currentdb.h"
#include "store/recordset.h"

#include <QTest>

#include <cstring>
#include <link.h>

namespace {

bool libpqLoaded()
{
    return dl_iterate_phdr(
               [](dl_phdr_info* info, size_t, void*) {
                   return std::strstr(info->dlpi_name, "/libpq.so") != nullptr ? 1 : 0;
               },
               nullptr)
           != 0;
}

// One row written and read back through the shared connection.
void writeAndRead()
{
    gCurrentDb().ExeSql(QStringLiteral("Insert Into tblMap (CtlName, ItemName) Values (?, ?)"),
                        {QStringLiteral("usrHotel1"), QStringLiteral("酒店宾馆2")});
    const auto rows = gCurrentDb().OpenRecordset(QStringLiteral("Select * From tblMap"), 1, 3);
    QCOMPARE(rows->RecordCount(), 1);
    QCOMPARE(rows->Fields(QStringLiteral("ItemName")).toString(), QStringLiteral("酒店宾馆2"));
}

} // namespace

class tst_LibpqLoad : public QObject {
    Q_OBJECT

private slots:
    // First: nothing in this process has used a server yet.
    void fileWorkLeavesItOut()
    {
        QVERIFY(!libpqLoaded());
        TempDatabase file;
        writeAndRead();
        QVERIFY2(!libpqLoaded(), "working on a file loaded libpq");
    }

    void serverWorkLoadsIt()
    {
        REQUIRE_ENGINE(TestEngine::Postgres);
        TempDatabase server(TempDatabase::Start::WithDatabase, TestEngine::Postgres);
        writeAndRead();
        QVERIFY(libpqLoaded());
    }
};

QTEST_MAIN(tst_LibpqLoad)
#include "tst_libpqload.moc"
