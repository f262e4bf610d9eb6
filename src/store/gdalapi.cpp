// Loading GDAL and looking up the functions the map picture and the exchange call.
#define TOLVARIN_GDAL_LOADER
#include "gdalapi.h"

#include "ondemandlibrary.h"

// The library's file name, from the one the build found (CMakeLists.txt).
static constexpr const char* kLibrary = TOLVARIN_GDAL_LIBRARY;

TOLVARIN_ONDEMAND_TABLE(GdalApi, gdalApi, gdalLoaded, TOLVARIN_GDAL_FUNCTIONS,
                        kLibrary, QStringLiteral("GDAL 地理数据读写库"))
