// One row of a recordset as held in memory: its values, the values as read while an edit is
// pending, and the key it is written back by.
#pragma once

#include <QVariant>
#include <QVector>

struct Row {
    QVector<QVariant> values;
    QVector<QVariant> original; // filled on the first edit; empty means "same as values"
    qint64 rowid = 0;           // the base table's key (SQLite's rowid, or the server table's
                                // key column); 0 for a row not read from a table
    bool isNew = false;
    bool dirty = false;

    const QVector<QVariant>& originals() const { return original.isEmpty() ? values : original; }
    bool pending() const { return isNew || dirty; }
};
