// Converting a server result's text values, column type by column type.
#include "pgrows_p.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Type OIDs of the server's built-in types (pg_type.h is not for clients).
constexpr Oid kBool = 16;
constexpr Oid kBytea = 17;
constexpr Oid kInt8 = 20;
constexpr Oid kInt2 = 21;
constexpr Oid kInt4 = 23;
constexpr Oid kOid = 26;
constexpr Oid kFloat4 = 700;
constexpr Oid kFloat8 = 701;
constexpr Oid kNumeric = 1700;

// Numeric stands apart from Real because its values may become either integers or doubles,
// depending on each value's text.
enum class Kind { Integer, Real, Numeric, Boolean, Bytes, Text };

// A type not listed falls to Text, so a date, for example, reaches the program as the server
// writes it.
Kind kindOf(Oid type)
{
    switch (type) {
    case kInt8:
    case kInt2:
    case kInt4:
    case kOid:
        return Kind::Integer;
    case kFloat4:
    case kFloat8:
        return Kind::Real;
    case kNumeric:
        return Kind::Numeric;
    case kBool:
        return Kind::Boolean;
    case kBytea:
        return Kind::Bytes;
    default:
        return Kind::Text;
    }
}

double realOf(const char* text, int length)
{
    double value = 0;
    const auto [end, error] = std::from_chars(text, text + length, value);
    // The number must fill the whole field: a parse that stops early counts as a failure and goes
    // on to the named values below.
    if (error == std::errc() && end == text + length)
        return value;
    // strcmp can be used here because libpq ends a text value with a zero byte.
    if (std::strcmp(text, "Infinity") == 0)
        return std::numeric_limits<double>::infinity();
    if (std::strcmp(text, "-Infinity") == 0)
        return -std::numeric_limits<double>::infinity();
    return std::numeric_limits<double>::quiet_NaN();
}

QVariant valueOf(const PGresult* result, int row, int column, Kind kind)
{
    // Asked first because libpq gives an empty string for a null, which would otherwise pass for
    // empty text or a zero.
    if (PQgetisnull(result, row, column))
        return QVariant(QMetaType::fromType<QString>());
    const char* text = PQgetvalue(result, row, column);
    const int length = PQgetlength(result, row, column);
    switch (kind) {
    case Kind::Integer: {
        qint64 value = 0;
        std::from_chars(text, text + length, value);
        return QVariant(value);
    }
    case Kind::Real:
        return QVariant(realOf(text, length));
    case Kind::Numeric: {
        // "42" becomes the integer 42, while "42.00" has a point and becomes the double 42.0.
        // Whole digits beyond 64 bits, such as 9223372036854775808, fail the integer parse and
        // fall through to a double.
        if (!std::memchr(text, '.', size_t(length)) && !std::memchr(text, 'e', size_t(length))
            && !std::memchr(text, 'E', size_t(length))) {
            qint64 value = 0;
            const auto [end, error] = std::from_chars(text, text + length, value);
            if (error == std::errc() && end == text + length)
                return QVariant(value);
        }
        return QVariant(realOf(text, length));
    }
    case Kind::Boolean:
        // The server writes t or f; the program holds them as the integers 1 and 0.
        return QVariant(qint64(text[0] == 't' ? 1 : 0));
    case Kind::Bytes: {
        size_t size = 0;
        // libpq allocates the unescaped bytes, so they are copied out and given back with
        // PQfreemem. The size is passed along because the bytes may contain zeros.
        unsigned char* bytes =
            PQunescapeBytea(reinterpret_cast<const unsigned char*>(text), &size);
        QByteArray value(reinterpret_cast<const char*>(bytes), qsizetype(size));
        PQfreemem(bytes);
        return QVariant(value);
    }
    case Kind::Text:
        break;
    }
    return QVariant(QString::fromUtf8(text, length));
}

} // namespace

QVariant PgValue(const PGresult* result, int row, int column)
{
    return valueOf(result, row, column, kindOf(PQftype(result, column)));
}

