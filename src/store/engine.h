// What differs between the database engines behind one store: running statements and reading
// their rows, finding a table and its write-back key, the transaction and comparison words,
// and the schema's dialect. Everything above this (recordset, writer, transactions, the shared
// database) is written once for both.
#pragma once

#include "row.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVector>
#include <functional>
#include <memory>

class ChangeFeed;
class CopySide;
class StreamedRow;

// How a column treats what is stored in it, from its declared type.
enum class Affinity { Text, Numeric, Blob };

struct TableColumn {
    QString name;
    Affinity affinity = Affinity::Text;
};

// A table a recordset can write back to, as the database spells it.
struct TableInfo {
    QString name;
    QString key; // the write-back key as a statement names it: rowid, or the quoted key column
    QVector<TableColumn> columns;
};

// Everything one statement gave back, read at once.
struct StatementResult {
    QVector<QVector<QVariant>> rows;
    int rowsAffected = 0;
    QVariant lastInsertId; // SQLite only; the server's writes return their rows instead
};

class Engine {
public:
    virtual ~Engine() = default;

    // "SQLite" or "PostgreSQL", for messages.
    virtual QString name() const = 0;

    // Runs one of the program's statements (its own dialect: "?" markers, [bracketed] names,
    // SQLite's LIKE) with params bound in order, and reads every row it yields. Throws
    // StoreError with the driver's reason and the statement.
    virtual StatementResult execute(const QSqlDatabase& db, const QString& statement,
                                    const QVariantList& params = {}) const = 0;

    // Inside a transaction: a statement that sets up the transaction's context for the
    // statements after it (a server's settings), run as execute runs it but, where the engine
    // can, sent with the transaction's next statement, one trip to a server instead of two;
    // done gets its result then. Dropped, done never called, when the transaction ends
    // before another statement. A failure fails that next statement (StoreError).
    virtual void executeWithNext(const QSqlDatabase& db, const QString& statement, const QVariantList& params,
                                 const std::function<void(const StatementResult&)>& done) const
    {
        done(execute(db, statement, params));
    }

    // Runs a statement of the engine's own dialect as written (a server's $1 markers and its
    // catalogue, for the copy between databases), params bound in order, and reads its rows:
    // no value as an invalid QVariant, the others as execute reads them. Throws StoreError.
    virtual StatementResult executeNative(const QSqlDatabase& db, const QString& statement,
                                          const QVariantList& params = {}) const
    {
        return execute(db, statement, params);
    }

    // Adds rows to a table: insert names it and its columns in the program's dialect
    // ("Insert Into [T] ([a],[b])"), each of rows holds the values of those columns in order.
    // Throws StoreError as execute does; what was added before stays in the caller's
    // transaction. This one adds a few hundred values to a statement; an engine that parses
    // such a statement in more than its length prepares one row's statement once instead.
    virtual void insertRows(const QSqlDatabase& db, const QString& insert,
                            const QVector<QVariantList>& rows) const;

    // Runs a select and appends its rows: with hidden 1 the first column is the row's key
    // (Row::rowid) and is not a field. fieldNames gets the names of the other columns.
    // shownStatement is what a failure names. Throws StoreError.
    virtual void readRows(const QSqlDatabase& db, const QString& statement,
                          const QVariantList& params, int hidden, const QString& shownStatement,
                          QStringList* fieldNames, QVector<Row>* rows) const = 0;

    // Runs a select as readRows does (no parameters) and tells its field names, then hands
    // every row to visit, keeping none: this one reads them all first, a server reads them in
    // batches. Throws StoreError.
    virtual void streamRows(const QSqlDatabase& db, const QString& statement, int hidden,
                            const std::function<void(const QStringList& fieldNames)>& fields,
                            const std::function<void(const StreamedRow& row)>& visit) const;

    // The table named as written (brackets or quotes allowed, letter case ignored) with its
    // columns and write-back key; false when there is none a recordset can write back to.
    virtual bool findTable(const QSqlDatabase& db, const QString& nameAsWritten,
                           TableInfo* table) const = 0;

    // The statement that opens an outermost transaction.
    virtual QString beginTransaction() const = 0;
    // The comparison that holds when two values are equal or both null.
    virtual QString sameValueOperator() const = 0;
    // Whether an INSERT or UPDATE can hand back the row as stored (RETURNING), saving the
    // read that would follow it.
    virtual bool returnsWrittenRows() const = 0;

    // The schema file's statements (written for SQLite) as this engine runs them.
    virtual QStringList schemaStatements(const QStringList& schema) const = 0;

    // Inside a transaction of the connection: makes it the only one that may add tblMap keys
    // on this database until it ends, waiting (for the busy timeout) while another holds
    // that. Throws StoreError when the wait runs out. SQLite's write transaction is that
    // already; a server's transactions run side by side and take a lock of their own.
    virtual void lockMapKeys(const QSqlDatabase& db) const { Q_UNUSED(db); }

    // The change feed that follows other connections' commits to tblMap on the database of
    // the connection named connectionName.
    virtual std::unique_ptr<ChangeFeed> makeChangeFeed(const QString& connectionName) const = 0;

    // Makes the change history's table and triggers on the database of connectionName when
    // it lacks them (history::EnsureChangeHistory). Throws StoreError.
    virtual bool ensureChangeHistory(const QString& connectionName) const = 0;

    // What the change feed needs in a database just made inside the caller's transaction (a
    // server's triggers that notify); nothing where the schema made it already.
    virtual void installChangeNotices(const QSqlDatabase& db) const { Q_UNUSED(db); }

    // This engine's side of a copy between databases (copyside.h).
    virtual const CopySide& copySide() const = 0;
};

// The engine behind an open connection: the one registered for its driver (engines.h).
// Throws StoreError when none is.
const Engine& EngineOf(const QSqlDatabase& db);
