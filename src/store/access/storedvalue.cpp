// Comparing and showing stored values: numbers by value, bytes and texts as they are.
#include "storedvalue.h"

#include "accessvalue.h"

#include <QByteArray>

// The kinds are tested in order, NULL, numbers, bytes, then text, and each test relies on those
// before it.
bool SameStoredValue(const QVariant& expected, const QVariant& actual)
{
    // NULL matches only NULL, not an empty text or 0.
    if (!expected.isValid() || !actual.isValid())
        return expected.isValid() == actual.isValid();
    // Only these two types count as numbers; they are the ones StoredValue uses.
    const auto isNumber = [](const QVariant& v) {
        return v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Double;
    };
    // A long double holds every 64-bit integer and every double exactly.
    const auto asLong = [](const QVariant& v) {
        return v.typeId() == QMetaType::LongLong ? static_cast<long double>(v.toLongLong())
                                                 : static_cast<long double>(v.toDouble());
    };
    // A number never equals a text, so 12 and "12" differ, while 12 and 12.0 agree.
    if (isNumber(expected) || isNumber(actual))
        return isNumber(expected) && isNumber(actual) && asLong(expected) == asLong(actual);
    // Both types must match, since toByteArray() would also turn a text into bytes and let the two
    // pass as equal.
    if (expected.typeId() == QMetaType::QByteArray || actual.typeId() == QMetaType::QByteArray)
        return expected.typeId() == actual.typeId() && expected.toByteArray() == actual.toByteArray();
    return actual.typeId() == QMetaType::QString && expected.toString() == actual.toString();
}

QString ShownStoredValue(const QVariant& value)
{
    if (!value.isValid())
        return QStringLiteral("空值");
    if (value.typeId() == QMetaType::QByteArray)
        return QStringLiteral("%1 字节的二进制数据").arg(value.toByteArray().size());
    // Doubles get their shortest exact text, so two that differ also look different in a message.
    const QString text = value.typeId() == QMetaType::Double ? ShortestText(value.toDouble()) : value.toString();
    return QStringLiteral("“%1”").arg(text.size() > 60 ? text.left(60) + QStringLiteral("…") : text);
}
