// One server connection's own state beside Qt's driver: libpq's handle, the database's names
// and tables as last read, and the statements already prepared on it.
#pragma once

#include "engine.h"
#include "sqldialect.h"

#include <QHash>
#include <QObject>
#include <QSqlDatabase>
#include <libpq-fe.h>
#include <memory>

struct PgResultFree {
    void operator()(PGresult* r) const { PQclear(r); }
};
using PgResult = std::unique_ptr<PGresult, PgResultFree>;

// Lives as a child of the connection's driver, so it goes when the connection goes.
class PgSession : public QObject {
    Q_OBJECT
public:
    // The session of an open QPSQL connection, made on first use. Throws StoreError when the
    // connection has no libpq handle.
    static PgSession& of(const QSqlDatabase& db);

    // Runs one of the program's statements, in the server's dialect, with params bound in
    // order (out of the statement's text: libpq sends them apart). A statement with
    // parameters is prepared once per connection and then only executed. A SAVEPOINT outside
    // a transaction begins one, and releasing that savepoint commits it, as in SQLite. Throws
    // StoreError naming shownStatement (the statement itself when empty).
    PgResult run(const QString& statement, const QVariantList& params,
                 const QString& shownStatement = QString());

    // The table as found before, or read from the catalogue now.
    bool findTable(const QString& nameAsWritten, TableInfo* table);

private:
    explicit PgSession(QObject* driver);
    void attach(PGconn* connection);
    const NameCatalog& names();
    void forgetSchema();
    PgResult runServerSql(const QByteArray& sql, const QVariantList& params, const QString& shown);
    [[noreturn]] void fail(const PGresult* result, const QString& shown) const;

    PGconn* mConnection = nullptr;
    QString mOpeningSavepoint; // the savepoint that began the transaction, folded
    bool mNamesRead = false;
    NameCatalog mNames;
    // A program statement as the server runs it, and what running it means for the session.
    struct ServerSql {
        QByteArray sql;
        bool changesSchema = false;
        QString savepoint; // SAVEPOINT name: folded name
        QString released;  // RELEASE name: folded name
    };
    const ServerSql& serverSql(const QString& statement);

    QHash<QString, ServerSql> mServerSql;    // program statement -> as the server runs it
    QHash<QString, TableInfo> mTables;       // folded name as written -> table
    QHash<QByteArray, QByteArray> mPrepared; // server statement -> prepared statement's name
    int mPreparedCount = 0;
};
