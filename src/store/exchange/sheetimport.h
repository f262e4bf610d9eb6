// Importing a spreadsheet's rows into a category's table: the columns mapped to the table's
// fields (guessed by header), every row checked before anything is written, then every record
// added or updated and every icon placed in one transaction, with a report of each row that
// was not taken and why.
#pragma once

#include "sheetreader.h"

#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>
#include <vector>

struct Category;

struct ImportPlan {
    const Category* category = nullptr;
    QStringList fields;     // the table's columns the import writes (its key 编号 never)
    QVector<int> sources;   // per field, the sheet column it takes, -1 for none
    QVector<bool> numeric;  // per field, a number column
    int leftColumn = -1;    // the sheet columns of the map position (twips), -1 for none
    int topColumn = -1;
    // Or the sheet columns of the building's longitude and latitude (WGS 84 degrees), on a
    // map whose picture is georeferenced: the icon is centred there (the point the GIS
    // export writes), iconSize (twips) being the size of the icons placed.
    int longitudeColumn = -1;
    int latitudeColumn = -1;
    QSizeF iconSize;
    enum class Existing { Skip, Update };
    Existing existing = Existing::Skip; // a row whose name the category already has
};

// The plan a header suggests: each of the table's columns (but 编号) from the sheet column of
// the same name (blanks and letter case aside), Left/Top (or 左/上, X/Y) for the position, or
// where the sheet has neither, 经度/纬度 (or Longitude/Latitude, Lon/Lat, Lng).
// Throws StoreError when the table cannot be read.
ImportPlan GuessImportPlan(const QString& connectionName, const Category& category, const QStringList& header);

struct RowNotTaken {
    int line = 0;  // the sheet's line, the header being line 1
    QString why;
};

struct ImportReport {
    bool ok = false;
    QString message;  // on failure, why; nothing was then written
    int added = 0;
    int updated = 0;
    int placed = 0;
    std::vector<RowNotTaken> notTaken;
    // The account in a few lines: what was done, then each row not taken with its reason.
    QString text() const;
};

// Puts the icon of each record named in names at its place (left, top in twips), as the
// board stores icons; called once, inside the import's transaction, on the same connection,
// with the rows in the sheet's order (a name given twice stands at its last place). Throws
// StoreError.
using PlaceImportedIcons = std::function<void(const Category& category, const QStringList& names,
                                              const QVector<QPointF>& places)>;
using ImportProgress = std::function<void(int done, int total)>;

// Checks every row of sheet against plan (a name; a number where the field is a number; both
// or neither of Left and Top, as numbers; or of longitude and latitude, a point inside the
// stored picture, which must be georeferenced with a coordinate system), then, when none is wrong, writes them in one
// transaction on connectionName, one change of the history (of kind Import): a new name adds a record, a name the table (or an earlier
// row) has is skipped or updates that record as plan says; each row with a position places
// its icon through place. An empty row is passed over. A wrong row fails the whole import:
// the report names every wrong row by line, and nothing is written. Never throws.
ImportReport ImportSheet(const QString& connectionName, const Sheet& sheet, const ImportPlan& plan,
                         const PlaceImportedIcons& place = {}, const ImportProgress& progress = {});
