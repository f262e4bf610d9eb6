// Printing a category table through a text document.
#include "tablesheet.h"

#include "base/seams.h"
#include "store/storeerror.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QPdfWriter>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QTextDocument>

// Turns a category table into one HTML string and lets a text document lay it out on whatever
// paged device it is given. Printing, the PDF file and the preview all go through PrintTable, so
// they share the same markup; the PDF and the preview also start from the same page layout. No
// state is kept between calls, and failures to write the PDF file surface as StoreError.
QString TableHtml(const CategoryTable& table, const QString& title)
{
    QString html = QStringLiteral("<html><body style=\"font-family:'WenQuanYi Micro Hei'; font-size:8pt\"><h3>%1</h3>"
                                  "<table border=\"1\" cellspacing=\"0\" cellpadding=\"2\" width=\"100%\"><thead><tr>")
                       .arg(title.toHtmlEscaped());
    for (const QString& column : ExportHeader(table))
        html += QStringLiteral("<th>%1</th>").arg(column.toHtmlEscaped());
    html += QStringLiteral("</tr></thead>");
    for (int r = 0; r < int(table.rows.size()); ++r) {
        html += QStringLiteral("<tr>");
        for (const QVariant& cell : ExportRow(table, r)) {
            const bool number = cell.typeId() == QMetaType::LongLong || cell.typeId() == QMetaType::Int
                || cell.typeId() == QMetaType::Double;
            // The shortest form that reads back as the same double, so 0.1 prints as 0.1 with no
            // trailing digits.
            const QString text = cell.isNull() ? QString()
                : cell.typeId() == QMetaType::Double ? QString::number(cell.toDouble(), 'g', QLocale::FloatingPointShortest)
                                                     : cell.toString();
            // Escaping comes before the line breaks go in; the other way round, the br tags would
            // print as text.
            html += number ? QStringLiteral("<td align=\"right\">%1</td>").arg(text.toHtmlEscaped())
                           : QStringLiteral("<td>%1</td>").arg(text.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>")));
        }
        html += QStringLiteral("</tr>");
    }
    return html + QStringLiteral("</table></body></html>");
}

QPageLayout TablePageLayout()
{
    // The margins are in points, the default unit here, so 12 is about 4.2 mm.
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(12, 12, 12, 12));
}

bool PrintTable(QPagedPaintDevice& device, const CategoryTable& table, const QString& title)
{
    QTextDocument document;
    document.setHtml(TableHtml(table, title));
    document.print(&device);
    return true;
}

void WriteTablePdf(const QString& path, const CategoryTable& table, const QString& title)
{
    // Opened here: the writer says nothing of a file it could not open.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw StoreError(QStringLiteral("无法写出“%1”：%2").arg(QDir::toNativeSeparators(path), file.errorString()));
    {
        // The inner scope destroys the writer before the check below, so its last output is
        // covered too.
        QPdfWriter writer(&file);
        writer.setTitle(title);
        writer.setPageLayout(TablePageLayout());
        PrintTable(writer, table, title);
    }
    // Flushing here brings out a late failure such as a full disk, which the file's destructor
    // could not report.
    if (!file.flush() || file.error() != QFileDevice::NoError)
        throw StoreError(QStringLiteral("无法写出“%1”：%2").arg(QDir::toNativeSeparators(path), file.errorString()));
}

void PreviewTable(const CategoryTable& table, const QString& title)
{
    // The callback holds table and title by reference, so it may run only while the caller's
    // objects live.
    dialogs().printPreview(QStringLiteral("打印预览 - %1").arg(title), title, TablePageLayout(),
                           [&](QPagedPaintDevice& device) { PrintTable(device, table, title); });
}
