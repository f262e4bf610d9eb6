// The PostgreSQL engine: a server database, opened through Qt's QPSQL driver, its statements
// run through libpq on that driver's own connection.
#pragma once

#include "store/engine.h"

class PgEngine : public Engine {
public:
    static const PgEngine& instance();

    QString name() const override;
    StatementResult execute(const QSqlDatabase& db, const QString& statement,
                            const QVariantList& params = {}) const override;
    void streamRows(const QSqlDatabase& db, const QString& statement, int hidden,
                    const std::function<void(const QStringList& fieldNames)>& fields,
                    const std::function<void(const StreamedRow& row)>& visit) const override;
    // Sent with the transaction's next statement (PgSession::runWithNext).
    void executeWithNext(const QSqlDatabase& db, const QString& statement, const QVariantList& params,
                         const std::function<void(const StatementResult&)>& done) const override;
    StatementResult executeNative(const QSqlDatabase& db, const QString& statement,
                                  const QVariantList& params = {}) const override;
    // The triggers on tblMap that raise NOTIFY (InstallServerChangeNotices).
    void installChangeNotices(const QSqlDatabase& db) const override;
    void readRows(const QSqlDatabase& db, const QString& statement, const QVariantList& params,
                  int hidden, const QString& shownStatement, QStringList* fieldNames,
                  QVector<Row>* rows) const override;
    // By the table's primary key (one column; a table without one is read-only), whose
    // numbering is the order rows were added in.
    bool findTable(const QSqlDatabase& db, const QString& nameAsWritten,
                   TableInfo* table) const override;
    // Each statement of a writer takes its row locks as it goes; the server waits for other
    // writers by itself.
    QString beginTransaction() const override { return QStringLiteral("BEGIN"); }
    QString sameValueOperator() const override { return QStringLiteral("IS NOT DISTINCT FROM"); }
    bool returnsWrittenRows() const override { return true; }
    QStringList schemaStatements(const QStringList& schema) const override;
    // A lock of the database's own (an advisory lock held to the transaction's end): claims
    // wait for claims, no other reader or writer waits for them.
    void lockMapKeys(const QSqlDatabase& db) const override;
    // LISTEN/NOTIFY raised by triggers on tblMap (PgChangeFeed).
    std::unique_ptr<ChangeFeed> makeChangeFeed(const QString& connectionName) const override;
    // The history's table and trigger function on the server (EnsureServerChangeHistory).
    bool ensureChangeHistory(const QString& connectionName) const override;
    // pg_catalog and the server's own SQL (PgCopySide).
    const CopySide& copySide() const override;

    // Settings every connection of the program runs with, right after it opens: numbers
    // written out in full so they read back exactly, literals as the standard says, and a
    // lock held by another writer waited for as long as a file's (the busy timeout).
    void prepareConnection(const QSqlDatabase& db) const;

    // The advisory lock of lockMapKeys, as the server numbers it.
    static constexpr qint64 kMapKeysLock = 0x746f6c76'6d6b6579; // "tolv" "mkey"
};
