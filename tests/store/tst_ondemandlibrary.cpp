// Libraries loaded at their first use: linking the Access reader, the exchange and GDAL's
// table loads none of them; reading an Access file loads libmdb, writing a workbook
// libxlsxwriter, a GDAL call GDAL; a library or function that is missing is a StoreError
// naming it.
#include "store/access/accessfile.h"
#include "store/exchange/categorytable.h"
#include "store/exchange/xlsxexport.h"
#include "store/gdalapi.h"
#include "store/ondemandlibrary.h"
#include "store/storeerror.h"

#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <link.h>

namespace {

bool mapped(const char* name)
{
    return dl_iterate_phdr(
               [](dl_phdr_info* info, size_t, void* wanted) {
                   return std::strstr(info->dlpi_name, static_cast<const char*>(wanted)) ? 1 : 0;
               },
               const_cast<char*>(name))
           != 0;
}

} // namespace

class tst_OnDemandLibrary : public QObject {
    Q_OBJECT

private slots:
    // First: nothing in this process has used any of them yet.
    void noneIsLoadedByLinking()
    {
        for (const char* name : {"/libgdal.so", "/libmdb.so", "/libxlsxwriter.so"})
            QVERIFY2(!mapped(name), name);
        QVERIFY(!gdalLoaded());
    }

    void eachLoadsAtItsFirstUse()
    {
        const auto file = AccessFile::open(QStringLiteral(ACCESS_FIXTURES "/testV2000.mdb"));
        QVERIFY(!file->tables().empty());
        QVERIFY(mapped("/libmdb.so"));

        QTemporaryDir dir;
        CategoryTable table;
        table.name = QStringLiteral("酒店宾馆");
        table.columns = {QStringLiteral("编号"), QStringLiteral("名称")};
        table.numeric = {true, false};
        table.rows = {{1, QStringLiteral("东方宾馆")}};
        const QString workbook = dir.filePath(QStringLiteral("t.xlsx"));
        WriteWorkbook(workbook, {&table});
        QVERIFY(QFileInfo(workbook).size() > 0);
        QVERIFY(mapped("/libxlsxwriter.so"));

        QVERIFY(!mapped("/libgdal.so"));
        QVERIFY(std::strlen(GDALVersionInfo("RELEASE_NAME")) > 0);
        QVERIFY(gdalLoaded());
    }

    void aMissingLibraryOrFunctionIsNamed()
    {
        try {
            ondemand::openLibrary("libtolvarin-absent.so.9", QStringLiteral("测试库"));
            QFAIL("a missing library was loaded");
        } catch (const StoreError& e) {
            QVERIFY2(e.message().contains(QStringLiteral("测试库 libtolvarin-absent.so.9")),
                     qPrintable(e.message()));
        }
        void* libc = ondemand::openLibrary("libc.so.6", QStringLiteral("C 库"));
        QVERIFY(ondemand::function(libc, "libc.so.6", "strlen", QStringLiteral("C 库")));
        try {
            ondemand::function(libc, "libc.so.6", "tolvarin_absent", QStringLiteral("C 库"));
            QFAIL("a missing function was found");
        } catch (const StoreError& e) {
            QVERIFY2(e.message().contains(QStringLiteral("tolvarin_absent")), qPrintable(e.message()));
        }
        QVERIFY(ondemand::isLoaded("libc.so.6"));
        QVERIFY(!ondemand::isLoaded("libtolvarin-absent.so.9"));
    }
};

QTEST_MAIN(tst_OnDemandLibrary)
#include "tst_ondemandlibrary.moc"
