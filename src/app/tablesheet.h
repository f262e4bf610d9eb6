// A category table printed, or written as PDF, as a table: its name as the heading, a header
// row, then every record, over as many pages as it takes (the text stays text).
#pragma once

#include "store/exchange/categorytable.h"

class QPagedPaintDevice;

// The table as HTML for a text document: escaped cells, numbers right-aligned.
QString TableHtml(const CategoryTable& table, const QString& title);

// Prints the table on device (a printer, its preview or a PDF writer), A4 landscape. False
// when the device cannot be painted on.
bool PrintTable(QPagedPaintDevice& device, const CategoryTable& table, const QString& title);
