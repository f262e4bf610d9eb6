// Loading libxlsxwriter and looking up the functions the workbook writer calls.
#define TOLVARIN_XLSX_LOADER
#include "xlsxapi_p.h"

#include "store/ondemandlibrary.h"

// The library's file name, from the one the build found (CMakeLists.txt).
static constexpr const char* kLibrary = TOLVARIN_XLSX_LIBRARY;

TOLVARIN_ONDEMAND_TABLE(XlsxApi, xlsxApi, xlsxLoaded, TOLVARIN_XLSX_FUNCTIONS,
                        kLibrary, QStringLiteral("Excel 工作簿的写入库"))
