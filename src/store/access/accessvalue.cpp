// The rules that turn Access values into the new database's values.
#include "accessvalue.h"

#include <QDate>
#include <QLocale>
#include <QRegularExpression>
#include <QTime>

#include <charconv>
#include <cmath>
#include <limits>

namespace {

// Jet counts its days from 1899-12-30.
const qint64 kJetEpochJulianDay = QDate(1899, 12, 30).toJulianDay();

// Boolean is left out because each rule that takes it stores 1 or 0 and, where it reports a
// change, calls it YesNoToNumber.
bool isWholeNumberType(AccessType type)
{
    return type == AccessType::Byte || type == AccessType::Integer || type == AccessType::Long;
}

// A replication id is handled as its text throughout, so it may also be tried as a number or a key
// like other text.
bool isTextType(AccessType type)
{
    return type == AccessType::Text || type == AccessType::Memo || type == AccessType::ReplicationId;
}

// Other belongs here, so a column of a type without a rule of its own keeps its raw bytes;
// DeclaredType gives these same types BLOB.
bool isBytesType(AccessType type)
{
    return type == AccessType::Binary || type == AccessType::OleObject || type == AccessType::Other;
}

// The caller must have found value not finite: a finite positive number would come out as "inf".
QString nonFiniteText(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NaN");
    return value > 0 ? QStringLiteral("inf") : QStringLiteral("-inf");
}

// Ten-thousandths as exact decimal text without trailing zeros: 35000 -> "3.5".
QString currencyText(qlonglong tenThousandths)
{
    // For -35000 the magnitude is 35000, the text "3", the fraction "5000" cut to "5", and the
    // sign goes on last: "-3.5".
    const bool negative = tenThousandths < 0;
    // Work in unsigned so that the most negative value has a magnitude too.
    const quint64 magnitude = negative ? quint64(0) - quint64(tenThousandths) : quint64(tenThousandths);
    QString text = QString::number(magnitude / 10000);
    // The padding to four digits keeps the place of each digit: 10500 leaves 500, which must read
    // "0500" to give "1.05" and not "1.5".
    QString fraction = QStringLiteral("%1").arg(magnitude % 10000, 4, 10, QLatin1Char('0'));
    while (fraction.endsWith(QLatin1Char('0')))
        fraction.chop(1);
    if (!fraction.isEmpty())
        text += QLatin1Char('.') + fraction;
    return negative ? QLatin1Char('-') + text : text;
}

// Decimal text as libmdb gives it, without trailing fraction zeros or a lone sign on zero.
QString canonicalDecimal(QString text)
{
    // The result must have the one form exactNumber compares with, so "+12.500" becomes "12.5".
    // Zeros are cut only after a point, or "100" would shrink to "1".
    text = text.trimmed();
    if (text.startsWith(QLatin1Char('+')))
        text.remove(0, 1);
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    // This comes after the trimming, because "-0.00" becomes "-0" only there.
    if (text == QLatin1String("-0"))
        text = QStringLiteral("0");
    return text;
}

// A currency or decimal in both its forms; exact decides whether the text has to be kept beside
// the double.
struct ExactNumber {
    QString text;   // exact decimal
    double nearest; // the double nearest to it
    bool exact;     // the double reads back as the same decimal
};

// Turns the nearest double back into its shortest decimal and compares that with the exact text.
// "3.5" survives. "922337203685477.5807" has 19 digits, the double comes back as
// "922337203685477.6", and exact is false.
ExactNumber exactNumber(const QVariant& value, AccessType type)
{
    ExactNumber n;
    n.text = type == AccessType::Currency ? currencyText(value.toLongLong()) : canonicalDecimal(value.toString());
    n.nearest = QLocale::c().toDouble(n.text);
    char buffer[400];
    // Fixed notation is needed for the comparison: in scientific form a large number would never
    // equal its plain decimal text. The buffer has room for the hundreds of digits or leading
    // zeros a double can then take.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, n.nearest, std::chars_format::fixed);
    n.exact = result.ec == std::errc() && QLatin1String(buffer, result.ptr - buffer) == n.text;
    return n;
}

// A double as a key, when it is a whole number a 64-bit integer holds.
bool wholeNumber(double d, qlonglong* out)
{
    // The bounds lie a little inside the 64-bit range of about ±9.223e18, so the cast below cannot
    // overflow.
    if (!std::isfinite(d) || d != std::floor(d) || d < -9.2e18 || d > 9.2e18)
        return false;
    *out = qlonglong(d);
    return true;
}

// Text that reads as a number: an integer when it is one, else a finite double.
bool numberFromText(const QString& text, QVariant* out)
{
    static const QRegularExpression integer(QStringLiteral("^[+-]?[0-9]+$"));
    const QString t = text.trimmed();
    bool ok = false;
    if (integer.match(t).hasMatch()) {
        // An integer too long for 64 bits does not fail here but falls through and becomes a
        // double. storeKey refuses it by looking at the type of the result.
        const qlonglong n = t.toLongLong(&ok);
        if (ok) {
            *out = QVariant(n);
            return true;
        }
    }
    // The C locale reads the point as the decimal sign whatever the user's settings. The finite
    // test keeps out an infinity, so "1e999" does not count as a number.
    const double d = QLocale::c().toDouble(t, &ok);
    if (!ok || !std::isfinite(d))
        return false;
    *out = QVariant(d);
    return true;
}

QVariant realValue(const QVariant& value, AccessType type)
{
    // A single-precision value is the decimal Access shows for it (0.1f is 0.1, not
    // 0.100000001490116), as exact in a double as that decimal can be.
    if (type == AccessType::Single)
        return QVariant(QLocale::c().toDouble(ShortestText(value.toFloat())));
    return QVariant(value.toDouble());
}

// The invalid first member leaves the column NULL, while the second carries the value to the side
// column.
StoredValue moveAside(const QVariant& value, AccessType type, ValueChange change = ValueChange::MovedAside)
{
    return {QVariant(), NaturalValue(value, type), change};
}

// Accepts whatever is a whole number in its own type and has the row renumbered for the rest. It
// sees one value at a time, so it cannot tell whether a key has occurred before.
StoredValue storeKey(const QVariant& value, AccessType type)
{
    qlonglong key = 0;
    if (isWholeNumberType(type))
        return {QVariant(value.toLongLong()), QVariant(), ValueChange::None};
    // 12.0 becomes key 12; 12.5 falls through to the end and is moved aside.
    if ((type == AccessType::Single || type == AccessType::Double) && wholeNumber(realValue(value, type).toDouble(), &key))
        return {QVariant(key), QVariant(), ValueChange::None};
    // Currency arrives in ten-thousandths: 30000 is key 3, while 35000 is 3.5 and no key.
    if (type == AccessType::Currency && value.toLongLong() % 10000 == 0)
        return {QVariant(value.toLongLong() / 10000), QVariant(), ValueChange::None};
    QVariant number;
    // Without canonicalDecimal "12.00" would be read as a double and lose its key; cut to "12" it
    // is read as an integer.
    if (type == AccessType::Decimal && numberFromText(canonicalDecimal(value.toString()), &number)
        && number.typeId() == QMetaType::LongLong)
        return {number, QVariant(), ValueChange::None};
    // Text is not cut that way: "007" gives key 7, but "12.0" reads as a double and the row is
    // renumbered.
    if (isTextType(type) && numberFromText(value.toString(), &number) && number.typeId() == QMetaType::LongLong)
        return {number, QVariant(), ValueChange::TextToNumber};
    return moveAside(value, type, ValueChange::KeyAssigned);
}

// asIs tells a column typed from the Access one from a schema column that takes numbers only; it
// matters just for NaN and the infinities.
StoredValue storeNumber(const QVariant& value, AccessType type, bool asIs)
{
    if (type == AccessType::Boolean)
        return {QVariant(qlonglong(value.toBool() ? 1 : 0)), QVariant(), ValueChange::YesNoToNumber};
    if (isWholeNumberType(type))
        return {QVariant(value.toLongLong()), QVariant(), ValueChange::None};
    if (type == AccessType::Single || type == AccessType::Double) {
        const QVariant real = realValue(value, type);
        if (std::isfinite(real.toDouble()))
            return {real, QVariant(), ValueChange::None};
        // An as-is column can hold the text "NaN" or "inf" itself; a schema number column cannot,
        // so there the value goes aside.
        if (asIs)
            return {QVariant(nonFiniteText(real.toDouble())), QVariant(), ValueChange::NotANumber};
        return moveAside(value, type);
    }
    if (type == AccessType::Currency || type == AccessType::Decimal) {
        const ExactNumber n = exactNumber(value, type);
        // The column still gets the nearest number so that it can be used in calculations, and the
        // exact text goes to the side column, in as-is columns too.
        if (!n.exact)
            return {QVariant(n.nearest), QVariant(n.text), ValueChange::Inexact};
        return {QVariant(n.nearest), QVariant(),
                type == AccessType::Currency ? ValueChange::CurrencyToNumber : ValueChange::DecimalToNumber};
    }
    if (isTextType(type)) {
        QVariant number;
        // Blank text is tested first: it does not read as a number and would otherwise be moved
        // aside, filling the side column with blanks.
        if (value.toString().trimmed().isEmpty())
            return {QVariant(), QVariant(), ValueChange::BlankToNull};
        if (numberFromText(value.toString(), &number))
            return {number, QVariant(), ValueChange::TextToNumber};
    }
    // Dates, bytes and text that is no number end here, all from schema columns: the types
    // StoreValue sends for an as-is column have returned above.
    return moveAside(value, type);
}

StoredValue storeText(const QVariant& value, AccessType type)
{
    if (isTextType(type))
        return {QVariant(value.toString()), QVariant(), ValueChange::None};
    // Bytes stay a QByteArray even in a text column; decoding them as text could change them.
    if (isBytesType(type))
        return {QVariant(value.toByteArray()), QVariant(), ValueChange::None};
    if (type == AccessType::DateTime) {
        const QString date = AccessDateText(value.toDouble());
        // An empty result means the date is out of range, so the day count is kept instead:
        // 2958466 is stored as "2958466".
        if (date.isEmpty())
            return {QVariant(ShortestText(value.toDouble())), QVariant(), ValueChange::DateOutOfRange};
        return {QVariant(date), QVariant(), ValueChange::DateToText};
    }
    if (type == AccessType::Boolean)
        return {QVariant(value.toBool() ? QStringLiteral("1") : QStringLiteral("0")), QVariant(),
                ValueChange::YesNoToNumber};
    // Numbers remain here, and ValueText gives currency and decimals their exact digits, so no
    // side value is needed.
    return {QVariant(ValueText(value, type)), QVariant(), ValueChange::NumberToText};
}

} // namespace

