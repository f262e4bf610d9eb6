// Checking and importing a spreadsheet's rows into a category's table.
#include "sheetimport.h"

#include "lonlatonmap.h"

#include "store/catalogue.h"
#include "store/changehistory.h"
#include "store/engine.h"
#include "store/storeerror.h"
#include "store/transaction.h"

#include <QHash>
#include <QLocale>
#include <QSet>
#include <QSqlDatabase>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <optional>

namespace {

// How often the progress is told, in rows.
constexpr int kProgressEvery = 200;

QString normalised(const QString& name)
{
    // Makes header and column names comparable whatever their case and blanks: " Long itude"
    // becomes "longitude". simplified turns tabs and line breaks into plain blanks, so removing
    // those is enough.
    QString text = name.simplified().toLower();
    text.remove(QLatin1Char(' '));
    return text;
}

// Leading and trailing ASCII blanks off (the fast path; other blanks go Qt's way).
std::string_view trimmedBytes(std::string_view bytes)
{
    constexpr std::string_view blanks = " \t\r\n\v\f";
    const size_t first = bytes.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    // For " 12 " the first non-blank is at 1 and the last at 2, so two bytes are kept.
    return bytes.substr(first, bytes.find_last_not_of(blanks) - first + 1);
}

// A cell as a number: numbers as they are, texts read as C-locale decimals (blanks around
// allowed); false when it is none. An empty cell is null and counts as read.
bool numberOf(const Sheet& sheet, qsizetype r, int c, QVariant* out)
{
    switch (sheet.kind(r, c)) {
    case Sheet::Kind::Empty:
        *out = QVariant();
        // True with a null value: callers tell an empty cell from an unreadable one by looking at
        // isNull afterwards.
        return true;
    case Sheet::Kind::Integer:
        *out = qlonglong(sheet.integer(r, c));
        return true;
    case Sheet::Kind::Real:
        *out = sheet.real(r, c);
        return true;
    case Sheet::Kind::Text:
        break;
    }
    // Plain decimals read from the bytes as they are; anything else (a sign, a group
    // separator, other blanks) as Qt reads it.
    const std::string_view bytes = trimmedBytes(sheet.text(r, c));
    const char* end = bytes.data() + bytes.size();
    if (!bytes.empty()) {
        std::int64_t whole = 0;
        const auto [wholeEnd, wholeError] = std::from_chars(bytes.data(), end, whole);
        // Counts only if the whole text was used. "12" ends here as an integer; for "12.5" the
        // parse stops at the point, and the text is read again as a real number.
        if (wholeError == std::errc() && wholeEnd == end) {
            *out = qlonglong(whole);
            return true;
        }
        double value = 0;
        const auto [realEnd, realError] = std::from_chars(bytes.data(), end, value);
        if (realError == std::errc() && realEnd == end) {
            // from_chars also accepts words such as "inf" and "nan", which must not reach the
            // table or the map.
            if (!std::isfinite(value))
                return false;
            *out = value;
            return true;
        }
    }
    // Reached for texts from_chars did not take whole, such as "+5". Trimming here also removes
    // blanks outside ASCII, and a cell holding nothing else counts as empty.
    const QString text = sheet.shown(r, c).trimmed();
    if (text.isEmpty()) {
        *out = QVariant();
        return true;
    }
    bool ok = false;
    const qlonglong whole = text.toLongLong(&ok);
    if (ok) {
        *out = whole;
        return true;
    }
    // The C locale allows group separators, which toLongLong does not, so "1,234" is read here and
    // becomes the real number 1234.
    const double value = QLocale::c().toDouble(text, &ok);
    if (!ok || !std::isfinite(value))
        return false;
    *out = value;
    return true;
}

QString cellText(const QVariant& cell)
{
    if (cell.typeId() == QMetaType::Double)
        return QString::number(cell.toDouble(), 'g', QLocale::FloatingPointShortest);
    return cell.toString();
}

// A sheet row that passed the checks, held until all rows are known to be good. values runs
// parallel to the plan's fields, as the SQL parameters need; left and top mean something only when
// placed is set.
struct CheckedRow {
    int line = 0;
    QString name;
    QVariantList values; // per plan field
    bool placed = false;
    float left = 0;
    float top = 0;
    bool update = false;
};

// The icon's place of a row giving longitude and latitude: both or neither, numbers in range,
// a point on the picture; the icon centred there.
void placeByLonLat(const LonLatOnMap& onMap, const ImportPlan& plan, const Sheet& sheet, qsizetype r,
                   CheckedRow* row, QStringList* problems)
{
    QVariant lon, lat;
    // The order matters: the values are compared only after both were read. One empty cell beside
    // a filled one is an error, and the limits themselves are allowed, so 180 passes and 180.5
    // does not.
    if (!numberOf(sheet, r, plan.longitudeColumn, &lon) || !numberOf(sheet, r, plan.latitudeColumn, &lat)
        || lon.isNull() != lat.isNull()
        || (!lon.isNull() && (std::fabs(lon.toDouble()) > 180 || std::fabs(lat.toDouble()) > 90))) {
        *problems << QStringLiteral("经度、纬度不是两个数字（经度 -180～180，纬度 -90～90）：“%1”、“%2”")
                         .arg(sheet.shown(r, plan.longitudeColumn), sheet.shown(r, plan.latitudeColumn));
        return;
    }
    // Both cells are empty here, which is no error: the record is imported without a place.
    if (lon.isNull())
        return;
    const std::optional<QPointF> centre = onMap.twipsOf(lon.toDouble(), lat.toDouble());
    if (!centre) {
        *problems << QStringLiteral("经度 %1、纬度 %2 不在地图图片的范围内").arg(cellText(lon), cellText(lat));
        return;
    }
    row->placed = true;
    // Left and Top are the icon's corner, so half its size comes off: a centre at x 5000 with a
    // width of 300 gives Left 4850. This undoes the centring done by the GIS export.
    row->left = float(centre->x() - plan.iconSize.width() / 2);
    row->top = float(centre->y() - plan.iconSize.height() / 2);
}

} // namespace

