// The shared database: the one connection kept for the whole run, the locator and failure
// handler start-up gives it, and the three query helpers every subsystem uses.
#pragma once

#include "recordset.h"

#include <QString>
#include <QVariantList>
#include <functional>
#include <memory>
#include <optional>

// "Provider=Microsoft.Jet.OLEDB.4.0;Data Source='<path>';Persist Security Info=False;
// Mode=Share Deny None;" once gCurrentDb() has been created on a file, "Provider=PostgreSQL;
// Data Source='<postgresql://... address>';Persist Security Info=False;" on a server; empty
// before.
extern QString gConnectionString;

// Where the shared database is: the full path of its file or a server's address
// (postgresql://...), or nothing when the user chose none. A failure it throws counts as a failure of the opening.
using DatabaseLocator = std::function<std::optional<QString>()>;
// Installed by start-up (an empty one removes it); without one, opening fails.
void setDatabaseLocator(DatabaseLocator locator);

// Why creating gCurrentDb gave no connection.
enum class OpenFailure {
    Cancelled, // the locator gave no path
    Failed,    // locating or opening failed; the text says why
};
// Told when creating gCurrentDb gives no connection; it decides what the user sees and
// whether the program goes on. When it returns, or none is installed, creation throws to
// the caller of gCurrentDb(): the failure itself, or a StoreError for a cancel.
using OpenFailureHandler = std::function<void(OpenFailure failure, const QString& why)>;
// Installed by start-up (an empty one removes it).
void setOpenFailureHandler(OpenFailureHandler handler);

class clsCurrentDb {
public:
    // Asks the locator for the database, builds gConnectionString and opens the connection.
    // No path, or a failure on the way, goes to the failure handler and then throws.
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
// The shared database as a class below the window is handed it: asked for each time it is
// used, so the first use is what opens it (the program hands gCurrentDb).
using SharedDatabase = std::function<clsCurrentDb&()>;
// Tests only: forget the shared instance (closing its connection) and gConnectionString.
void resetCurrentDbForTesting();

// "Select [column] From [table] Where condition": the first row's first field as text, or
// the empty text when no row matches. Throws StoreError (a null value included).
QString LookupValue(const QString& column, const QString& table, const QString& condition,
                    const QVariantList& params = {});

// A literal for the two places that take an expression: single quotes around, doubled inside.
QString QuotedLiteral(const QString& text);
