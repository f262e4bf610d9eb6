// Reading a category's records for the exchange formats, on either engine.
#include "categorytable.h"

#include "lonlatonmap.h"

#include "store/catalogue.h"
#include "store/engine.h"
#include "store/storeerror.h"

#include <QHash>
#include <QSet>
#include <QSqlDatabase>

// Builds the table in two stages: the rows, either all by 编号 or just onlyKeys in their given
// order, then, when places is given, an icon place and perhaps a longitude and latitude per row.
// The lists places and lonLats run parallel to rows, an empty optional marking a row without one.
// Throws StoreError when no engine serves the connection or the table is missing.
CategoryTable ReadCategoryTable(const QString& connectionName, const Category& category,
                                const std::vector<IconPlace>* places,
                                const std::optional<QVector<qlonglong>>& onlyKeys)
{
    // Passing false keeps Qt from opening a closed connection as a side effect of the lookup.
    const QSqlDatabase db = QSqlDatabase::database(connectionName, false);
    const Engine& engine = EngineOf(db);
    CategoryTable table;
    table.name = category.displayName;
    TableInfo info;
    if (!engine.findTable(db, QLatin1Char('[') + category.displayName + QLatin1Char(']'), &info))
        throw StoreError(QStringLiteral("数据库中没有表“%1”。").arg(category.displayName));
    for (const TableColumn& column : info.columns) {
        table.columns << column.name;
        table.numeric << (column.affinity == Affinity::Numeric);
    }
    QStringList quoted;
    for (const QString& column : table.columns)
        quoted << QLatin1Char('[') + column + QLatin1Char(']');
    // Selecting the columns in the order of table.columns lets an index into that list serve as an
    // index into each row's values.
    const QString statement = QStringLiteral("Select %1 From [%2] Order By [编号]")
                                  .arg(quoted.join(QLatin1Char(',')), category.displayName);
    // The engine's own row reader: the values straight from its statement.
    QStringList names;
    QVector<Row> read;
    engine.readRows(db, statement, {}, 0, statement, &names, &read);
    const int key = int(table.columns.indexOf(QStringLiteral("编号")));
    if (onlyKeys) {
        // In the keys' order: the order the form or the finder shows them in.
        QHash<qlonglong, qsizetype> rowOfKey;
        for (qsizetype r = 0; key >= 0 && r < read.size(); ++r)
            rowOfKey.insert(read.at(r).values.at(key).toLongLong(), r);
        // A row's values are moved out when taken, so a repeated key must not reach it again. Keys
        // 7, 3, 7, 9 with no record 9 give rows 7 and 3.
        QSet<qlonglong> taken;
        table.rows.reserve(onlyKeys->size());
        for (const qlonglong wanted : *onlyKeys) {
            const auto found = rowOfKey.constFind(wanted);
            if (found != rowOfKey.constEnd() && !taken.contains(wanted)) {
                taken.insert(wanted);
                table.rows.push_back(std::move(read[found.value()].values));
            }
        }
    } else {
        table.rows.reserve(read.size());
        for (Row& row : read)
            table.rows.push_back(std::move(row.values));
    }

    if (places) {
        table.hasPlaces = true;
        QHash<QString, const IconPlace*> byCaption;
        byCaption.reserve(qsizetype(places->size()));
        for (const IconPlace& place : *places) {
            // The category is compared by address, so the caller must pass the very object
            // CategoryOfKey returns; a copy would match no place. Of several places with one
            // caption, the first is kept.
            if (CategoryOfKey(place.ctlName) == &category && !byCaption.contains(place.caption))
                byCaption.insert(place.caption, &place);
        }
        const int name = int(table.columns.indexOf(category.nameColumn));
        table.places.resize(table.rows.size());
        for (qsizetype i = 0; i < table.rows.size(); ++i) {
            const QVariant value = name >= 0 ? table.rows.at(i).at(name) : QVariant();
            // A null name converts to an empty string, which could match an empty caption; the
            // isNull test leaves such a row without a place.
            if (const IconPlace* place = byCaption.value(value.toString()); place && !value.isNull())
                table.places[i] = *place;
        }
        if (const std::unique_ptr<LonLatOnMap> onMap = LonLatOnMap::ofStoredPicture(connectionName)) {
            table.hasLonLats = true;
            table.lonLats.resize(table.places.size());
            for (size_t i = 0; i < table.places.size(); ++i) {
                // The icon's centre is converted, not its corner: left 100, width 40, top 60,
                // height 20 gives the point (120, 70).
                if (const std::optional<IconPlace>& place = table.places[i])
                    table.lonLats[i] = onMap->lonLatOf(QPointF(place->left + place->width / 2, place->top + place->height / 2));
            }
        }
    }
    return table;
}

// The order here must stay in step with ExportRow, which appends its cells under the same two
// flags.
QStringList ExportHeader(const CategoryTable& table)
{
    QStringList header = table.columns;
    if (table.hasPlaces)
        header << QStringLiteral("Left") << QStringLiteral("Top");
    if (table.hasLonLats)
        header << QStringLiteral("经度") << QStringLiteral("纬度");
    return header;
}

QVector<QVariant> ExportRow(const CategoryTable& table, int index)
{
    QVector<QVariant> cells = table.rows.at(index);
    if (table.hasPlaces) {
        const std::optional<IconPlace>& place = table.places.at(index);
        // A row without a place still gets two null cells, so each row stays as wide as the
        // header: 5 columns with both flags set make 9 cells.
        cells << (place ? QVariant(place->left) : QVariant())
              << (place ? QVariant(place->top) : QVariant());
    }
    if (table.hasLonLats) {
        const std::optional<QPointF>& point = table.lonLats.at(index);
        // x goes under 经度 (longitude) and y under 纬度 (latitude).
        cells << (point ? QVariant(point->x()) : QVariant()) << (point ? QVariant(point->y()) : QVariant());
    }
    return cells;
}
