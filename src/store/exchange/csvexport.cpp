// Writing a category table as CSV.
#include "csvexport.h"

#include "store/storeerror.h"

#include <QDir>
#include <QLocale>
#include <QSaveFile>

namespace {

void appendField(QByteArray& out, const QVariant& value)
{
    if (value.isNull())
        return;
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        out += QByteArray::number(value.toLongLong());
        return;
    case QMetaType::Double:
    case QMetaType::Float:
        out += QByteArray::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
        return;
    default:
        break;
    }
    const QByteArray text = value.toString().toUtf8();
    const bool quote = text.contains(',') || text.contains('"') || text.contains('\n')
        || text.contains('\r') || (!text.isEmpty() && (text.front() == ' ' || text.back() == ' '));
    if (!quote) {
        out += text;
        return;
    }
    out += '"';
    for (const char ch : text) {
        if (ch == '"')
            out += '"';
        out += ch;
    }
    out += '"';
}

void appendLine(QByteArray& out, const QVector<QVariant>& cells)
{
    for (qsizetype c = 0; c < cells.size(); ++c) {
        if (c > 0)
            out += ',';
        appendField(out, cells.at(c));
    }
    out += "\r\n";
}

} // namespace

QByteArray CsvText(const CategoryTable& table)
{
    QByteArray out("\xEF\xBB\xBF");
    out.reserve(64 + table.rows.size() * 64);
    QVector<QVariant> header;
    for (const QString& name : ExportHeader(table))
        header << name;
    appendLine(out, header);
    for (int r = 0; r < int(table.rows.size()); ++r)
        appendLine(out, ExportRow(table, r));
    return out;
}

void WriteCsv(const QString& path, const CategoryTable& table)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(CsvText(table)) < 0 || !file.commit())
        throw StoreError(QStringLiteral("无法写出“%1”：%2")
                             .arg(QDir::toNativeSeparators(path), file.errorString()));
}
