// Exporting a record form's shown rows through the exchange's table writers.
#include "recordexport.h"

#include "recordform.h"

#include "base/seams.h"
#include "store/catalogue.h"
#include "store/exchange/categorytable.h"
#include "store/exchange/csvexport.h"
#include "store/exchange/xlsxexport.h"
#include "store/recordset.h"
#include "store/storeerror.h"

#include <QAction>
#include <QFileDialog>
#include <QFileInfo>

QVector<qlonglong> ShownRecordKeys(const Recordset& records)
{
    QVector<qlonglong> keys;
    if (!records.State())
        return keys;
    const int column = records.fieldIndex(QStringLiteral("编号"));
    if (column < 0)
        return keys;
    const int count = records.RecordCount();
    keys.reserve(count);
    for (int row = 0; row < count; ++row) {
        const QVariant key = records.valueAt(row, column);
        if (!key.isNull())
            keys.append(key.toLongLong());
    }
    return keys;
}

void ExportShownRecords(const RecordForm& form, const QString& path)
{
    const Recordset* records = form.recordset();
    if (!records || !records->State())
        throw StoreError(QStringLiteral("“%1”没有打开的记录。").arg(form.category().displayName));
    const CategoryTable table =
        ReadCategoryTable(records->connectionName(), form.category(), nullptr, ShownRecordKeys(*records));
    if (QFileInfo(path).suffix().compare(QStringLiteral("csv"), Qt::CaseInsensitive) == 0)
        WriteCsv(path, table);
    else
        WriteWorkbook(path, {&table});
}

void AddShownRecordsExport(RecordForm& form)
{
    auto* action = new QAction(QStringLiteral("导出显示的记录…"), &form);
    action->setObjectName(QStringLiteral("mnuExportShown"));
    QObject::connect(action, &QAction::triggered, &form, [&form] {
        const QString path = QFileDialog::getSaveFileName(&form, QStringLiteral("导出显示的记录"),
            form.category().displayName + QStringLiteral(".xlsx"),
            QStringLiteral("Excel 工作簿 (*.xlsx);;CSV（UTF-8） (*.csv)"));
        if (path.isEmpty())
            return;
        try {
            ExportShownRecords(form, path);
        } catch (const StoreError& error) {
            MsgBox(error.message());
        }
    });
    form.addAction(action);
}
