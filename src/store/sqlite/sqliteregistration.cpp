// The SQLite engine registered as the program starts: the engine of QSQLITE connections,
// which serves database files (every path no other engine claims).
#include "sqliteengine_p.h"
#include "sqlitefiles_p.h"

#include "store/engines.h"

namespace {

// Every program that links the store asks the linker for this file's symbol (see
// src/store/CMakeLists.txt), so the registration below runs in each of them.
extern "C" void tolvarin_engine_sqlite() {}

[[maybe_unused]] const bool kRegistered = [] {
    static const SqliteFiles files;
    RegisterFileEngine(QStringLiteral("QSQLITE"), SqliteEngine::instance(), files);
    return true;
}();

} // namespace
