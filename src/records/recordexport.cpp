// Exporting and printing a record form's shown rows through the exchange's table writers and
// the printed table.
#include "recordexport.h"

#include "recorddesk.h"
#include "recordform.h"
#include "tablesheet.h"

#include "base/seams.h"
#include "board/currentdbmapstore.h"
#include "board/storedplaces.h"
#include "store/catalogue.h"
#include "store/exchange/csvexport.h"
#include "store/exchange/xlsxexport.h"
#include "store/recordset.h"
#include "store/storeerror.h"

#include <QAction>
#include <QFileDialog>
#include <QFileInfo>
#include <memory>

namespace {

bool hasSuffix(const QString& path, const char* suffix)
{
    // The comparison ignores case and sees only what follows the last dot, so "rows.v2.CSV" counts
    // as csv.
    return QFileInfo(path).suffix().compare(QLatin1String(suffix), Qt::CaseInsensitive) == 0;
}

// Runs command, saying in a message box why it failed.
template <typename Command>
void saying(Command&& command)
{
    try {
        command();
    } catch (const StoreError& error) {
        MsgBox(error.message());
    }
}

} // namespace

QVector<qlonglong> ShownRecordKeys(const Recordset& records)
{
    QVector<qlonglong> keys;
    // A closed recordset is turned away before its fields are looked up.
    if (!records.State())
        return keys;
    const int column = records.fieldIndex(QStringLiteral("编号"));
    if (column < 0)
        return keys;
    const int count = records.RecordCount();
    keys.reserve(count);
    for (int row = 0; row < count; ++row) {
        const QVariant key = records.valueAt(row, column);
        // A null key would convert to 0 and ask for a record numbered 0, so such a row is skipped
        // and the result can be shorter than RecordCount.
        if (!key.isNull())
            keys.append(key.toLongLong());
    }
    return keys;
}

CategoryTable ShownRecordsTable(const RecordForm& form)
{
    const Recordset* records = form.recordset();
    if (!records || !records->State())
        throw StoreError(QStringLiteral("“%1”没有打开的记录。").arg(form.category().displayName));
    // The places as the map holds them, read through the board's store as the 文件 menu does
    // (a store of the form's database when it was handed none; without either, no places).
    const RecordDesk& desk = form.desk();
    // Declared at function scope because store may point into it: inside the if below, it would be
    // destroyed before the places are read.
    std::unique_ptr<CurrentDbMapStore> own;
    if (!desk.mapStore && desk.database)
        own = std::make_unique<CurrentDbMapStore>(desk.database);
    MapStore* store = desk.mapStore ? desk.mapStore : own.get();
    // A null places pointer stands for having no map to ask, unlike an empty list read from a
    // store. The rows themselves are still read.
    if (!store)
        return ReadCategoryTable(records->connectionName(), form.category(), nullptr, ShownRecordKeys(*records));
    const std::vector<IconPlace> places = StoredIconPlaces(*store);
    // The keys carry what the form shows into the read: which rows, and in which order. The
    // connection is the recordset's own, while the places may come from the desk's store.
    return ReadCategoryTable(records->connectionName(), form.category(), &places, ShownRecordKeys(*records));
}

void ExportShownRecords(const RecordForm& form, const QString& path)
{
    // The table is read in full before a writer is chosen, so a failed read throws before the file
    // at path is touched.
    const CategoryTable table = ShownRecordsTable(form);
    // The suffix of the path decides the format, not the filter picked in the dialog; a path
    // without a suffix becomes a workbook.
    if (hasSuffix(path, "csv"))
        WriteCsv(path, table);
    else if (hasSuffix(path, "pdf"))
        WriteTablePdf(path, table, form.category().displayName);
    else
        WriteWorkbook(path, {&table});
}

void PrintShownRecords(const RecordForm& form)
{
    // The table is read when the command runs, so the preview gets the rows shown at that moment.
    PreviewTable(ShownRecordsTable(form), form.category().displayName);
}

void AddShownRecordsCommands(RecordForm& form)
{
    auto* exportShown = new QAction(QStringLiteral("导出显示的记录…"), &form);
    exportShown->setObjectName(QStringLiteral("mnuExportShown"));
    // The form is also the connection's context object, so the connection ends with the form and
    // the captured reference is not used after it.
    QObject::connect(exportShown, &QAction::triggered, &form, [&form] {
        const QString path = QFileDialog::getSaveFileName(&form, QStringLiteral("导出显示的记录"),
            form.category().displayName + QStringLiteral(".xlsx"),
            QStringLiteral("Excel 工作簿 (*.xlsx);;CSV（UTF-8） (*.csv);;PDF 表格 (*.pdf)"));
        // A cancelled dialog returns an empty path, and then nothing is read or written.
        if (!path.isEmpty())
            saying([&] { ExportShownRecords(form, path); });
    });
    form.addAction(exportShown);

    auto* printShown = new QAction(QStringLiteral("打印显示的记录…"), &form);
    printShown->setObjectName(QStringLiteral("mnuPrintShown"));
    printShown->setShortcut(QKeySequence::Print);
    QObject::connect(printShown, &QAction::triggered, &form, [&form] { saying([&] { PrintShownRecords(form); }); });
    // Adding the action to the form also puts its print shortcut in force there, without the menu
    // being opened.
    form.addAction(printShown);
}
