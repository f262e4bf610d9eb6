// Writing category tables as an .xlsx workbook through libxlsxwriter.
#include "xlsxexport.h"

#include "xlsxapi_p.h"
#include "store/storeerror.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

namespace {

// Column widths are taken from this many rows at most; the rest rarely widen a column.
constexpr int kWidthSampleRows = 2000;
// Widths count narrow characters, with 2 added as margin: a header of two Chinese characters needs
// 4 + 2 = 6 and is raised to 8.
constexpr int kMinWidth = 8;
constexpr int kMaxWidth = 60;

QString cellText(const QVariant& value)
{
    return value.isNull() ? QString() : value.toString();
}

// Types not listed here, booleans and dates among them, are written as text.
bool isNumber(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

// Leaves the open workbook alone: WriteWorkbook catches the error, closes the book and removes the
// partial file.
[[noreturn]] void fail(const QString& path, const QString& why)
{
    throw StoreError(QStringLiteral("无法写出工作簿“%1”：%2").arg(QDir::toNativeSeparators(path), why));
}

void check(lxw_error error, const QString& path)
{
    if (error != LXW_NO_ERROR)
        fail(path, QString::fromUtf8(lxw_strerror(error)));
}

void writeSheet(lxw_workbook* book, lxw_format* bold, const CategoryTable& table, const QString& path)
{
    lxw_worksheet* sheet = workbook_add_worksheet(book, table.name.toUtf8().constData());
    if (!sheet)
        fail(path, QStringLiteral("无法加入工作表“%1”").arg(table.name));
    const QStringList header = ExportHeader(table);
    QVector<int> widths(header.size(), kMinWidth);
    for (qsizetype c = 0; c < header.size(); ++c)
        widths[c] = std::max(widths[c], DisplayWidth(header.at(c)) + 2);
    const int sampled = std::min<int>(int(table.rows.size()), kWidthSampleRows);
    for (int r = 0; r < sampled; ++r) {
        // Sampled rows are fetched twice, here for the widths and again for writing, since the
        // widths must be known before the first row goes out.
        const QVector<QVariant> cells = ExportRow(table, r);
        for (qsizetype c = 0; c < cells.size() && c < widths.size(); ++c)
            widths[c] = std::max(widths[c], DisplayWidth(cellText(cells.at(c))) + 2);
    }
    // In constant-memory mode the columns and panes go before the first row.
    for (qsizetype c = 0; c < widths.size(); ++c)
        check(worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), std::min(widths[c], kMaxWidth), nullptr), path);
    worksheet_freeze_panes(sheet, 1, 0);

    for (qsizetype c = 0; c < header.size(); ++c)
        check(worksheet_write_string(sheet, 0, lxw_col_t(c), header.at(c).toUtf8().constData(), bold), path);
    QByteArray utf8;
    for (int r = 0; r < int(table.rows.size()); ++r) {
        const QVector<QVariant> cells = ExportRow(table, r);
        // Row 0 is the header, so record 0 goes to row 1. In constant-memory mode a row is flushed
        // once a later one begins, so rows must be written in ascending order.
        const lxw_row_t row = lxw_row_t(r + 1);
        for (qsizetype c = 0; c < cells.size(); ++c) {
            const QVariant& value = cells.at(c);
            if (value.isNull())
                continue;
            if (isNumber(value)) {
                check(worksheet_write_number(sheet, row, lxw_col_t(c), value.toDouble(), nullptr), path);
            } else {
                utf8 = value.toString().toUtf8();
                check(worksheet_write_string(sheet, row, lxw_col_t(c), utf8.constData(), nullptr), path);
            }
        }
    }
}

} // namespace

// Counts UTF-16 units, those from U+2E80 up (Chinese characters among them) as two columns: “名称A”
// gives 2 + 2 + 1 = 5.
int DisplayWidth(const QString& text)
{
    int width = 0;
    for (const QChar ch : text)
        width += ch.unicode() >= 0x2E80 ? 2 : 1;
    return width;
}

void WriteWorkbook(const QString& path, const std::vector<const CategoryTable*>& tables)
{
    const QFileInfo target(path);
    // The partial file lies in the target's own folder, so the final rename stays on one volume,
    // and its random part keeps two exports to the same path apart.
    const QString partial = target.dir().filePath(QStringLiteral(".%1.%2.part")
        .arg(target.fileName(), QUuid::createUuid().toString(QUuid::Id128).left(8)));
    const QByteArray partialName = QFile::encodeName(partial);
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    lxw_workbook* book = workbook_new_opt(partialName.constData(), &options);
    if (!book)
        fail(path, QStringLiteral("无法建立文件"));
    lxw_format* bold = workbook_add_format(book);
    format_set_bold(bold);
    try {
        for (const CategoryTable* table : tables)
            writeSheet(book, bold, *table, path);
    } catch (...) {
        // Closing is also what frees the book, so it is done even after a failure, and before the
        // removal, as it may still write the file.
        workbook_close(book);
        QFile::remove(partial);
        throw;
    }
    // The .xlsx is put together only here, so a full disk may first show in this result. The book
    // is freed either way and must not be used afterwards.
    const lxw_error closed = workbook_close(book);
    if (closed != LXW_NO_ERROR) {
        QFile::remove(partial);
        fail(path, QString::fromUtf8(lxw_strerror(closed)));
    }
    // QFile::rename does not overwrite, so a file already at path has to go first; this comes only
    // after the new workbook has closed without error.
    QFile::remove(path);
    if (!QFile::rename(partial, path)) {
        QFile::remove(partial);
        fail(path, QStringLiteral("无法把文件放到这个位置"));
    }
}
