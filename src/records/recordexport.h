// A record form's rows as it shows them (through a finder's or a filter's criteria), written to
// a workbook or CSV from the form's context menu.
#pragma once

#include <QString>
#include <QVector>

class RecordForm;
class Recordset;

// The 编号 of each row the recordset shows, in its order; a row not yet written (no 编号) is
// left out. Empty for a closed recordset or one without the column.
QVector<qlonglong> ShownRecordKeys(const Recordset& records);

// Writes the rows form shows of its category to path: .csv as CSV, any other name as an .xlsx
// workbook. Throws StoreError saying why.
void ExportShownRecords(const RecordForm& form, const QString& path);

// The form's context-menu entry 导出显示的记录… (mnuExportShown): asks where, then writes.
void AddShownRecordsExport(RecordForm& form);