ImportPlan GuessImportPlan(const QString& connectionName, const Category& category, const QStringList& header)
{
    const QSqlDatabase db = QSqlDatabase::database(connectionName, false);
    TableInfo table;
    if (!EngineOf(db).findTable(db, QLatin1Char('[') + category.displayName + QLatin1Char(']'), &table))
        throw StoreError(QStringLiteral("数据库中没有表“%1”。").arg(category.displayName));
    ImportPlan plan;
    plan.category = &category;
    QHash<QString, int> byName;
    // Goes from the last column to the first so that the leftmost of several equal headers wins,
    // as a later insert replaces an earlier one. With 名称 in columns 0 and 2 the result is 0.
    for (int c = int(header.size()) - 1; c >= 0; --c)
        byName.insert(normalised(header.at(c)), c);
    for (const TableColumn& column : table.columns) {
        // The key column stays out of the plan, so neither the insert nor the update built from
        // these fields sets it.
        if (column.name == QStringLiteral("编号"))
            continue;
        plan.fields << column.name;
        plan.numeric << (column.affinity == Affinity::Numeric);
        // fields, numeric and sources grow together and share one index. A source of -1 means that
        // no header matched the column.
        plan.sources << byName.value(normalised(column.name), -1);
    }
    // The names are tried in order and the first one found is kept. They are in lower case because
    // the keys of byName are normalised.
    for (const QString& name : {QStringLiteral("left"), QStringLiteral("左"), QStringLiteral("x")}) {
        if (plan.leftColumn < 0)
            plan.leftColumn = byName.value(name, -1);
    }
    for (const QString& name : {QStringLiteral("top"), QStringLiteral("上"), QStringLiteral("y")}) {
        if (plan.topColumn < 0)
            plan.topColumn = byName.value(name, -1);
    }
    // Longitude and latitude are looked for only when neither Left nor Top was found, since
    // ImportSheet refuses a plan that uses both kinds of position.
    if (plan.leftColumn < 0 && plan.topColumn < 0) {
        for (const QString& name : {QStringLiteral("经度"), QStringLiteral("longitude"), QStringLiteral("lon"), QStringLiteral("lng")}) {
            if (plan.longitudeColumn < 0)
                plan.longitudeColumn = byName.value(name, -1);
        }
        for (const QString& name : {QStringLiteral("纬度"), QStringLiteral("latitude"), QStringLiteral("lat")}) {
            if (plan.latitudeColumn < 0)
                plan.latitudeColumn = byName.value(name, -1);
        }
    }
    return plan;
}

QString ImportReport::text() const
{
    QStringList lines;
    if (ok)
        lines << QStringLiteral("导入完成：新增 %1 条记录，更新 %2 条，放置 %3 个图标。").arg(added).arg(updated).arg(placed);
    else
        lines << message;
    // The list can follow either outcome: skipped rows after an import that worked, wrong rows
    // after one that was refused.
    if (!notTaken.empty())
        lines << QStringLiteral("未导入的行（表头为第 1 行）：");
    for (const RowNotTaken& row : notTaken)
        lines << QStringLiteral("第 %1 行：%2").arg(row.line).arg(row.why);
    return lines.join(QLatin1Char('\n'));
}

