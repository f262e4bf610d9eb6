// One server connection's own state beside Qt's driver: libpq's handle, the database's names
// and tables as last read, and the statements already prepared on it.
#pragma once

#include "store/engine.h"
#include "sqldialect.h"

#include <QHash>
#include <QObject>
#include <QSqlDatabase>
#include "pqapi_p.h"
#include <functional>
#include <memory>

struct PgResultFree {
    void operator()(PGresult* r) const { PQclear(r); }
};
using PgResult = std::unique_ptr<PGresult, PgResultFree>;

// Lives as a child of the connection's driver, so it goes when the connection goes; a driver
// that opens a new libpq connection (after the server dropped the old one) keeps its session.
class PgSession : public QObject {
    Q_OBJECT
public:
    // The session of an open QPSQL connection, made on first use. Throws StoreError when the
    // connection has no libpq handle.
    static PgSession& of(const QSqlDatabase& db);
    // The session of the connection, if it has one yet, whatever the state of its handle.
    static PgSession* existing(const QSqlDatabase& db);

    // Runs one of the program's statements, in the server's dialect, with params bound in
    // order (out of the statement's text: libpq sends them apart). A statement with
    // parameters is prepared once per connection and then only executed. A SAVEPOINT outside
    // a transaction begins one, and releasing that savepoint commits it, as in SQLite. A BEGIN
    // is sent together with the transaction's first statement, one trip to the server instead
    // of two (a transaction ended before any statement never reaches it). Throws StoreError
    // naming shownStatement (the statement itself when empty).
    PgResult run(const QString& statement, const QVariantList& params,
                 const QString& shownStatement = QString());

    // Inside a transaction: one of the program's statements that sets up the transaction's
    // context for the statements after it (its settings), sent in one trip with the
    // transaction's next statement and its result handed to done then. Dropped, done never
    // called, when the transaction ends before another statement. Outside a transaction it
    // runs at once. A failure fails the next statement (throws StoreError naming this one).
    void runWithNext(const QString& statement, const QVariantList& params,
                     std::function<void(const PGresult*)> done);

    // Runs a statement written in the server's own SQL (not the program's dialect: nothing
    // is rewritten), params bound in order to $1, $2, ... Throws StoreError naming it.
    PgResult runServerStatement(const QByteArray& sql, const QVariantList& params = {});

    // One of the program's statements as the server runs it (a select to declare a cursor for).
    QByteArray serverStatement(const QString& statement) { return serverSql(statement).sql; }

    // Inside a transaction the server has begun: the columns of a cursor declared in it, and
    // a statement of the server's own SQL (a FETCH from it) in two steps: sent, with its
    // result in binary or text (the server runs it while the program does other work), then
    // its result taken. Nothing else runs on the connection between the two; a sent
    // statement whose result is not wanted is taken and dropped (dropSent). Throw StoreError
    // naming the statement.
    PgResult describeCursor(const QByteArray& cursor);
    void send(const QByteArray& sql, bool binary);
    PgResult takeSent(const QByteArray& sql);
    void dropSent();

    // For the folder's other readers of this connection (a COPY): libpq's handle, the
    // notifications that came with what was read taken in, and a failure thrown as
    // StoreError as every statement's is.
    PGconn* handle() const { return mConnection; }
    void gatherNotices();
    [[noreturn]] void fail(const PGresult* result, const QString& shown) const;

    // The table as found before, or read from the catalogue now.
    bool findTable(const QString& nameAsWritten, TableInfo* table);

    // A notification (NOTIFY) the server sent this connection.
    struct Notice {
        QString channel;
        QString payload;
        bool own = false; // raised by this connection's own statements
    };
    // The notifications received so far, taken. With readSocket, whatever has arrived on the
    // connection is read first (never waiting). Libpq keeps the notifications that come with
    // the results of this session's own statements; nothing else would ever see them, which
    // is why they are gathered here and told by noticesWaiting().
    QVector<Notice> takeNotices(bool readSocket);
    // The connection's socket, to watch for notifications while it is idle; -1 without one.
    int socket() const;
    // False while a transaction is open on the connection (or it is not usable).
    bool idle() const;
    // True while a transaction is open, or begun and not yet sent (see run()).
    bool inTransaction() const;
    // True once the connection is lost (the server closed it, or went away).
    bool broken() const;
    // The driver is about to close the connection and open another (the server dropped it):
    // tells connectionClosing() and forgets the handle and all that was kept for it.
    void closing();

signals:
    // Notifications arrived with a statement's result: takeNotices() has them. Told once the
    // statement's caller has returned to the event loop.
    void noticesWaiting();
    // The connection is about to be closed and opened again (the server dropped it): its
    // socket goes away.
    void connectionClosing();
    // A new connection serves in its place, set up as at the start; what the old one
    // listened for (LISTEN) is not listened for on it.
    void connectionOpened();

private:
    explicit PgSession(QObject* driver);
    void attach(PGconn* connection);
    const NameCatalog& names();
    void forgetSchema();
    PgResult runServerSql(const QByteArray& sql, const QVariantList& params, const QString& shown);
    const QByteArray& prepare(const QByteArray& sql, int count, const QString& shown);
    // What waits to go (a BEGIN, statements to run with the next), then sql, when not null,
    // in one pipeline; sql's result, or none.
    PgResult runPipelined(const QByteArray* sql, const QByteArray& prepared, const QVariantList& params,
                          const QString& shown);

    PGconn* mConnection = nullptr;
    QString mOpeningSavepoint; // the savepoint that began the transaction, folded
    bool mBeginPending = false; // BEGIN run, not yet sent
    struct WithNext {
        QByteArray prepared;
        QVariantList params;
        QString shown;
        std::function<void(const PGresult*)> done;
    };
    QVector<WithNext> mWithNext; // runWithNext's, not yet sent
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
    QVector<Notice> mNotices;
    bool mNoticesTold = false; // noticesWaiting() is queued and not yet delivered
};
