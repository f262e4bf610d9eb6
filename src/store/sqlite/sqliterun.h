// Running one of the store's statements on a database file's connection (Qt's QSQLITE driver)
// with bound values, and what SQLite's lock failures say.
#pragma once

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>

namespace storesql {

// A statement run on a file's connection. When it goes it is reset, so that it holds no lock of
// the file, and kept prepared for the next run of the same text on the same connection
// (statementcache.h). Moved, never copied; the query itself is lent to readers that step it.
class FileQuery : private QSqlQuery {
public:
    FileQuery(FileQuery&& other) noexcept;
    FileQuery& operator=(FileQuery&&) = delete;
    ~FileQuery();

    using QSqlQuery::finish;
    using QSqlQuery::isActive;
    using QSqlQuery::isSelect;
    using QSqlQuery::lastError;
    using QSqlQuery::lastInsertId;
    using QSqlQuery::next;
    using QSqlQuery::numRowsAffected;
    using QSqlQuery::record;
    using QSqlQuery::value;

    // The query, to be read or stepped; never to be moved from.
    QSqlQuery& query() { return *this; }
    const QSqlQuery& query() const { return *this; }

private:
    friend FileQuery run(const QSqlDatabase&, const QString&, const QVariantList&);
    FileQuery(QSqlQuery&& query, const QSqlDatabase& db, const QString& statement, quint64 generation,
              qsizetype values);

    QString mConnection; // empty: not kept
    QString mStatement;
    quint64 mGeneration = 0;
    qsizetype mValues = 0;
};

// Prepares (or takes the kept preparation of) statement and runs it with params bound to its
// '?' markers in order. The query is returned active; callers that do not read rows call
// finish() at once so no read lock stays.
FileQuery run(const QSqlDatabase& db, const QString& statement, const QVariantList& params = {});

// Runs query, which run() prepared from statement and ran, once more with params bound in
// order to its markers. Throws StoreError as run does.
void runAgain(const QSqlDatabase& db, FileQuery& query, const QString& statement,
              const QVariantList& params);

// True for SQLite's "busy" and "locked" failures: another connection or program holds a lock.
bool isBusy(const QSqlError& error);

// What a statement that waited timeoutMs for a lock on the file at path and gave up says.
QString lockedMessage(const QString& path, int timeoutMs);

} // namespace storesql