StoredValue StoreValue(const QVariant& value, AccessType type, TargetKind kind)
{
    // Must come before the switch, since the helpers convert without testing for NULL. A NULL key
    // has nothing to put aside, but still counts as KeyAssigned because the row gets a new number.
    if (!value.isValid())
        return {QVariant(), QVariant(), kind == TargetKind::Key ? ValueChange::KeyAssigned : ValueChange::None};
    switch (kind) {
    case TargetKind::Key:
        return storeKey(value, type);
    case TargetKind::Number:
        return storeNumber(value, type, false);
    case TargetKind::Text:
        return storeText(value, type);
    case TargetKind::AsIs:
        break;
    }
    // An as-is column is filled by the type it was declared with, so a change in DeclaredType also
    // changes how its values are stored.
    const QString declared = DeclaredType(type);
    if (declared == QLatin1String("TEXT") || declared == QLatin1String("BLOB"))
        return storeText(value, type);
    return storeNumber(value, type, true);
}

QString DeclaredType(AccessType type)
{
    switch (type) {
    case AccessType::Boolean:
    case AccessType::Byte:
    case AccessType::Integer:
    case AccessType::Long:
        return QStringLiteral("INTEGER");
    case AccessType::Currency:
    case AccessType::Single:
    case AccessType::Double:
    case AccessType::Decimal:
        return QStringLiteral("REAL");
    case AccessType::DateTime:
    case AccessType::Text:
    case AccessType::Memo:
    case AccessType::ReplicationId:
        return QStringLiteral("TEXT");
    default:
        return QStringLiteral("BLOB");
    }
}

