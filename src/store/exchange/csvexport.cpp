// Writing a category table as CSV.
#include "csvexport.h"

#include "store/storeerror.h"

#include <QDir>
#include <QLocale>
#include <QSaveFile>
#include <QStringEncoder>
#include <charconv>

namespace {

// A text's UTF-8 appended to out, without a buffer of its own.
void appendUtf8(QByteArray& out, QStringView text, QStringEncoder& encoder)
{
    // The array is grown to the encoder's upper bound, encoded into directly, then cut back to
    // where the encoder stopped. Two Chinese characters, for example, leave 6 bytes more than
    // before. The write position is taken as an offset, because resize may move the buffer.
    const qsizetype at = out.size();
    out.resize(at + encoder.requiredSpace(text.size()));
    char* end = encoder.appendToBuffer(out.data() + at, text);
    out.resize(end - out.constData());
}

void appendText(QByteArray& out, const QString& text, QStringEncoder& encoder)
{
    // A blank at either end already decides for quotes, so the scan below is skipped then;
    // otherwise it stops at the first character that needs them.
    bool quote = !text.isEmpty() && (text.front() == QLatin1Char(' ') || text.back() == QLatin1Char(' '));
    for (qsizetype i = 0; i < text.size() && !quote; ++i) {
        const char16_t ch = text.at(i).unicode();
        quote = ch == u',' || ch == u'"' || ch == u'\n' || ch == u'\r';
    }
    if (!quote) {
        appendUtf8(out, text, encoder);
        return;
    }
    out += '"';
    // Copies the text in pieces that each end with a quote and adds a second quote after each. For
    // a"b the pieces are a" and b, which gives "a""b". Cutting just after a quote cannot split a
    // surrogate pair.
    qsizetype from = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('"')) {
            appendUtf8(out, QStringView(text).mid(from, i + 1 - from), encoder);
            out += '"';
            from = i + 1;
        }
    }
    appendUtf8(out, QStringView(text).mid(from), encoder);
    out += '"';
}

void appendField(QByteArray& out, const QVariant& value, QStringEncoder& encoder)
{
    // Nothing is written for a null, and the commas around it come from the caller, so the column
    // stays in place. An empty text gives the same empty field.
    if (value.isNull())
        return;
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong: {
        // The longest 64-bit value, with its sign, takes 20 characters, so 24 leave room and
        // to_chars cannot run out of space.
        char digits[24];
        const auto written = std::to_chars(digits, digits + sizeof digits, value.toLongLong());
        out.append(digits, written.ptr - digits);
        return;
    }
    case QMetaType::Double:
    case QMetaType::Float:
        out += QByteArray::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
        return;
    case QMetaType::QString:
        // Reads the string inside the variant without copying it, which is valid only because
        // typeId was just found to be QString.
        appendText(out, *static_cast<const QString*>(value.constData()), encoder);
        return;
    default:
        appendText(out, value.toString(), encoder);
    }
}

void appendCells(QByteArray& out, const QVector<QVariant>& cells, QStringEncoder& encoder)
{
    // Writes no comma after the last cell, so CsvText has to put one before each column it adds.
    for (qsizetype c = 0; c < cells.size(); ++c) {
        if (c > 0)
            out += ',';
        appendField(out, cells.at(c), encoder);
    }
}

} // namespace

QByteArray CsvText(const CategoryTable& table)
{
    // The mark is written by hand, since a QStringEncoder adds none unless asked to.
    QByteArray out("\xEF\xBB\xBF");
    out.reserve(64 + table.rows.size() * 96);
    QStringEncoder encoder(QStringEncoder::Utf8);
    QVector<QVariant> header;
    for (const QString& name : ExportHeader(table))
        header << name;
    appendCells(out, header, encoder);
    out += "\r\n";
    // The rows as ExportRow gives them, written without a copy of each.
    for (qsizetype r = 0; r < table.rows.size(); ++r) {
        appendCells(out, table.rows.at(r), encoder);
        // The commas stand outside the checks, so a record without an icon still fills its two
        // columns and ends in ",,". The order, Left and Top before longitude and latitude, has to
        // match ExportHeader.
        if (table.hasPlaces) {
            const std::optional<IconPlace>& place = table.places.at(size_t(r));
            out += ',';
            if (place)
                appendField(out, place->left, encoder);
            out += ',';
            if (place)
                appendField(out, place->top, encoder);
        }
        if (table.hasLonLats) {
            const std::optional<QPointF>& point = table.lonLats.at(size_t(r));
            out += ',';
            if (point)
                appendField(out, point->x(), encoder);
            out += ',';
            if (point)
                appendField(out, point->y(), encoder);
        }
        out += "\r\n";
    }
    return out;
}

void WriteCsv(const QString& path, const CategoryTable& table)
{
    // QSaveFile writes to a temporary file and puts it in place on commit. If a step fails, the
    // later ones are not tried, and an existing file at path stays as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(CsvText(table)) < 0 || !file.commit())
        throw StoreError(QStringLiteral("无法写出“%1”：%2")
                             .arg(QDir::toNativeSeparators(path), file.errorString()));
}
