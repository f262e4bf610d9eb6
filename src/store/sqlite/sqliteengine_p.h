// The SQLite engine: the database file, reached through Qt's QSQLITE driver.
#pragma once

#include "store/engine.h"

class SqliteEngine : public Engine {
public:
    static const SqliteEngine& instance();

    QString name() const override;
    StatementResult execute(const QSqlDatabase& db, const QString& statement,
                            const QVariantList& params = {}) const override;
    // One row's statement prepared once and run for each row: through the driver, each
    // marker of a statement is looked up among those before it, so a statement of many
    // markers takes a time that grows with the square of their number.
    void insertRows(const QSqlDatabase& db, const QString& insert,
                    const QVector<QVariantList>& rows) const override;
    void readRows(const QSqlDatabase& db, const QString& statement, const QVariantList& params,
                  int hidden, const QString& shownStatement, QStringList* fieldNames,
                  QVector<Row>* rows) const override;
    // By SQLite's rowid, which is the order rows were added in.
    bool findTable(const QSqlDatabase& db, const QString& nameAsWritten,
                   TableInfo* table) const override;
    // IMMEDIATE takes the write lock now, waiting out other writers; a deferred transaction
    // that read first could not wait for the lock later without risking a deadlock.
    QString beginTransaction() const override { return QStringLiteral("BEGIN IMMEDIATE"); }
    QString sameValueOperator() const override { return QStringLiteral("IS"); }
    bool returnsWrittenRows() const override { return false; }
    QStringList schemaStatements(const QStringList& schema) const override { return schema; }
    // PRAGMA data_version and the trigger-kept change log (SqliteChangeFeed).
    std::unique_ptr<ChangeFeed> makeChangeFeed(const QString& connectionName) const override;
    // The history's table and triggers in the file (EnsureSqliteChangeHistory).
    bool ensureChangeHistory(const QString& connectionName) const override;
    // The file's catalogue and rows through SQLite's own statements (SqliteCopySide).
    const CopySide& copySide() const override;
};
