// A category's records as the exchange formats write them: the table's columns and every
// row's values as stored, with where each record's building stands on the map.
#pragma once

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
};

// Reads every record of category's table on the Qt Sql connection connectionName, in key
// order; with onlyKeys, only the records whose 编号 is one of them (the rows a finder or a
// filter shows), in the order of onlyKeys (a key given twice counts once). places, when
// given, are matched to the records by caption. Throws StoreError when the table cannot be
// read.
CategoryTable ReadCategoryTable(const QString& connectionName, const Category& category,
                                const std::vector<IconPlace>* places = nullptr,
                                const std::optional<QVector<qlonglong>>& onlyKeys = {});

// The header row of an export: the table's columns, then Left and Top (the map position, in
// twips) when the table carries places.
QStringList ExportHeader(const CategoryTable& table);
// Row index of an export as cells: the record's values, then its place's Left and Top (null
// for a record without an icon) when the table carries places.
QVector<QVariant> ExportRow(const CategoryTable& table, int index);
