// A database file as one side of a copy between databases: its tables from sqlite_master,
// its rows by their storage class, AUTOINCREMENT's count in sqlite_sequence.
#pragma once

#include "store/copyside.h"

class SqliteCopySide final : public CopySide {
public:
    static const SqliteCopySide& instance();

    // A deferred transaction: its first read takes the file's shared lock, held to its end
    // (other copies of the program wait to write until then).
    QString beginSnapshot() const override { return QStringLiteral("BEGIN"); }
    // No journal, no syncs.
    void prepareBulkLoad(const QSqlDatabase& db) const override;
    QVector<StoredTable> tables(const QSqlDatabase& db) const override;
    QVector<Values> rows(const QSqlDatabase& db, const StoredTable& table,
                         const QStringList& columns) const override;
    // From the declared type, as SQLite's affinity reads it; a column of none (or BLOB) by
    // what it holds.
    ColumnKind kindOf(const QSqlDatabase& db, const StoredTable& table, int column) const override;
    // The highest key, or AUTOINCREMENT's count when higher.
    qint64 numberingUsed(const QSqlDatabase& db, const StoredTable& table) const override;
    QString typeOf(ColumnKind kind) const override;
    QString keyType() const override { return QStringLiteral("INTEGER PRIMARY KEY"); }
    // Names beginning with sqlite_ are SQLite's own.
    QString whyNoTable(const QString& name) const override;
    void insertRows(const QSqlDatabase& db, const QString& table, const QStringList& columns,
                    const QVector<Values>& rows) const override;
    // Only an AUTOINCREMENT key keeps a count (sqlite_sequence); any other goes on from the
    // highest key by itself.
    void carryNumbering(const QSqlDatabase& db, const QString& table, const QString& keyColumn,
                        qint64 used) const override;
};
