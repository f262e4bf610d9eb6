// Transaction: a guard that rolls a connection's work back unless it is committed.
#pragma once

#include <QString>

// Begins a transaction on a connection and rolls it back unless commit() is called. Inside
// another Transaction on the same connection it is a savepoint of that one.
class Transaction {
public:
    explicit Transaction(const QString& connectionName); // throws StoreError
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit(); // throws StoreError
private:
    QString mConnectionName;
    bool mDone = false;
    int mLevel = 0; // 0 for the outermost transaction on the connection
};

// Inside a Transaction on the connection: makes it the only one that may add tblMap keys on
// the database until it ends, waiting for another that is (the engine's lockMapKeys). Throws
// StoreError when the wait runs out.
void LockMapKeys(const QString& connectionName);

// How many Transactions are open on the connection now: 0 when no command of this program is
// half done on it.
int OpenTransactions(const QString& connectionName);