// ValueChangeText quotes this ending in its messages; change both together.
QString SideColumnName(const QString& column)
{
    return column + QStringLiteral("_原值");
}

// Differs from StoreValue for currency and decimals, which stay exact text here and never pass
// through as a double, so the side column loses no digits.
QVariant NaturalValue(const QVariant& value, AccessType type)
{
    if (!value.isValid())
        return QVariant();
    switch (type) {
    case AccessType::Boolean:
        return QVariant(qlonglong(value.toBool() ? 1 : 0));
    case AccessType::Single:
    case AccessType::Double: {
        const QVariant real = realValue(value, type);
        return std::isfinite(real.toDouble()) ? real : QVariant(nonFiniteText(real.toDouble()));
    }
    case AccessType::Currency:
    case AccessType::Decimal:
        return QVariant(exactNumber(value, type).text);
    case AccessType::DateTime: {
        const QString date = AccessDateText(value.toDouble());
        return QVariant(date.isEmpty() ? ShortestText(value.toDouble()) : date);
    }
    default:
        if (isWholeNumberType(type))
            return QVariant(value.toLongLong());
        if (isBytesType(type))
            return QVariant(value.toByteArray());
        return QVariant(value.toString());
    }
}

// Doubles go through ShortestText so that the report shows the same digits as a stored text. Bytes
// are shown only by their count.
QString ValueText(const QVariant& value, AccessType type)
{
    const QVariant natural = NaturalValue(value, type);
    if (!natural.isValid())
        return QStringLiteral("(空)");
    if (natural.typeId() == QMetaType::QByteArray)
        return QStringLiteral("(%1 字节的二进制数据)").arg(natural.toByteArray().size());
    if (natural.typeId() == QMetaType::Double)
        return ShortestText(natural.toDouble());
    return natural.toString();
}

