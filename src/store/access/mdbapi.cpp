// Loading libmdb and looking up the functions the Access reader calls.
#define TOLVARIN_MDB_LOADER
#include "mdbapi_p.h"

#include "store/ondemandlibrary.h"

// The library's file name, from the one the build found (CMakeLists.txt).
static constexpr const char* kLibrary = TOLVARIN_MDB_LIBRARY;

TOLVARIN_ONDEMAND_TABLE(MdbApi, mdbApi, mdbLoaded, TOLVARIN_MDB_FUNCTIONS,
                        kLibrary, QStringLiteral("Access 文件的读取库"))
