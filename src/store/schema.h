// The schema of "Data.mdb", kept in schema.sql and compiled into the program.
#pragma once

#include <QString>

// The schema's SQL text.
QString SchemaSql();

// Creates an empty database at path from the schema. Throws StoreError when a file is
// already there or the database cannot be written.
void CreateEmptyDatabase(const QString& path);
