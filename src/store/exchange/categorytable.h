// A category's records as the exchange formats write them: the table's columns and every
// row's values as stored, with where each record's building stands on the map.
#pragma once

#include <QPointF>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <optional>
#include <vector>

struct Category;

// A placed map icon as the exchange formats see it: its key, caption and geometry in twips.
// The board's store reads them (MapStore); the exchange only takes them.
struct IconPlace {
    QString ctlName;
    QString caption;
    double left = 0;
    double top = 0;
    double width = 0;
    double height = 0;
};

struct CategoryTable {
    QString name;                 // the table, the category's display name
    QStringList columns;          // as the table has them, 编号 first
    QVector<bool> numeric;        // per column: a number column (count, area, ...)
    QVector<QVector<QVariant>> rows;
    bool hasPlaces = false;       // places were given: the export adds each record's place
    // Per row: the first icon of the category whose caption is the record's name; none for a
    // record without a building on the map.
    std::vector<std::optional<IconPlace>> places;
    // With places on a georeferenced map: per row, the longitude and latitude (WGS 84, x and
    // y) of its icon's centre, where the GIS export puts the building; none without an icon.
    bool hasLonLats = false;
    std::vector<std::optional<QPointF>> lonLats;
};

// Reads every record of category's table on the Qt Sql connection connectionName, in key
// order; with onlyKeys, only the records whose 编号 is one of them (the rows a finder or a
// filter shows), in the order of onlyKeys (a key given twice counts once). places, when
// given, are matched to the records by caption, and on a map whose picture is georeferenced
// each place's longitude and latitude worked out. Throws StoreError when the table cannot be
// read.
CategoryTable ReadCategoryTable(const QString& connectionName, const Category& category,
                                const std::vector<IconPlace>* places = nullptr,
                                const std::optional<QVector<qlonglong>>& onlyKeys = {});

// The header row of an export: the table's columns, then Left and Top (the map position, in
// twips) when the table carries places, then 经度 and 纬度 when it carries those.
QStringList ExportHeader(const CategoryTable& table);
// Row index of an export as cells: the record's values, then its place's Left and Top (null
// for a record without an icon) when the table carries places, and its longitude and
// latitude when it carries those.
QVector<QVariant> ExportRow(const CategoryTable& table, int index);
