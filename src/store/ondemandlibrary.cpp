// Loading a library at its first use and looking up its functions.
#include "ondemandlibrary.h"

#include "storeerror.h"

#include <dlfcn.h>

namespace ondemand {

void* openLibrary(const char* fileName, const QString& what)
{
    // RTLD_NOW resolves the library's undefined functions here, so a missing dependency fails in
    // this call instead of in the middle of later use.
    void* library = dlopen(fileName, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        throw StoreError(QStringLiteral("无法载入 %1 %2:%3")
                             .arg(what, QLatin1String(fileName), QString::fromLocal8Bit(dlerror())));
    }
    return library;
}

void* function(void* library, const char* fileName, const char* name, const QString& what)
{
    void* found = dlsym(library, name);
    if (!found) {
        throw StoreError(QStringLiteral("%1 %2 中没有函数 %3,它太旧了。")
                             .arg(what, QLatin1String(fileName), QLatin1String(name)));
    }
    return found;
}

bool isLoaded(const char* fileName)
{
    // RTLD_NOLOAD only asks: it gives a handle when the library is already resident and loads
    // nothing otherwise.
    void* loaded = dlopen(fileName, RTLD_NOW | RTLD_NOLOAD);
    if (!loaded)
        return false;
    // The successful dlopen counted one more reference; giving it back leaves the library loaded
    // for whoever loaded it.
    dlclose(loaded);
    return true;
}

} // namespace ondemand
