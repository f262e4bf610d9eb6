// Category tables as an Excel workbook (.xlsx), written with libxlsxwriter.
#pragma once

#include "categorytable.h"

#include <QString>
#include <vector>

// Writes a workbook with one sheet per table (named after it, in the order given): a bold,
// frozen header row (ExportHeader), then every record (ExportRow), numbers as numbers, texts
// as texts, a value with none as an empty cell; each column as wide as its longest text (up to
// a limit). The file appears at path only once it is complete (an existing one is then
// replaced). Throws StoreError saying why when it cannot be written; path is then untouched.
void WriteWorkbook(const QString& path, const std::vector<const CategoryTable*>& tables);

// How wide a column shows text in Excel's units: a CJK character counts two, others one.
int DisplayWidth(const QString& text);
