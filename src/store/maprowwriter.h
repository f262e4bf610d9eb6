// The writer of tblMap's rows that the change history's undo is handed.
#pragma once

#include <QVariantMap>

namespace history {

// Where an inverse writes tblMap's rows: the board's map store, the table's one writer, on
// the same connection and inside the inverse's transaction. id is the row's ID; columns are
// the row's values as the history holds them, by column name (names it does not know are
// left out). Each throws StoreError when the database fails.
class MapRowWriter {
public:
    virtual ~MapRowWriter() = default;
    // Deletes the row; false when no row has that ID.
    virtual bool removeMapRow(qint64 id) = 0;
    // Adds the row again under its ID.
    virtual void restoreMapRow(qint64 id, const QVariantMap& columns) = 0;
    // Puts columns back on the row; false when no row has that ID.
    virtual bool rewriteMapRow(qint64 id, const QVariantMap& columns) = 0;
};

} // namespace history
