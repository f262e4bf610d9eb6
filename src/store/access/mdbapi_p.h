// libmdb, the Access file reader, loaded the first time an Access file is read: a start that
// converts nothing never loads it. Files that call libmdb include this header instead of
// <mdbtools.h>; each call goes through the table mdbApi() fills.
#pragma once

// mdbtools.h includes glib.h inside its extern "C" block, which C++ glib headers refuse; with
// glib.h included first its include guard keeps it out of that block.
#include <glib.h>
#include <mdbtools.h>

#define TOLVARIN_MDB_FUNCTIONS(F) \
    F(mdb_close) \
    F(mdb_crack_row) \
    F(mdb_fetch_row) \
    F(mdb_find_pg_row) \
    F(mdb_find_row) \
    F(mdb_free_tabledef) \
    F(mdb_iconv_close) \
    F(mdb_is_user_table) \
    F(mdb_numeric_to_string) \
    F(mdb_open) \
    F(mdb_read_columns) \
    F(mdb_read_table) \
    F(mdb_rewind_table) \
    F(mdb_unicode2ascii)

struct MdbApi {
#define TOLVARIN_MDB_MEMBER(name) decltype(&::name) name = nullptr;
    TOLVARIN_MDB_FUNCTIONS(TOLVARIN_MDB_MEMBER)
#undef TOLVARIN_MDB_MEMBER
};

// Loads libmdb at the first call; throws StoreError, naming the library, when it cannot be
// loaded or lacks a function.
const MdbApi& mdbApi();
// Whether libmdb has been loaded into the program, by this table or by anything else.
bool mdbLoaded();

#ifndef TOLVARIN_MDB_LOADER
#define mdb_close mdbApi().mdb_close
#define mdb_crack_row mdbApi().mdb_crack_row
#define mdb_fetch_row mdbApi().mdb_fetch_row
#define mdb_find_pg_row mdbApi().mdb_find_pg_row
#define mdb_find_row mdbApi().mdb_find_row
#define mdb_free_tabledef mdbApi().mdb_free_tabledef
#define mdb_iconv_close mdbApi().mdb_iconv_close
#define mdb_is_user_table mdbApi().mdb_is_user_table
#define mdb_numeric_to_string mdbApi().mdb_numeric_to_string
#define mdb_open mdbApi().mdb_open
#define mdb_read_columns mdbApi().mdb_read_columns
#define mdb_read_table mdbApi().mdb_read_table
#define mdb_rewind_table mdbApi().mdb_rewind_table
#define mdb_unicode2ascii mdbApi().mdb_unicode2ascii
#endif
