// The SQLite engine registered as the program starts: the engine of QSQLITE connections,
// which serves database files (every path no other engine claims).
#include "sqliteengine_p.h"

#include "store/engines.h"

namespace {

// Every program that links the store asks the linker for this file's symbol (see
// src/store/CMakeLists.txt), so the registration below runs in each of them.
extern "C" void tolvarin_engine_sqlite() {}

[[maybe_unused]] const bool kRegistered = [] {
    RegisterEngine(QStringLiteral("QSQLITE"), SqliteEngine::instance());
    return true;
}();

} // namespace
