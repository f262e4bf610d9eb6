// The schema of "Data.mdb", kept in schema.sql and compiled into the program: the one source
// of the tables on every engine (each engine runs it in its own dialect).
#pragma once

#include <QString>
#include <QStringList>

class QSqlDatabase;

// The schema's SQL text.
QString SchemaSql();
// Its statements, one by one, as SQLite runs them.
QStringList SchemaStatements();

// Creates an empty database at path from the schema. Throws StoreError when a file is
// already there or the database cannot be written. An address a server engine claims
// (engines.h) names an existing, empty server database: that engine makes the tables there,
// all or none, with what its change feed needs.
void CreateEmptyDatabase(const QString& path);

// Refuses (StoreError naming them) the database of the server connection db (to the database
// of uri, which messages name) when it holds any of the program's tables already.
void RefuseProgramTables(const QSqlDatabase& db, const QString& uri);

// The tables made on the server connection db (to the database of uri, which messages name),
// inside the caller's transaction, in the dialect of db's engine; refused when the database
// holds any of them already. Throws StoreError.
void CreateServerTables(const QSqlDatabase& db, const QString& uri);
