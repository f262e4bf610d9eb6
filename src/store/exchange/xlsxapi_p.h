// libxlsxwriter, which writes the category tables as workbooks, loaded the first time one is
// written: a start never loads it and the compression and crypto libraries it needs. Files that
// call it include this header instead of <xlsxwriter.h>; each call goes through the table
// xlsxApi() fills. A function not listed below fails to link: add it here.
#pragma once

#include <xlsxwriter.h>

#define TOLVARIN_XLSX_FUNCTIONS(F) \
    F(format_set_bold) \
    F(format_set_num_format) \
    F(lxw_strerror) \
    F(workbook_add_format) \
    F(workbook_add_worksheet) \
    F(workbook_close) \
    F(workbook_new) \
    F(workbook_new_opt) \
    F(worksheet_freeze_panes) \
    F(worksheet_set_column) \
    F(worksheet_set_row) \
    F(worksheet_write_blank) \
    F(worksheet_write_boolean) \
    F(worksheet_write_number) \
    F(worksheet_write_string)

struct XlsxApi {
#define TOLVARIN_XLSX_MEMBER(name) decltype(&::name) name = nullptr;
    TOLVARIN_XLSX_FUNCTIONS(TOLVARIN_XLSX_MEMBER)
#undef TOLVARIN_XLSX_MEMBER
};

// Loads libxlsxwriter at the first call; throws StoreError, naming the library, when it cannot
// be loaded or lacks a function.
const XlsxApi& xlsxApi();
// Whether libxlsxwriter has been loaded into the program, by this table or by anything else.
bool xlsxLoaded();

#ifndef TOLVARIN_XLSX_LOADER
#define format_set_bold xlsxApi().format_set_bold
#define format_set_num_format xlsxApi().format_set_num_format
#define lxw_strerror xlsxApi().lxw_strerror
#define workbook_add_format xlsxApi().workbook_add_format
#define workbook_add_worksheet xlsxApi().workbook_add_worksheet
#define workbook_close xlsxApi().workbook_close
#define workbook_new xlsxApi().workbook_new
#define workbook_new_opt xlsxApi().workbook_new_opt
#define worksheet_freeze_panes xlsxApi().worksheet_freeze_panes
#define worksheet_set_column xlsxApi().worksheet_set_column
#define worksheet_set_row xlsxApi().worksheet_set_row
#define worksheet_write_blank xlsxApi().worksheet_write_blank
#define worksheet_write_boolean xlsxApi().worksheet_write_boolean
#define worksheet_write_number xlsxApi().worksheet_write_number
#define worksheet_write_string xlsxApi().worksheet_write_string
#endif