ImportReport ImportSheet(const QString& connectionName, const Sheet& sheet, const ImportPlan& plan,
                         const PlaceImportedIcons& place, const ImportProgress& progress)
{
    ImportReport report;
    if (!plan.category) {
        report.message = QStringLiteral("没有选择类别。");
        return report;
    }
    const Category& category = *plan.category;
    // Records are recognised by their name, so the name column must be among the fields and have a
    // sheet column as its source. These checks of the plan come before any access to the database.
    const int nameField = int(plan.fields.indexOf(category.nameColumn));
    if (nameField < 0 || plan.sources.value(nameField, -1) < 0) {
        report.message = QStringLiteral("没有指定哪一列是“%1”。").arg(category.nameColumn);
        return report;
    }
    if ((plan.leftColumn < 0) != (plan.topColumn < 0)) {
        report.message = QStringLiteral("地图位置要同时指定 Left 和 Top 两列。");
        return report;
    }
    if ((plan.longitudeColumn < 0) != (plan.latitudeColumn < 0)) {
        report.message = QStringLiteral("地图位置要同时指定经度和纬度两列。");
        return report;
    }
    const bool byLonLat = plan.longitudeColumn >= 0;
    if (byLonLat && plan.leftColumn >= 0) {
        report.message = QStringLiteral("地图位置只能用一种：Left、Top 两列，或经度、纬度两列。");
        return report;
    }

    try {
        const QSqlDatabase db = QSqlDatabase::database(connectionName, false);
        const Engine& engine = EngineOf(db);
        // Refused before any row is looked at when the map cannot take longitude and latitude.
        std::optional<LonLatOnMap> onMap;
        if (byLonLat)
            onMap.emplace(connectionName);
        // Names already in the table, read once so that each row needs only a set lookup instead
        // of a query.
        QSet<QString> existing;
        for (const QVector<QVariant>& row : engine.execute(db, QStringLiteral("Select [%1] From [%2]")
                                                               .arg(category.nameColumn, category.displayName)).rows)
            existing.insert(row.at(0).toString());

        // Every row checked first; nothing is written while one is wrong.
        std::vector<CheckedRow> rows;
        rows.reserve(size_t(sheet.rowCount()));
        std::vector<RowNotTaken> wrong;
        std::vector<RowNotTaken> skipped;
        QHash<QString, int> firstLine;
        firstLine.reserve(sheet.rowCount());
        for (qsizetype r = 0; r < sheet.rowCount(); ++r) {
            const int line = int(r) + 2;
            if (sheet.rowIsBlank(r))
                continue;
            CheckedRow row;
            row.line = line;
            QStringList problems;
            row.values.reserve(plan.fields.size());
            for (qsizetype f = 0; f < plan.fields.size(); ++f) {
                const int source = plan.sources.at(f);
                QVariant value;
                // A bad cell is noted and the loop goes on, so one message can list all problems
                // of the row. A value is added even then, to keep values in step with the fields.
                if (plan.numeric.value(f) && !numberOf(sheet, r, source, &value))
                    problems << QStringLiteral("“%1”不是数字：“%2”").arg(plan.fields.at(f), sheet.shown(r, source));
                else if (!plan.numeric.value(f) && sheet.kind(r, source) != Sheet::Kind::Empty)
                    value = sheet.shown(r, source);
                row.values << value;
            }
            row.name = row.values.at(nameField).toString().trimmed();
            // The trimmed name is what gets stored, so the lookups for duplicates and the update's
            // condition work with the same text.
            row.values[nameField] = row.name;
            if (row.name.isEmpty())
                problems << QStringLiteral("没有“%1”").arg(category.nameColumn);
            if (plan.leftColumn >= 0) {
                QVariant left, top;
                const bool leftRead = numberOf(sheet, r, plan.leftColumn, &left);
                const bool topRead = numberOf(sheet, r, plan.topColumn, &top);
                // Both cells empty means no place; one empty beside a filled one is an error, just
                // as for longitude and latitude.
                if (!leftRead || !topRead || left.isNull() != top.isNull())
                    problems << QStringLiteral("地图位置（Left、Top）不是两个数字：“%1”、“%2”")
                                    .arg(sheet.shown(r, plan.leftColumn), sheet.shown(r, plan.topColumn));
                else if (!left.isNull()) {
                    row.placed = true;
                    row.left = float(left.toDouble());
                    row.top = float(top.toDouble());
                }
            }
            if (onMap)
                placeByLonLat(*onMap, plan, sheet, r, &row, &problems);
            // A wrong row leaves before its name is remembered, so later rows are not compared
            // with it.
            if (!problems.isEmpty()) {
                wrong.push_back({line, problems.join(QStringLiteral("；"))});
                continue;
            }
            const bool known = existing.contains(row.name) || firstLine.contains(row.name);
            if (known && plan.existing == ImportPlan::Existing::Skip) {
                skipped.push_back({line, firstLine.contains(row.name)
                                             ? QStringLiteral("名称“%1”与第 %2 行相同，跳过").arg(row.name).arg(firstLine.value(row.name))
                                             : QStringLiteral("“%1”已有名为“%2”的记录，跳过").arg(category.displayName, row.name)});
                continue;
            }
            row.update = known;
            if (!firstLine.contains(row.name))
                firstLine.insert(row.name, line);
            rows.push_back(std::move(row));
        }
        // One wrong row stops the import before the transaction begins, and the report then lists
        // the wrong rows but not the skipped ones.
        if (!wrong.empty()) {
            report.message = QStringLiteral("有 %1 行有错，没有导入任何记录。").arg(wrong.size());
            report.notTaken = std::move(wrong);
            return report;
        }
        report.notTaken = std::move(skipped);

        // Both lists follow the order of plan.fields, and so does each row's values; the
        // placeholders are bound by that order alone.
        QStringList columns, assignments;
        for (const QString& field : plan.fields) {
            columns << QLatin1Char('[') + field + QLatin1Char(']');
            assignments << QLatin1Char('[') + field + QStringLiteral("]=?");
        }
        const QString insert = QStringLiteral("Insert Into [%1] (%2)")
                                   .arg(category.displayName, columns.join(QLatin1Char(',')));
        const QString update = QStringLiteral("Update [%1] Set %2 Where [%3]=?")
                                   .arg(category.displayName, assignments.join(QLatin1Char(',')), category.nameColumn);
        // Inserts, updates and the placing of icons all lie between here and the commit, which is
        // reached only if none of them throws.
        Transaction transaction(connectionName);
        // The whole import is one change of the history.
        history::MarkChange(db, history::ChangeKind::Import,
                            QStringLiteral("导入 %1 行到“%2”").arg(rows.size()).arg(category.displayName));
        int done = 0;
        const auto tell = [&](int count) {
            // Tells progress when the count passes a multiple of 200, not at each row: going from
            // 150 to 250 moves the quotient from 0 to 1 and reports once.
            const int before = done / kProgressEvery;
            done += count;
            if (progress && done / kProgressEvery != before)
                progress(done, int(rows.size()));
        };
        // New records go in together, a batch at a time; each name's first row is the one that
        // adds it, so an update of a later row finds its record whatever order they go in.
        QVector<QVariantList> added;
        const auto flush = [&] {
            engine.insertRows(db, insert, added);
            // The count is taken before clear empties the batch, and after insertRows has
            // returned, so a batch that throws is not counted.
            report.added += int(added.size());
            tell(int(added.size()));
            added.clear();
        };
        for (const CheckedRow& row : rows) {
            if (row.update)
                continue;
            added << row.values;
            if (added.size() == kProgressEvery)
                flush();
        }
        // Writes what remains below a full batch. It has to come before the updates, which may be
        // meant for records added here.
        flush();
        QStringList names;
        QVector<QPointF> places;
        names.reserve(qsizetype(rows.size()));
        places.reserve(qsizetype(rows.size()));
        // Updates run in sheet order, so among several rows with one name the last decides. An
        // empty cell was read as null and replaces the stored value.
        for (const CheckedRow& row : rows) {
            if (row.update) {
                QVariantList updateParams = row.values;
                // One parameter more than there are fields: the name for the Where condition,
                // after the values for Set.
                updateParams << row.name;
                engine.execute(db, update, updateParams);
                ++report.updated;
                tell(1);
            }
            // Added and updated rows alike are collected. names and places stay parallel, and if
            // the caller gave no place function nothing is collected.
            if (row.placed && place) {
                names << row.name;
                places << QPointF(row.left, row.top);
            }
        }
        if (!names.isEmpty()) {
            // Called once for all icons and before the commit, so a StoreError thrown from it
            // keeps the records from being committed too.
            place(category, names, places);
            report.placed = int(names.size());
        }
        transaction.commit();
        if (progress)
            progress(int(rows.size()), int(rows.size()));
        report.ok = true;
    } catch (const StoreError& error) {
        // Starts from an empty report, so counts and skipped rows gathered before the failure are
        // not shown as if they had been stored.
        report = ImportReport{};
        report.message = QStringLiteral("导入失败，没有写入任何记录：%1").arg(error.message());
    }
    return report;
}
