// A thin owner of an sqlite3 connection and its prepared statements, for copying many rows
// where the storage class of every value matters (Qt Sql hides it); statements also on the
// handle of a Qt Sql connection. Every failure throws StoreError with SQLite's own words and
// the statement.
#pragma once

#include <QString>
#include <QVariant>

class QSqlDatabase;
struct sqlite3;
struct sqlite3_stmt;

// SQLite's own handle of a connection of Qt's SQLite driver; nullptr for any other.
sqlite3* SqliteHandleOf(const QSqlDatabase& db);

class RawSqlite {
public:
    enum class Mode { ReadOnly, ReadWrite };
    RawSqlite(const QString& path, Mode mode);
    ~RawSqlite();
    RawSqlite(const RawSqlite&) = delete;
    RawSqlite& operator=(const RawSqlite&) = delete;

    void exec(const QString& sql);
    qint64 lastInsertRowid() const;
    sqlite3* handle() const { return mDb; }

private:
    sqlite3* mDb = nullptr;
};

class RawStatement {
public:
    RawStatement(const RawSqlite& db, const QString& sql);
    RawStatement(sqlite3* db, const QString& sql);
    ~RawStatement();
    RawStatement(const RawStatement&) = delete;
    RawStatement& operator=(const RawStatement&) = delete;

    // Binds value to parameter index (from 1): invalid as NULL, integers, doubles, QString as
    // text, QByteArray as a blob.
    void bind(int index, const QVariant& value);
    // Runs one step; true when a row came back. Throws on failure.
    bool step();
    // Resets the statement for another run with new values.
    void reset();
    // Column index (from 0) of the current row, by its storage class: NULL as invalid,
    // INTEGER as qlonglong, REAL as double, TEXT as QString, BLOB as QByteArray.
    QVariant column(int index) const;

private:
    sqlite3* mDb = nullptr;
    sqlite3_stmt* mStmt = nullptr;
    QString mSql;
};
