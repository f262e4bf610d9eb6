// The shared database: locating "Data.mdb", the one connection kept for the whole run,
// and the three query helpers every subsystem uses.
#pragma once

#include "recordset.h"

#include <QString>
#include <QVariantList>
#include <memory>

// "Provider=Microsoft.Jet.OLEDB.4.0;Data Source='<path>';Persist Security Info=False;
// Mode=Share Deny None;" once gCurrentDb() has been created; empty before.
extern QString gConnectionString;

// Program folder, else the remembered "DataBaseFilePath", else the prompt loop (which may
// end the program when the answer is empty). Only a prompted path is written back.
QString LocateDatabase();

class clsCurrentDb {
public:
    // Locates the database, builds gConnectionString and opens the connection. On failure
    // writes "SqlUser", "SqlPSW", "SqlServer" empty, says why in a message box and ends.
    clsCurrentDb();
    ~clsCurrentDb();

    // Trims the statement and deletes every ";" in it (parameter values untouched), then
    // opens a recordset; cursorType and lockType are 1 and 3 for every caller. Throws.
    std::unique_ptr<Recordset> OpenRecordset(const QString& statement, int cursorType,
                                             int lockType, const QVariantList& params = {});
    // Runs an action statement unchanged; returned rows are dropped. Throws StoreError.
    void ExeSql(const QString& statement, const QVariantList& params = {});

    QString connectionName() const;

private:
    QString mConnectionName;
};

// The one shared instance, created on first use and never released.
clsCurrentDb& gCurrentDb();
// Tests only: forget the shared instance (closing its connection) and gConnectionString.
void resetCurrentDbForTesting();

// "Select [column] From [table] Where condition": the first row's first field as text, or
// the empty text when no row matches. Throws StoreError (a null value included).
QString LookupValue(const QString& column, const QString& table, const QString& condition,
                    const QVariantList& params = {});

// A literal for the two places that take an expression: single quotes around, doubled inside.
QString QuotedLiteral(const QString& text);
