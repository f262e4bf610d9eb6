// The database files the SQLite engine serves: every path no other engine claims (engines.h).
#pragma once

#include "store/engines.h"

class SqliteFiles final : public ClaimedAddresses {
public:
    bool claims(const QString& address) const override;
    QString shown(const QString& address) const override { return address; }
    void check(const QString& address) const override { Q_UNUSED(address); }
    // "Provider=Microsoft.Jet.OLEDB.4.0;Data Source='<path>';Persist Security Info=False;Mode=
    // Share Deny None;", the string the program has always written for its file.
    QString connectionString(const QString& address) const override;
    // Shared access, the lock wait that tells the observer, the rollback journal; with
    // requireTables the file must hold tblMap. Throws StoreError saying what was found at the
    // path when it is not a usable SQLite database (an Access file, a text file, an empty
    // file, a folder, unreadable, locked).
    QString open(const QString& address, bool requireTables) const override;
    // The same on a thread of its own, without waiting for any lock, the connection then
    // handed to the thread that began it; one opening ahead at a time.
    void openAhead(const QString& address) const override;
    void settleAhead() const override;
    // A new file from the schema, in one transaction; refuses a path where a file (or a link)
    // is already, and removes what it made when it fails.
    void createDatabase(const QString& address) const override;
    bool madeConnection(const QSqlDatabase& db) const override;
    // A file's connection is never dropped by its server: closed means closed.
    void reopen(const QString& connectionName) const override;
    void forget(const QString& connectionName) const override;
};
