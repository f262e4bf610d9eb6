// What the copy does alike on both sides: the program's table names, quoting, and the
// comparison of the rows read back with the source's.
#include "copysides.h"

#include "store/schema.h"
#include "store/access/storedvalue.h"
#include "store/storeerror.h"
#include "store/storesql.h"

#include <algorithm>

namespace {

using copysides::Values;

// A row's values as one text, for sorting the rows of a table without a key.
QString rowText(const Values& row)
{
    // The leading letter keeps kinds apart: a null gives "N", the text "N" gives "TN". Whole and
    // floating numbers share "#", so 3 from one engine and 3.0 from the other both give "#3" and
    // sort to the same place.
    QStringList parts;
    for (const QVariant& v : row) {
        if (!v.isValid())
            parts << QStringLiteral("N");
        else if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Double)
            parts << QStringLiteral("#") + QString::number(v.toDouble(), 'g', 17);
        else if (v.typeId() == QMetaType::QByteArray)
            parts << QStringLiteral("B") + QString::fromLatin1(v.toByteArray().toHex());
        else
            parts << QStringLiteral("T") + v.toString();
    }
    return parts.join(QChar(0x1f));
}

} // namespace

namespace copysides {

bool isProgramTable(const QString& name)
{
    // Built from the schema on the first call and kept. The name is the third word between single
    // spaces: "CREATE TABLE tblMap (" gives tblMap, so a schema statement with a second space
    // before the name would yield an empty one.
    static const QStringList names = [] {
        QStringList n;
        for (const QString& statement : SchemaStatements()) {
            if (statement.startsWith(QLatin1String("CREATE TABLE"), Qt::CaseInsensitive))
                n << storesql::unquoteName(statement.section(QLatin1Char(' '), 2, 2));
        }
        return n;
    }();
    for (const QString& n : names) {
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

int indexOfName(const QStringList& names, const QString& name)
{
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (names.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    }
    return -1;
}

QString quoted(const QString& name)
{
    return storesql::quoteName(name);
}

// Both row sets are taken by value, so the sorting below leaves the caller's vectors alone.
void compareRows(const QString& table, const QStringList& columns, QVector<Values> read,
                 QVector<Values> written, bool keyed, const QString& readSide)
{
    // Must come first: the loop below runs over read's size and indexes written with it.
    if (read.size() != written.size())
        throw StoreError(QStringLiteral("核对失败:复制后的表“%1”有 %2 行,%3中有 %4 行。")
                             .arg(table).arg(written.size()).arg(readSide).arg(read.size()));
    // Keyed rows are not sorted here, so both sides must deliver them in key order. Without a key,
    // duplicate rows simply end up side by side in both.
    if (!keyed) {
        const auto byText = [](const Values& a, const Values& b) { return rowText(a) < rowText(b); };
        std::sort(read.begin(), read.end(), byText);
        std::sort(written.begin(), written.end(), byText);
    }
    // Stops at the first difference. The row number in the message counts from 1 and, for a table
    // without a key, is the place after sorting.
    for (qsizetype r = 0; r < read.size(); ++r) {
        for (qsizetype c = 0; c < columns.size(); ++c) {
            if (!SameStoredValue(read.at(r).at(c), written.at(r).at(c)))
                throw StoreError(QStringLiteral("核对失败:复制后的表“%1”第 %2 行“%3”列是%4,%5中是%6。")
                                     .arg(table)
                                     .arg(r + 1)
                                     .arg(columns.at(c), ShownStoredValue(written.at(r).at(c)), readSide,
                                          ShownStoredValue(read.at(r).at(c))));
        }
    }
}

} // namespace copysides
