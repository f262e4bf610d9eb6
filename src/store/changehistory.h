// The change history: every write to tblMap and the ten category tables, kept by triggers in
// the database in the same transaction as the write, with who made it and the values before
// and after; what marks a transaction's writes as this desk's, and reading the history back.
#pragma once

#include "engine.h"

#include <QString>
#include <QVector>
#include <optional>

class QSqlDatabase;

namespace history {

// The user_version of an SQLite file that holds the history (the change log is 1; 2 and 3 were
// earlier forms, taken up on the way: 3 found the open change through a mark row). The
// triggers write the history whoever writes the tables; older copies never read it.
inline constexpr int kSqliteVersion = 4;
// The version of the server's history function (its comment says "version N").
inline constexpr int kServerVersion = 3;
inline const QString kTable = QStringLiteral("tolvarin_history");

// Why a change was written. Stored as the lowercase English word; writes that no copy of the
// program marked (another program, an older copy) are "external".
enum class ChangeKind { Edit, Undo, Redo, Restore, Import, Convert, Copy, External };
QString kindWord(ChangeKind kind);
ChangeKind kindOfWord(const QString& word);

// Who this copy is: the desk (its host name; TOLVARIN_DESK overrides it where several desks
// share one host) and the user (the system login).
struct Identity {
    QString desk;
    QString login;
};
Identity CurrentIdentity();

// Adds the history (its table, the context table and the triggers on tblMap and the ten
// category tables) to the database of connectionName unless it is there, in one write
// transaction; adds the change log first on a file that lacks it. True when the database
// keeps history afterwards; false when it cannot (a file whose user_version is used for
// something else, a server role that may not make triggers). Throws StoreError when the
// database cannot be read or written.
bool EnsureChangeHistory(const QString& connectionName);

// A table the history follows: as the database spells it, the column that names the building
// and, for tblMap, its key column.
struct HistoryTable {
    TableInfo info;
    QString nameColumn;
    QString ctlColumn;
};
// tblMap and those of the ten category tables the database holds.
QVector<HistoryTable> HistoryTables(const QSqlDatabase& db);
// text as an SQL literal: single quotes around, doubled inside.
QString SqlLiteral(const QString& text);

// Whether the database behind db keeps history (looked up once per connection).
bool KeepsHistory(const QSqlDatabase& db);
// Forgets what KeepsHistory learnt of connectionName (after it was closed or re-pointed).
void ForgetConnection(const QString& connectionName);

// Inside a Transaction on db: every write of the transaction from now on (and any already
// made) belongs to one change of this desk, of kind, with note (an import's description, say)
// and undoes (the change an undo or redo inverts). Returns the change's number, the same for
// every call of one transaction (a later call with another kind re-labels it); 0 when the
// database keeps no history. Throws StoreError.
qint64 MarkChange(const QSqlDatabase& db, ChangeKind kind = ChangeKind::Edit,
                  const QString& note = QString(), qint64 undoes = 0);
// The change the open transaction on connectionName is marked with; 0 when none.
qint64 MarkedChange(const QString& connectionName);

// Called by Transaction: before the outermost commit (the context is taken away again, so
// that no later writer is taken for this desk), and when a level rolls back.
void BeforeCommit(const QSqlDatabase& db);
void AfterRollback(const QString& connectionName, int level);

// One write marked as this desk's: inside a caller's transaction it marks that one; with none
// open, on a database that keeps history, it opens one of its own for the write, which
// commit() ends. Without commit() its own transaction rolls back.
class ChangeScope {
public:
    explicit ChangeScope(const QSqlDatabase& db); // throws StoreError
    ~ChangeScope();
    ChangeScope(const ChangeScope&) = delete;
    ChangeScope& operator=(const ChangeScope&) = delete;
    void commit(); // throws StoreError
private:
    struct Own;
    Own* mOwn = nullptr;
};

// While one lives, every change committed on connectionName is made one change with the
// first (its number): one action of the clerk written in several transactions, a placed
// icon's row and then its record, is one step to undo. A group inside another joins it.
class ChangeGroup {
public:
    explicit ChangeGroup(const QString& connectionName);
    ~ChangeGroup();
    ChangeGroup(const ChangeGroup&) = delete;
    ChangeGroup& operator=(const ChangeGroup&) = delete;
private:
    QString mConnectionName;
};

// One written row of one change, as the history holds it. before and after are JSON objects
// of column name to value: the whole row for an insert (after) and a delete (before), the
// changed columns only for an update.
struct Entry {
    qint64 id = 0;
    qint64 change = 0; // the change it belongs to; for an external write its own -id
    QString at;        // UTC, "YYYY-MM-DD HH:MM:SS.mmm"
    QString desk;
    QString login;
    ChangeKind kind = ChangeKind::External;
    qint64 undoes = 0;
    QString note;
    QString table;
    qint64 rowKey = 0;
    QString action; // "insert", "update" or "delete"
    QString name;   // the building's name (tblMap's ItemName, a record's name column)
    QString ctlName; // tblMap's key, for its rows
    QString before;
    QString after;
};

// Which entries to read; an empty text matches all.
struct Filter {
    QString building; // a part of the name or the key
    QString table;    // "tblMap" or a category table
    QString who;      // a part of the desk or the user
    QString from;     // at or after, "YYYY-MM-DD[ HH:MM[:SS]]"
    QString to;       // before
    qint64 change = 0; // one change only
    int limit = 1000;
};

// Entries newest first. Throws StoreError.
QVector<Entry> ReadEntries(const QString& connectionName, const Filter& filter);

// One entry that stands for a whole conversion or copy (no row of its own): of kind, with
// note, written in the caller's transaction or one of its own. Returns the change, 0 when the
// database keeps no history. Throws StoreError.
qint64 RecordSummary(const QString& connectionName, ChangeKind kind, const QString& note);
// The same on the database at address (a file's path or a server's address), on a connection
// of its own, the history added to it first: for a conversion or copy once it is complete and
// checked. Returns the change. Throws StoreError.
qint64 RecordSummaryAt(const QString& address, ChangeKind kind, const QString& note);

// Deletes entries written before cutoff ("YYYY-MM-DD ..." UTC), at most batch at a time, each
// batch a short transaction of its own, so that no desk waits longer than one batch. Returns
// how many went; stops early (returning what went) when another writer holds the database.
int PruneBefore(const QString& connectionName, const QString& cutoff, int batch = 500);

} // namespace history
