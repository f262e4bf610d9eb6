// Loading libpq and looking up the functions the server engine calls.
#define TOLVARIN_PQ_LOADER
#include "pqapi_p.h"

#include "store/ondemandlibrary.h"

static constexpr const char* kLibrary = "libpq.so.5";

TOLVARIN_ONDEMAND_TABLE(PqApi, pqApi, pqLoaded, TOLVARIN_PQ_FUNCTIONS,
                        kLibrary, QStringLiteral("PostgreSQL 的客户端库"))
