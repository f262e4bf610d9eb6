// Plain SQLite statements the benchmarks set their databases up with.
#pragma once

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>

// Runs sql on db; a failure ends the benchmark, naming the statement.
inline void sqliteExec(sqlite3* db, const char* sql)
{
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        std::fprintf(stderr, "%s: %s\n", sql, error);
        std::abort();
    }
}
