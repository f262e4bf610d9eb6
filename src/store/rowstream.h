// Reading a select's rows one at a time as the engine gives them, none of them kept: what a
// reader of many rows (the map at a start) uses instead of a recordset's converted rows.
#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

// One row of a streamed select, valid only while it is visited. Columns count from 0 among
// the select's own fields.
class StreamedRow {
public:
    virtual ~StreamedRow() = default;
    virtual bool isNull(int column) const = 0;
    // The value as a number, when the column holds numbers and the value is one; false
    // otherwise (value() then says what it is).
    virtual bool number(int column, double* out) const = 0;
    // A value that is not null, as text, into out (reusing its buffer where it can).
    virtual void text(int column, QString* out) const = 0;
    // The value as a recordset holds it.
    virtual QVariant value(int column) const = 0;
};

// Reads statement (the program's dialect) on the connection connectionName: a simple select
// of one table in the table's key order, as a recordset reads it. Tells the field names once
// (before the first row, and also when there is none), then hands every row to visit; a
// server sends them one after another (a COPY; a whole table of many rows range by range, on
// helper connections too; a cursor's batches for types it cannot send in binary) and each is
// visited as it arrives, so they are never all held at once.
// Throws StoreError (rows already handed on stay handed on); what visit throws comes through,
// the connection ready for the next statement.
void StreamRows(const QString& connectionName, const QString& statement,
                const std::function<void(const QStringList& fieldNames)>& fields,
                const std::function<void(const StreamedRow& row)>& visit);
