// Reading a spreadsheet (CSV, .xlsx or .ods) through GDAL's OGR drivers: its header row and
// its rows, each cell as the file holds it.
#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

struct Sheet {
    QStringList header;
    // Cells as the file holds them: a number as a number (a CSV's cells are all texts), a
    // text as a text, an empty cell as null. rows.at(i) is line i + 2 of the sheet (the header
    // is line 1).
    QVector<QVector<QVariant>> rows;
};

// Reads the first sheet of the file at path, its first row as the header; at most maxRows
// rows (all when negative). Throws StoreError saying why when it cannot be read (not there,
// not a spreadsheet, a kind not CSV/XLSX/ODS).
Sheet ReadSheet(const QString& path, int maxRows = -1);

// Whether a path's extension names a spreadsheet ReadSheet reads.
bool IsSheetFile(const QString& path);
