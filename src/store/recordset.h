// Recordset: the rows of one query, all fetched at open, with a current row, moves, an
// in-memory filter and optimistic writes back through the base table's key (SQLite's rowid,
// or the server table's key column).
#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <memory>

// Told of every change a grid or a data control must follow.
class RecordsetListener {
public:
    virtual ~RecordsetListener() = default;
    virtual void currentChanged() {}                    // the current row moved (or was removed)
    virtual void rowsReset() {}                         // filter changed, rows reloaded or closed
    virtual void rowInserted(int /*visibleRow*/) {}     // AddNew appended a row
    virtual void rowRemoved(int /*visibleRow*/) {}      // Delete removed a row
    virtual void valueChanged(int /*visibleRow*/, int /*column*/) {}
};

class Recordset {
public:
    // Positions reported by AbsolutePosition when there is no current row.
    static constexpr int kPosUnknown = -1;
    static constexpr int kPosBOF = -2;
    static constexpr int kPosEOF = -3;

    // Runs statement on the Qt Sql connection connectionName, '?' markers bound in order to
    // params, and fetches every row. The current row is the first (EOF and BOF when empty).
    // Throws StoreError.
    static std::unique_ptr<Recordset> open(const QString& connectionName,
                                           const QString& statement,
                                           const QVariantList& params = {});
    ~Recordset();
    Recordset(const Recordset&) = delete;
    Recordset& operator=(const Recordset&) = delete;

    // 1 while open, 0 once closed.
    int State() const;
    // Releases the rows; later reads and writes throw StoreError.
    void Close();

    // Rows that pass the filter.
    int RecordCount() const;
    bool eof() const;
    bool bof() const;

    int fieldCount() const;
    QString fieldName(int ordinal) const;
    int fieldIndex(const QString& name) const; // -1 when unknown; names ignore letter case

    // The current row's value. Throws StoreError when there is no current row, the name is
    // unknown or the recordset is closed.
    QVariant Fields(const QString& name) const;
    QVariant Fields(int ordinal) const;
    // Changes the current row's value in memory; Update writes it.
    void setField(const QString& name, const QVariant& value);
    void setField(int ordinal, const QVariant& value);

    void AddNew();
    // Writes the current row (new or changed). A row another connection changed or deleted
    // since it was read is not overwritten: StoreError says so. A text that is not a number
    // in a numeric column is rejected with a StoreError naming the column; nothing is written.
    void Update();
    // Writes every pending row in one transaction. viaConnection: another connection on the
    // same file to write through (so a caller can join the write to its own transaction).
    void UpdateBatch(const QString& viaConnection = QString());
    // Removes the current row from the table and from the recordset; the current row is then
    // the removed one's place: MoveNext goes on with the row that followed it.
    void Delete(const QString& viaConnection = QString());
    // True when the current row has changes that are not written yet.
    bool editPending() const;
    // Drops the pending changes of every row.
    void CancelUpdate();

    // Moves write a pending edit of the current row first (as Update; a failure throws and
    // the move does not happen).
    void MoveFirst();
    void MoveNext();
    void MovePrevious();
    void MoveLast(); // throws StoreError on an empty recordset
    // 1-based among the filtered rows; kPosUnknown, kPosBOF or kPosEOF without a current row.
    int AbsolutePosition() const;
    void setAbsolutePosition(int position);

    // A criteria text: column LIKE 'pattern' or column = 'literal' (single quotes doubled,
    // % and * wildcards, LIKE ignoring letter case). Empty shows every row. The current row
    // becomes the first that passes. Throws StoreError on a criteria it cannot read.
    void setFilter(const QString& criteria);
    QString Filter() const;

    // Brings a list in step with its table without reading it all again: the rows whose
    // field keyField holds one of keys give way to fresh's rows (read afresh with the same
    // fields; fresh is left empty). A key's fresh rows stand where its first old row stood, or
    // come last when it had none. Nothing is written; the filter applies to the new rows and
    // the current row becomes the first that passes. Throws StoreError when either is closed
    // or their fields differ, or a row here has changes not written yet.
    void replaceRows(int keyField, const QStringList& keys, Recordset& fresh);

    // What followRow did.
    enum class Followed {
        Unchanged,      // the row is as fresh has it (or was never here and is not there)
        Replaced,       // the row here took fresh's values
        EditKept,       // the row has an edit pending here: left as it is, its write refused
        Added,          // a row new to this recordset, appended
        Removed,        // the row is gone (or no longer passes the statement): removed here
        RemovedCurrent, // the same for the current row; the current row is now its place
    };
    // Brings the row of base-table key (Row::rowid) in step with what another connection
    // wrote, without reading the rest again: fresh holds the row as it is now (its first row,
    // with the same fields, read with any statement) or nothing when it is gone. The current
    // row stays the current row unless it is the one removed. Throws StoreError when either
    // recordset is closed or their fields differ.
    Followed followRow(qint64 key, Recordset& fresh);
    // The current row's base-table key; 0 without a current row or for a row not yet written.
    qint64 currentKey() const;

    // Random access to the filtered rows without moving, for grids.
    QVariant valueAt(int visibleRow, int ordinal) const;
    // Moves to visibleRow (writing a pending edit first) and sets the value there.
    void setValueAt(int visibleRow, int ordinal, const QVariant& value);
    // The current row as a 0-based index among the filtered rows, -1 when none.
    int currentVisibleRow() const;

    void setListener(RecordsetListener* listener); // not owned; nullptr to stop

    QString connectionName() const;
    QString baseTable() const; // empty when the statement is not a one-table select

private:
    Recordset();
    struct Impl;
    std::unique_ptr<Impl> d;
};