QString ValueChangeText(ValueChange change)
{
    // There is no default, so that a compiler can warn when a new ValueChange has no text here.
    switch (change) {
    case ValueChange::None: return QString();
    case ValueChange::DateToText: return QStringLiteral("日期存为文本");
    case ValueChange::DateOutOfRange: return QStringLiteral("日期超出 100–9999 年的范围,存为天数");
    case ValueChange::NumberToText: return QStringLiteral("数字存为文本");
    case ValueChange::TextToNumber: return QStringLiteral("文本存为数字");
    case ValueChange::BlankToNull: return QStringLiteral("空白文本存为空值");
    case ValueChange::YesNoToNumber: return QStringLiteral("是/否值存为 1/0");
    case ValueChange::CurrencyToNumber: return QStringLiteral("货币值存为数字");
    case ValueChange::DecimalToNumber: return QStringLiteral("小数值存为数字");
    case ValueChange::Inexact: return QStringLiteral("位数超出双精度,列中存最接近的数字,精确值存入“_原值”列");
    case ValueChange::NotANumber: return QStringLiteral("非数值(NaN 或无穷大)存为文本");
    case ValueChange::MovedAside: return QStringLiteral("该列只收数字,原值存入“_原值”列,该列留空");
    case ValueChange::KeyAssigned: return QStringLiteral("编号为空、不是整数或重复,由新数据库重新编号,原值存入“_原值”列");
    }
    return QString();
}

QString AccessDateText(double days)
{
    // The range is tested before the day count is cast to an integer. 2958466 would be the first
    // day of the year 10000.
    if (!std::isfinite(days) || days < -657434.0 || days >= 2958466.0)
        return QString();
    // The whole part counts days, the fraction is the time of day, forward even before 1899.
    const double whole = std::trunc(days);
    // The fraction counts forward even for negative days: -1.25 is day -1 plus 0.25 of a day,
    // 21600000 ms, so "1899-12-29 06:00:00".
    qint64 ms = std::llround(std::fabs(days - whole) * 86400000.0);
    qint64 day = qint64(whole);
    // Rounding to milliseconds can reach a full day, which QTime does not accept: 1.9999999999
    // rounds to 86400000 ms and becomes day 2 at midnight, "1900-01-01".
    if (ms >= 86400000) {
        ms -= 86400000;
        ++day;
    }
    const QDate date = QDate::fromJulianDay(kJetEpochJulianDay + day);
    // The year is tested again because that carry can push the last moment of 9999 into the year
    // 10000.
    if (!date.isValid() || date.year() < 100 || date.year() > 9999)
        return QString();
    const QString datePart = date.toString(QStringLiteral("yyyy-MM-dd"));
    // Midnight is written as the date alone, while 0.5 gives "1899-12-30 12:00:00".
    if (ms == 0)
        return datePart;
    const QTime time = QTime::fromMSecsSinceStartOfDay(int(ms));
    return datePart + QLatin1Char(' ')
        + time.toString(ms % 1000 ? QStringLiteral("HH:mm:ss.zzz") : QStringLiteral("HH:mm:ss"));
}

// Without a format, to_chars picks the shorter of plain and scientific notation, so 100000.0 gives
// "1e+05". It ignores the locale.
QString ShortestText(double value)
{
    if (!std::isfinite(value))
        return nonFiniteText(value);
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return QString::fromLatin1(buffer, result.ptr - buffer);
}

// A separate overload because the shortest text depends on the type: 0.1f gives "0.1" here, but
// widened to double first it would give "0.10000000149011612".
QString ShortestText(float value)
{
    if (!std::isfinite(value))
        return nonFiniteText(value);
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return QString::fromLatin1(buffer, result.ptr - buffer);
}
