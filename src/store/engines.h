// The engines the program is built with, each registered by its own room: the engine that
// serves the connections of a Qt Sql driver, and the addresses an engine claims (a server's).
// A path no engine claims names a database file, served by the engine registered for files.
// Start-up, the connection, the schema, the copy and the tools ask here, never an engine by
// name.
#pragma once

#include <QString>
#include <QtGlobal>

class Engine;
class QSqlDatabase;

// What an engine does with the addresses it claims.
class ClaimedAddresses {
public:
    virtual ~ClaimedAddresses() = default;
    // Whether address is one of this engine's (leading and trailing blanks ignored).
    virtual bool claims(const QString& address) const = 0;
    // The address as messages show it: any secret in it masked.
    virtual QString shown(const QString& address) const = 0;
    // Throws StoreError when address cannot serve.
    virtual void check(const QString& address) const = 0;
    // The connection string that names address.
    virtual QString connectionString(const QString& address) const = 0;
    // Opens a new Qt Sql connection on the database of address and returns its name; with
    // requireTables the database must hold the program's tables. Throws StoreError.
    virtual QString open(const QString& address, bool requireTables) const = 0;
    // Begins opening address on a thread of its own, as open() with requireTables does, for
    // the next open() of the same address to take. What it meets on the way (a lock, a file
    // that is no database of the program) makes it give up unsaid; open() then opens as ever.
    // An engine that cannot open ahead does nothing.
    virtual void openAhead(const QString& address) const { Q_UNUSED(address); }
    // Waits until an opening begun by openAhead() is over.
    virtual void settleAhead() const {}
    // Makes the program's tables in the empty database of address, all or none. Throws.
    virtual void createDatabase(const QString& address) const = 0;
    // Whether db is a connection open() made, open or not.
    virtual bool madeConnection(const QSqlDatabase& db) const = 0;
    // Opens connectionName again after its server dropped it. Throws StoreError.
    virtual void reopen(const QString& connectionName) const = 0;
    // Drops what the engine keeps for connectionName, which has just been closed.
    virtual void forget(const QString& connectionName) const { Q_UNUSED(connectionName); }
};

// Made by an engine's room when the program starts; both outlive every connection.
void RegisterEngine(const QString& driverName, const Engine& engine,
                    const ClaimedAddresses* addresses = nullptr);

// Made by the room of the engine that serves database files: every path no engine claims.
void RegisterFileEngine(const QString& driverName, const Engine& engine,
                        const ClaimedAddresses& files);

// The addresses of whichever engine serves address: the one that claims it, else the files'.
// Throws StoreError when no engine serves it.
const ClaimedAddresses& AddressesOf(const QString& address);
// The addresses of whichever engine made db (a server's or the files'); nullptr when none did.
const ClaimedAddresses* AddressesOfConnection(const QSqlDatabase& db);

// The addresses of the engine that claims address; nullptr for a database file's path.
const ClaimedAddresses* EngineClaiming(const QString& address);
// The addresses of the engine whose connection db is, when it claims any (a server's); else
// nullptr.
const ClaimedAddresses* ClaimsOfConnection(const QSqlDatabase& db);

// Whether address names a server database (some engine claims it) rather than a file.
bool IsServerAddress(const QString& address);
// The address as messages show it (a file's path as it is).
QString ShownAddress(const QString& address);
// Throws StoreError when the engine that claims address says it cannot serve; a file's path
// is not looked at here.
void CheckAddress(const QString& address);
