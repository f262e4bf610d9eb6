// Libraries the program loads the first time it needs them rather than at every start (libpq,
// GDAL, libmdb): each is reached through a table of its functions, filled by these helpers.
#pragma once

#include <QString>

namespace ondemand {

// Loads the library by its file name (its soname), kept for the rest of the run: objects made
// by it live on. `what` names it for the user ("PostgreSQL 的客户端库"). Throws StoreError,
// naming the library, when it cannot be loaded.
void* openLibrary(const char* fileName, const QString& what);
// The function `name` of a library openLibrary returned; throws StoreError when it lacks it
// (an older version than the program was built for).
void* function(void* library, const char* fileName, const char* name, const QString& what);
// Whether the library is in the program, loaded by these helpers or by anything else.
bool isLoaded(const char* fileName);

} // namespace ondemand

// Defines `const Api& accessor()`, which loads the library at its first call and fills the
// table with every function FUNCTIONS(F) lists (throwing StoreError as openLibrary and
// function do), and `bool loaded()`, whether the library is in the program.
#define TOLVARIN_ONDEMAND_TABLE(Api, accessor, loaded, FUNCTIONS, fileName, what)                 \
    const Api& accessor()                                                                          \
    {                                                                                              \
        static const Api api = [] {                                                                \
            const char* const libraryFile = fileName;                                              \
            const QString libraryWhat = what;                                                      \
            void* library = ondemand::openLibrary(libraryFile, libraryWhat);                       \
            Api table;                                                                             \
            FUNCTIONS(TOLVARIN_ONDEMAND_FILL)                                                      \
            return table;                                                                          \
        }();                                                                                       \
        return api;                                                                                \
    }                                                                                              \
    bool loaded() { return ondemand::isLoaded(fileName); }

#define TOLVARIN_ONDEMAND_FILL(name)                                                               \
    table.name = reinterpret_cast<decltype(table.name)>(                                           \
        ondemand::function(library, libraryFile, #name, libraryWhat));