void ReadPgRows(const PGresult* result, int hidden, QStringList* fieldNames, QVector<Row>* rows)
{
    const int total = PQnfields(result);
    const int width = total - hidden;
    QVector<Kind> kinds;
    // Kinds are worked out once per column here, not once per value as PgValue does. With hidden 1
    // and five columns, width is 4 and values[0] comes from column 1.
    for (int c = hidden; c < total; ++c) {
        *fieldNames << QString::fromUtf8(PQfname(result, c));
        kinds << kindOf(PQftype(result, c));
    }
    const int count = PQntuples(result);
    // Rows are added after those already in the vector, so its present size counts too.
    rows->reserve(rows->size() + count);
    const Kind* kind = kinds.constData();
    for (int r = 0; r < count; ++r) {
        Row row;
        row.values.resize(width);
        QVariant* values = row.values.data();
        for (int c = 0; c < width; ++c)
            values[c] = valueOf(result, r, c + hidden, kind[c]);
        if (hidden) {
            const char* key = PQgetvalue(result, r, 0);
            std::from_chars(key, key + PQgetlength(result, r, 0), row.rowid);
        }
        rows->append(std::move(row));
    }
}

namespace {

constexpr Oid kName = 19;
constexpr Oid kText = 25;
constexpr Oid kBpchar = 1042;
constexpr Oid kVarchar = 1043;

// Types whose binary form is the same characters as their text form, so one UTF-8 reading serves
// both. Narrower than Kind::Text, which also takes in every type kindOf does not list.
bool isTextType(Oid type)
{
    return type == kText || type == kVarchar || type == kBpchar || type == kName;
}

// A big-endian whole number of `size` bytes.
qint64 bigEndian(const char* bytes, int size)
{
    quint64 value = 0;
    for (int i = 0; i < size; ++i)
        value = (value << 8) | static_cast<unsigned char>(bytes[i]);
    // The bytes FF FE give 65534 with the top bit set; filling the upper 48 bits makes it -2.
    // Eight bytes already fill the value, and a shift by 64 would be undefined.
    if (size < 8 && size > 0 && (value >> (size * 8 - 1)) & 1)
        value |= ~quint64(0) << (size * 8); // the sign carried on
    return qint64(value);
}

double binaryReal(const char* bytes, int size)
{
    // The server sends the IEEE bits in big-endian order: 3F 80 00 00 is 1.0. The bits are copied
    // with memcpy, since reading them through a cast pointer would break the aliasing rules.
    if (size == 4) {
        const auto bits = quint32(bigEndian(bytes, 4));
        float f = 0;
        std::memcpy(&f, &bits, sizeof f);
        return double(f);
    }
    const auto bits = quint64(bigEndian(bytes, 8));
    double d = 0;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

} // namespace

bool PgStreamedRow::readsInBinary(const PGresult* description)
{
    // Hidden columns are checked too, and one unsuitable type, such as numeric or boolean, rules
    // out binary for the whole row. value() relies on this: it reads whatever is neither
    // floating-point nor text as a whole number.
    for (int c = 0; c < PQnfields(description); ++c) {
        const Oid type = PQftype(description, c);
        if (!isTextType(type) && type != kFloat8 && type != kFloat4 && type != kInt8
            && type != kInt4 && type != kInt2)
            return false;
    }
    return true;
}

bool PgStreamedRow::holdsWholeNumbers(const PGresult* description, int column)
{
    // The column is counted from the description's first, hidden ones included; one past the end
    // gets type 0 and so answers false.
    const Oid type = column < PQnfields(description) ? PQftype(description, column) : 0;
    return type == kInt8 || type == kInt4 || type == kInt2;
}

PgStreamedRow::PgStreamedRow(const PGresult* result, int hidden, bool binary)
    : mResult(result), mHidden(hidden), mBinary(binary)
{
    // Both lists are indexed by field, so hidden columns are left out. The result itself is kept
    // as a pointer and not cleared here, so it must outlive this object while rows are read from
    // it.
    for (int c = hidden; c < PQnfields(result); ++c) {
        mTypes << PQftype(result, c);
        mReal << (kindOf(mTypes.last()) == Kind::Real);
    }
}

PgStreamedRow::PgStreamedRow(const PGresult* description, int hidden, int copiedHidden)
    : PgStreamedRow(description, hidden, true)
{
    mCopied = true;
    mCopiedHidden = copiedHidden;
    mFields.resize(mTypes.size());
}

int PgStreamedRow::copyHeaderSize(const char* data, int size)
{
    // The signature, 32 bits of flags, the length of the header's extension and the extension.
    static constexpr char kSignature[] = "PGCOPY\n\377\r\n";
    // Ten characters are written out; the eleventh is the zero that ends the literal, which
    // belongs to the signature.
    constexpr int kSignatureSize = 11;
    if (size < kSignatureSize + 8 || std::memcmp(data, kSignature, kSignatureSize) != 0)
        return -1;
    // The four bytes of flags are stepped over. Without an extension the header is 11 + 8 + 0 = 19
    // bytes.
    const qint64 extension = bigEndian(data + kSignatureSize + 4, 4);
    if (extension < 0 || extension > size - kSignatureSize - 8)
        return -1;
    return kSignatureSize + 8 + int(extension);
}

int PgStreamedRow::setCopied(const char* data, int size)
{
    if (size < 2)
        return -1;
    // A row starts with its field count in two bytes; -1 there is the end mark.
    const qint64 count = bigEndian(data, 2);
    if (count == -1)
        return 0;
    if (count != mCopiedHidden + mTypes.size())
        return -1;
    int at = 2;
    for (int c = 0; c < count; ++c) {
        if (size - at < 4)
            return -1;
        const qint64 length = bigEndian(data + at, 4);
        at += 4;
        // Checked before the position moves, so a row cut short is refused before anything past
        // the end is read. A row with one 4-byte integer takes 2 + 4 + 4 = 10 bytes.
        if (length < -1 || length > size - at)
            return -1;
        // The fields point into data without copying, so they hold as long as that buffer stays
        // unchanged. Hidden columns are stepped over but not kept.
        if (c >= mCopiedHidden)
            mFields[c - mCopiedHidden] = {data + at, int(length)};
        // A null has length -1 and no bytes after it; adding that would move the position back.
        if (length > 0)
            at += int(length);
    }
    return at;
}

PgStreamedRow::Field PgStreamedRow::field(int column) const
{
    if (mCopied)
        return mFields.at(column);
    const int c = column + mHidden;
    // libpq reports length 0 for a null as well as for empty text, so the size -1 tells them
    // apart.
    if (PQgetisnull(mResult, mRow, c))
        return {nullptr, -1};
    return {PQgetvalue(mResult, mRow, c), PQgetlength(mResult, mRow, c)};
}

bool PgStreamedRow::isNull(int column) const
{
    return field(column).size < 0;
}

bool PgStreamedRow::number(int column, double* out) const
{
    // Whole-number columns answer false as well, leaving out untouched; their values come through
    // value().
    if (!mReal.at(column))
        return false;
    const Field f = field(column);
    if (f.size < 0)
        return false;
    *out = mBinary ? binaryReal(f.bytes, f.size) : realOf(f.bytes, f.size);
    return true;
}

void PgStreamedRow::text(int column, QString* out) const
{
    const Field f = field(column);
    // Raw bytes serve as text for text types alone. Others go through value() first, so a boolean
    // sent as "t" reads "1", the same as value() gives.
    if (mBinary ? !isTextType(mTypes.at(column)) : kindOf(mTypes.at(column)) != Kind::Text) {
        *out = value(column).toString();
        return;
    }
    const char* bytes = f.bytes;
    // A null becomes empty text here; isNull() tells the two apart.
    const int size = std::max(f.size, 0);
    // A key is plain ASCII: the caller's buffer takes it without an allocation per row.
    for (int i = 0; i < size; ++i) {
        // A byte from 0x80 up belongs to a multi-byte UTF-8 character, so the whole field is
        // decoded instead.
        if (static_cast<unsigned char>(bytes[i]) >= 0x80) {
            *out = QString::fromUtf8(bytes, size);
            return;
        }
    }
    out->resize(size);
    QChar* chars = out->data();
    for (int i = 0; i < size; ++i)
        chars[i] = QLatin1Char(bytes[i]);
}

QVariant PgStreamedRow::value(int column) const
{
    if (!mBinary)
        return PgValue(mResult, mRow, column + mHidden);
    const Field f = field(column);
    if (f.size < 0)
        return QVariant(QMetaType::fromType<QString>());
    if (mReal.at(column))
        return QVariant(binaryReal(f.bytes, f.size));
    // What is left is a whole number of 2, 4 or 8 bytes, widened to 64 bits with its sign.
    if (!isTextType(mTypes.at(column)))
        return QVariant(bigEndian(f.bytes, f.size));
    return QVariant(QString::fromUtf8(f.bytes, f.size));
}
