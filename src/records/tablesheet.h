// A category table printed, or written as PDF, as a table: its name as the heading, a header
// row, then every record, over as many pages as it takes (the text stays text). The 文件
// menu's 打印表格… and the record forms print through it.
#pragma once

#include "store/exchange/categorytable.h"

#include <QPageLayout>

class QPagedPaintDevice;

// The table as HTML for a text document: escaped cells, numbers right-aligned.
QString TableHtml(const CategoryTable& table, const QString& title);

// The page a table is printed on unless the user chooses another: A4 landscape.
QPageLayout TablePageLayout();

// Prints the table on device (a printer, its preview or a PDF writer) on the device's page.
// False when the device cannot be painted on.
bool PrintTable(QPagedPaintDevice& device, const CategoryTable& table, const QString& title);

// Writes the table as a PDF file at path on TablePageLayout, titled title. Throws StoreError
// when the file cannot be written.
void WriteTablePdf(const QString& path, const CategoryTable& table, const QString& title);

// Shows the table in the print preview (the Dialogs seam) on TablePageLayout, from which the
// user prints it or writes it as a PDF file through the print dialog.
void PreviewTable(const CategoryTable& table, const QString& title);
