// A category table as CSV: UTF-8 with a byte-order mark, so that Excel reads Chinese text.
#pragma once

#include "categorytable.h"

#include <QByteArray>
#include <QString>

// The CSV text: the byte-order mark, the header row (ExportHeader), then one line per record
// (ExportRow), fields separated by commas, a field with a comma, quote, line break or blank at
// either end in double quotes (quotes doubled), lines ended by CR LF. Numbers as C-locale
// decimals in their shortest exact form; a value with none as an empty field.
QByteArray CsvText(const CategoryTable& table);

// Writes CsvText to path; the file appears only once complete. Throws StoreError saying why.
void WriteCsv(const QString& path, const CategoryTable& table);
