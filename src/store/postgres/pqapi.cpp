// Loading libpq and looking up the functions the server engine calls.
#define TOLVARIN_PQ_LOADER
#include "pqapi_p.h"

#include "store/storeerror.h"

#include <dlfcn.h>

namespace {

constexpr const char* kLibrary = "libpq.so.5";

PqApi load()
{
    // Kept loaded for the rest of the run: connections and results live on in it.
    void* library = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        throw StoreError(QStringLiteral("无法载入 PostgreSQL 的客户端库 %1:%2")
                             .arg(QLatin1String(kLibrary), QString::fromLocal8Bit(dlerror())));
    }
    PqApi api;
#define TOLVARIN_PQ_LOOKUP(name)                                                                     \
    api.name = reinterpret_cast<decltype(api.name)>(dlsym(library, #name));                          \
    if (!api.name) {                                                                                 \
        throw StoreError(QStringLiteral("PostgreSQL 的客户端库 %1 中没有函数 %2,它太旧了。")         \
                             .arg(QLatin1String(kLibrary), QLatin1String(#name)));                    \
    }
    TOLVARIN_PQ_FUNCTIONS(TOLVARIN_PQ_LOOKUP)
#undef TOLVARIN_PQ_LOOKUP
    return api;
}

} // namespace

const PqApi& pqApi()
{
    static const PqApi api = load();
    return api;
}

bool pqLoaded()
{
    void* loaded = dlopen(kLibrary, RTLD_NOW | RTLD_NOLOAD);
    if (!loaded)
        return false;
    dlclose(loaded);
    return true;
}
