// A record form's rows as it shows them (through a finder's or a filter's criteria, in its
// order, each with its building's map position), written to a workbook, CSV or PDF, or
// printed, from the form's context menu.
#pragma once

#include "store/exchange/categorytable.h"

#include <QString>
#include <QVector>

class RecordForm;
class Recordset;

// The 编号 of each row the recordset shows, in its order; a row not yet written (no 编号) is
// left out. Empty for a closed recordset or one without the column.
QVector<qlonglong> ShownRecordKeys(const Recordset& records);

// The rows form shows of its category, in the form's order, each with the place of its
// building on the map (Left, Top) where it has one. Throws StoreError saying why.
CategoryTable ShownRecordsTable(const RecordForm& form);

// Writes the rows form shows of its category to path: .csv as CSV, .pdf as a printed table,
// any other name as an .xlsx workbook. Throws StoreError saying why.
void ExportShownRecords(const RecordForm& form, const QString& path);

// Shows the rows form shows of its category in the print preview, to print or to write as a
// PDF file through the print dialog. Throws StoreError saying why.
void PrintShownRecords(const RecordForm& form);

// The form's context-menu entries 导出显示的记录… (mnuExportShown: asks where, then writes)
// and 打印显示的记录… (mnuPrintShown, Ctrl+P: the print preview).
void AddShownRecordsCommands(RecordForm& form);
