// Where each Access table and column goes in the new database: the schema's own table and
// column when it has one of that name, else a table or column made for it as it is; and the
// rule that turns one Access row into the values of one new row, shared by the copy and its
// verification so that both expect the same.
#pragma once

#include "accessfile.h"
#include "accessvalue.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <vector>

class RawSqlite;

struct PlannedColumn {
    int accessColumn = 0; // index in the Access table's columns
    QString name;         // the column in the new table
    TargetKind kind = TargetKind::AsIs;
    QString sideName;     // the side column keeping what this one could not take, once made
};

struct TablePlan {
    int accessTable = 0;  // index in AccessFile::tables()
    QString name;         // the table in the new database
    bool known = false;   // a table of the program's schema
    std::vector<PlannedColumn> columns;
    int keyColumn = -1;   // index in columns of the INTEGER PRIMARY KEY, when Access has it
    QStringList addedColumns;
    QStringList missingColumns;

    // INSERT of every planned column, then every side column made so far.
    QString insertSql() const;
    // SELECT of the same columns of the row with a given rowid.
    QString selectSql() const;
};

// Matches the Access tables to the schema's tables in db (names compared without regard to
// case, as both Access and SQLite do), creates the tables and columns the schema lacks, and
// returns a plan per Access table in the file's order. Throws StoreError, and says the file is
// damaged when a table the schema knows has none of the schema's columns (its definition is
// another's: converted, its rows would be lost without a word).
std::vector<TablePlan> PlanTables(const AccessFile& file, RawSqlite& db);

// The message for a table the schema knows whose definition holds none of its columns
// (expected).
QString KnownTableMismatchMessage(const AccessTable& table, const QStringList& expected);

// Adds the side column of plan.columns[column] to its table, named after it and free.
void AddSideColumn(RawSqlite& db, TablePlan& plan, int column);

// The values one Access row becomes: one StoredValue per planned column. A key that is empty,
// not a whole number or already taken is left to the database to number, the value read
// going to the side column. settle() records the rowid the row got, so that later explicit
// keys do not collide with it.
class RowConverter {
public:
    explicit RowConverter(const TablePlan& plan, const AccessTable& table);
    const std::vector<StoredValue>& convert(const AccessRow& row);
    void settle(qint64 rowid);

private:
    const TablePlan& mPlan;
    const AccessTable& mTable;
    std::vector<StoredValue> mValues;
    QSet<qint64> mUsedKeys;
};
