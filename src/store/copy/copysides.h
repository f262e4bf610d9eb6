// The two sides of a copy between an SQLite file and a PostgreSQL server (servercopy.h): what
// each side holds, read from its own catalogue, and how the rows written are checked against
// the source's. Not for use outside src/store.
#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

class QSqlDatabase;
class RawSqlite;

namespace copysides {

using Values = QVector<QVariant>;

// A table as one side has it: its columns with their types as that side names them, and the
// column that numbers its rows (an integer primary key), if it has one.
struct Table {
    QString name;
    QStringList columns;
    QStringList types;
    int key = -1;
    bool autoincrement = false; // a file's key that never hands a number out twice
};

// One of the program's own tables (those the schema makes), whatever the case of its name.
bool isProgramTable(const QString& name);
// The place of name in names, compared without case; -1 when it is not there.
int indexOfName(const QStringList& names, const QString& name);
// A table or column name quoted for either side's SQL, and a list of them.
QString quoted(const QString& name);
QString columnList(const QStringList& columns);

// The file's side.
QVector<Table> fileTables(RawSqlite& db);
QVector<Values> fileRows(RawSqlite& db, const Table& t, const QStringList& columns);
qint64 fileSequence(RawSqlite& db, const QString& table);
// The file type a column of the server becomes.
QString fileType(const Table& t, int column);

// The server's side, read through its engine's own SQL (Engine::executeNative).
QVector<Table> serverTables(const QSqlDatabase& db);
QVector<Values> serverRows(const QSqlDatabase& db, const Table& t, const QStringList& columns);
QString serverSequence(const QSqlDatabase& db, const QString& table, const QString& column);
// The server type a column of the file becomes. Throws StoreError for a column of no declared
// type that holds both numbers and texts or blobs.
QString serverType(RawSqlite& db, const Table& t, int column);

// Every row of written equals the row of read at its place: in key order, or, without a key,
// once both are sorted alike. Throws StoreError naming the first difference.
void compareRows(const QString& table, const QStringList& columns, QVector<Values> read,
                 QVector<Values> written, bool keyed, const QString& readSide);

} // namespace copysides
