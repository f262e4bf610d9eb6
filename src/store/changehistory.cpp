// The change history's marks on a transaction, its scope for single writes, and reading,
// summarising and pruning it.
#include "changehistory.h"

#include "catalogue.h"
#include "changedcolumns.h"
#include "connection.h"
#include "engines.h"
#include "engine.h"
#include "engines.h"
#include "storeerror.h"
#include "storesql.h"
#include "transaction.h"

#include <QDateTime>
#include <QHash>
#include <QSqlDatabase>
#include <QSysInfo>

#include <optional>

#include <pwd.h>
#include <unistd.h>

namespace history {

namespace {

struct ConnectionState {
    QString databaseName; // what the cached answer was for
    int keeps = -1;       // -1 not looked up yet
    qint64 marked = 0; // -1: a server's mark waiting to go with the next statement (markLazily)
    int markDepth = 0; // OpenTransactions when the mark was made
    // What the file's entries of the open change are named with before the commit.
    Identity who;
    ChangeKind kind = ChangeKind::Edit;
    QString note;
    qint64 undoes = 0;
};

QHash<QString, ConnectionState>& states()
{
    static QHash<QString, ConnectionState> s;
    return s;
}

ConnectionState& stateOf(const QSqlDatabase& db)
{
    ConnectionState& s = states()[db.connectionName()];
    if (s.databaseName != db.databaseName()) {
        s = ConnectionState();
        s.databaseName = db.databaseName();
    }
    return s;
}

// The open groups of each connection: how deep, and the change the first commit made.
struct Group {
    int depth = 0;
    qint64 change = 0;
};

QHash<QString, Group>& groups()
{
    static QHash<QString, Group> g;
    return g;
}

// A server's connection: its engine claims addresses of its own (engines.h).
bool isServer(const QSqlDatabase& db)
{
    return ClaimsOfConnection(db) != nullptr;
}

constexpr const char* kKindWords[] = {"edit", "undo", "redo", "restore", "import",
                                      "convert", "copy", "external"};

} // namespace

QString kindWord(ChangeKind kind)
{
    return QString::fromLatin1(kKindWords[int(kind)]);
}

ChangeKind kindOfWord(const QString& word)
{
    for (int i = 0; i < int(std::size(kKindWords)); ++i) {
        if (word == QLatin1String(kKindWords[i]))
            return ChangeKind(i);
    }
    return ChangeKind::External;
}

Identity CurrentIdentity()
{
    Identity id;
    id.desk = qEnvironmentVariable("TOLVARIN_DESK");
    if (id.desk.isEmpty()) {
        // Asked of the system once: every change of the desk is marked with it.
        static const QString host = QSysInfo::machineHostName();
        id.desk = host;
    }
    for (const char* name : {"USER", "LOGNAME", "USERNAME"}) {
        id.login = qEnvironmentVariable(name);
        if (!id.login.isEmpty())
            break;
    }
    if (id.login.isEmpty()) {
        // A session without the variables (a service, a bare X session) still has a login,
        // asked of the system once: the lookup reads the user database, on every write else.
        static const QString system = [] {
            const passwd* entry = getpwuid(getuid());
            return entry ? QString::fromLocal8Bit(entry->pw_name) : QString();
        }();
        id.login = system;
    }
    // Never a null text: a null would be stored as NULL, which no later look finds.
    if (id.desk.isNull())
        id.desk = QStringLiteral("");
    if (id.login.isNull())
        id.login = QStringLiteral("");
    return id;
}

bool KeepsHistory(const QSqlDatabase& db)
{
    ConnectionState& s = stateOf(db);
    if (s.keeps < 0) {
        const QString look = isServer(db)
            ? QStringLiteral("SELECT count(*) FROM pg_catalog.pg_class WHERE relname IN "
                             "('tolvarin_history', 'tolvarin_change_seq') AND relnamespace = "
                             "(SELECT oid FROM pg_catalog.pg_namespace WHERE nspname = current_schema())")
            : QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name IN "
                             "('tolvarin_history', 'tolvarin_history_0_insert')");
        const StatementResult r = EngineOf(db).execute(db, look);
        s.keeps = r.rows.value(0).value(0).toInt() == 2 ? 1 : 0;
    }
    return s.keeps == 1;
}

void ForgetConnection(const QString& connectionName)
{
    states().remove(connectionName);
}

qint64 MarkedChange(const QString& connectionName)
{
    return qMax<qint64>(0, states().value(connectionName).marked);
}

qint64 MarkChange(const QSqlDatabase& db, ChangeKind kind, const QString& note, qint64 undoes)
{
    if (!KeepsHistory(db))
        return 0;
    ConnectionState& s = stateOf(db);
    const Engine& engine = EngineOf(db);
    const QVariant undone = undoes ? QVariant(undoes) : QVariant();
    const QVariant noted = note.isEmpty() ? QVariant() : QVariant(note);
    if (s.marked < 0) {
        // The mark waits for the next statement: sent with this one, which reads its number.
        const StatementResult r = engine.execute(
            db, QStringLiteral("SELECT nullif(current_setting('tolvarin.change', true), '')"));
        s.marked = r.rows.value(0).value(0).toLongLong();
    }
    if (s.marked) {
        if (kind == ChangeKind::Edit)
            return s.marked;
        // Re-labelled: the rows already written say so too (a file's at the commit).
        s.kind = kind;
        s.note = note;
        s.undoes = undoes;
        if (isServer(db)) {
            engine.execute(db, QStringLiteral("SELECT set_config('tolvarin.kind', ?, true), "
                                              "set_config('tolvarin.note', ?, true), "
                                              "set_config('tolvarin.undoes', ?, true)"),
                           {kindWord(kind), note, undoes ? QString::number(undoes) : QString()});
            engine.execute(db, QStringLiteral("UPDATE tolvarin_history SET kind = ?, note = ?, undoes = ? "
                                              "WHERE change_id = ?"),
                           {kindWord(kind), noted, undone, s.marked});
        }
        return s.marked;
    }
    if (OpenTransactions(db.connectionName()) == 0)
        throw StoreError(QStringLiteral("修改记录只能在事务之内标记。"));
    const Identity who = CurrentIdentity();
    qint64 change = 0;
    if (isServer(db)) {
        const StatementResult r = engine.execute(
            db,
            QStringLiteral("SELECT set_config('tolvarin.change', nextval('tolvarin_change_seq')::text, true), "
                           "set_config('tolvarin.desk', ?, true), set_config('tolvarin.login', ?, true), "
                           "set_config('tolvarin.kind', ?, true), set_config('tolvarin.note', ?, true), "
                           "set_config('tolvarin.undoes', ?, true)"),
            {who.desk, who.login, kindWord(kind), note, undoes ? QString::number(undoes) : QString()});
        change = r.rows.value(0).value(0).toLongLong();
    } else {
        // The change is numbered as the entry the triggers write next: the transaction holds
        // the file's write lock from its start, so every entry from that one on is its own
        // until the commit, which names them (BeforeCommit). A read, and nothing written
        // before the change's own rows.
        const StatementResult r = engine.execute(
            db, QStringLiteral("SELECT coalesce(max(entry_id), 0) + 1 FROM tolvarin_history"));
        change = r.rows.value(0).value(0).toLongLong();
    }
    s.marked = change;
    s.markDepth = OpenTransactions(db.connectionName());
    s.who = who;
    s.kind = kind;
    s.note = note;
    s.undoes = undoes;
    return change;
}

void BeforeCommit(const QSqlDatabase& db)
{
    auto it = states().find(db.connectionName());
    if (it == states().end() || !it->marked)
        return;
    const qint64 own = it->marked;
    it->marked = 0;
    const auto group = groups().find(db.connectionName());
    const bool grouped = group != groups().end() && group->depth > 0;
    // A later transaction of a group: its entries join the group's first change.
    const qint64 change = grouped && group->change ? group->change : own;
    if (isServer(db)) {
        if (own < 0)
            return; // its mark never went: nothing was written after it
        if (change != own)
            EngineOf(db).execute(db, QStringLiteral("UPDATE tolvarin_history SET change_id = ? WHERE change_id = ?"),
                                 {change, own});
        if (grouped && !group->change)
            group->change = own;
        return;
    }
    // The file's entries of the change, written as external ones, named as this desk's.
    const StatementResult named = EngineOf(db).execute(
        db,
        QStringLiteral("UPDATE tolvarin_history SET change_id = ?, desk = ?, login = ?, kind = ?, undoes = ?, "
                       "note = ? WHERE entry_id >= ?"),
        {change, it->who.desk, it->who.login, kindWord(it->kind), it->undoes ? QVariant(it->undoes) : QVariant(),
         it->note.isEmpty() ? QVariant() : QVariant(it->note), own});
    // A group's number is that of its first change that wrote a row: the one its first entry
    // carries, by which a desk finds it.
    if (grouped && !group->change && named.rowsAffected > 0)
        group->change = own;
}

void AfterRollback(const QString& connectionName, int level)
{
    auto it = states().find(connectionName);
    if (it == states().end())
        return;
    if (it->marked && it->markDepth > level)
        it->marked = 0;
}

ChangeGroup::ChangeGroup(const QString& connectionName)
    : mConnectionName(connectionName)
{
    ++groups()[connectionName].depth;
}

ChangeGroup::~ChangeGroup()
{
    const auto it = groups().find(mConnectionName);
    if (it != groups().end() && --it->depth <= 0)
        groups().erase(it);
}

struct ChangeScope::Own {
    std::optional<Transaction> transaction;
};

namespace {

// A single write's mark, which needs no number before the write: on a server it goes with the
// write itself, one trip for both, numbered as the open group's change or as the next of the
// sequence; a file is marked as MarkChange does.
void markLazily(const QSqlDatabase& db)
{
    if (!isServer(db)) {
        MarkChange(db);
        return;
    }
    ConnectionState& s = stateOf(db);
    if (s.marked)
        return;
    const QString connectionName = db.connectionName();
    const auto group = groups().constFind(connectionName);
    const qint64 joined = group != groups().cend() && group->depth > 0 ? group->change : 0;
    s.who = CurrentIdentity();
    s.marked = -1;
    s.markDepth = OpenTransactions(connectionName);
    s.kind = ChangeKind::Edit;
    s.note.clear();
    s.undoes = 0;
    EngineOf(db).executeWithNext(
        db,
        QStringLiteral("SELECT set_config('tolvarin.change', coalesce(?, nextval('tolvarin_change_seq'))::text, true), "
                       "set_config('tolvarin.desk', ?, true), set_config('tolvarin.login', ?, true), "
                       "set_config('tolvarin.kind', 'edit', true), set_config('tolvarin.note', '', true), "
                       "set_config('tolvarin.undoes', '', true)"),
        {joined ? QVariant(joined) : QVariant(), s.who.desk, s.who.login},
        [connectionName](const StatementResult& r) {
            const auto it = states().find(connectionName);
            if (it != states().end() && it->marked < 0)
                it->marked = r.rows.value(0).value(0).toLongLong();
        });
}

} // namespace

ChangeScope::ChangeScope(const QSqlDatabase& db)
{
    if (!KeepsHistory(db))
        return;
    mOwn = new Own;
    if (OpenTransactions(db.connectionName()) == 0)
        mOwn->transaction.emplace(db.connectionName());
    markLazily(db);
}

ChangeScope::~ChangeScope()
{
    delete mOwn;
}

void ChangeScope::commit()
{
    if (mOwn && mOwn->transaction)
        mOwn->transaction->commit();
}

QVector<Entry> ReadEntries(const QString& connectionName, const Filter& filter)
{
    const QSqlDatabase db = storesql::database(connectionName);
    QVector<Entry> entries;
    if (!KeepsHistory(db))
        return entries;
    QString where = QStringLiteral(" WHERE action <> 'mark'");
    QVariantList params;
    // A part of a text, as the engine finds it (LIKE would take % and _ for patterns).
    const bool server = isServer(db);
    const QString contains = server ? QStringLiteral("strpos(%1, ?) > 0")
                                          : QStringLiteral("instr(%1, ?) > 0");
    if (!filter.building.isEmpty()) {
        where += QStringLiteral(" AND (") + contains.arg(QStringLiteral("name")) + QStringLiteral(" OR ")
            + contains.arg(QStringLiteral("ctl")) + QStringLiteral(")");
        params << filter.building << filter.building;
    }
    if (!filter.table.isEmpty()) {
        where += QStringLiteral(" AND tbl = ?");
        params << filter.table;
    }
    if (!filter.who.isEmpty()) {
        where += QStringLiteral(" AND (") + contains.arg(QStringLiteral("desk")) + QStringLiteral(" OR ")
            + contains.arg(QStringLiteral("login")) + QStringLiteral(")");
        params << filter.who << filter.who;
    }
    if (!filter.from.isEmpty()) {
        where += QStringLiteral(" AND changed_at >= ?");
        params << filter.from;
    }
    if (!filter.to.isEmpty()) {
        where += QStringLiteral(" AND changed_at < ?");
        params << filter.to;
    }
    if (filter.change > 0) {
        where += QStringLiteral(" AND change_id = ?");
        params << filter.change;
        // A file's change is numbered as its first entry: read from there on, by the key.
        if (!isServer(db)) {
            where += QStringLiteral(" AND entry_id >= ?");
            params << filter.change;
        }
    } else if (filter.change < 0) {
        where += QStringLiteral(" AND entry_id = ?");
        params << -filter.change;
    }
    params << qMax(1, filter.limit);
    const StatementResult r = EngineOf(db).execute(
        db,
        QStringLiteral("SELECT entry_id, change_id, changed_at, desk, login, kind, undoes, note, tbl, row_key, "
                       "action, name, ctl, before_row, after_row FROM tolvarin_history")
            + where + QStringLiteral(" ORDER BY entry_id DESC LIMIT ?"),
        params);
    entries.reserve(r.rows.size());
    for (const QVector<QVariant>& row : r.rows) {
        Entry e;
        e.id = row.at(0).toLongLong();
        e.change = row.at(1).isNull() ? -e.id : row.at(1).toLongLong();
        e.at = row.at(2).toString();
        e.desk = row.at(3).toString();
        e.login = row.at(4).toString();
        e.kind = kindOfWord(row.at(5).toString());
        e.undoes = row.at(6).toLongLong();
        e.note = row.at(7).toString();
        e.table = row.at(8).toString();
        e.rowKey = row.at(9).toLongLong();
        e.action = row.at(10).toString();
        e.name = row.at(11).toString();
        e.ctlName = row.at(12).toString();
        e.before = row.at(13).toString();
        e.after = row.at(14).toString();
        // A server keeps an update's whole rows; a file only the columns that changed.
        if (server && e.action == QLatin1String("update") && !KeepChangedColumns(&e.before, &e.after))
            continue;
        entries << e;
    }
    return entries;
}

qint64 RecordSummary(const QString& connectionName, ChangeKind kind, const QString& note)
{
    const QSqlDatabase db = storesql::database(connectionName);
    if (!KeepsHistory(db))
        return 0;
    std::optional<Transaction> own;
    if (OpenTransactions(connectionName) == 0)
        own.emplace(connectionName);
    const qint64 change = MarkChange(db, kind, note);
    const Identity who = CurrentIdentity();
    EngineOf(db).execute(
        db,
        QStringLiteral("INSERT INTO tolvarin_history (changed_at, change_id, desk, login, kind, note, action) "
                       "VALUES (?, ?, ?, ?, ?, ?, 'summary')"),
        {QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")), change,
         who.desk, who.login, kindWord(kind), note});
    if (own)
        own->commit();
    return change;
}

qint64 RecordSummaryAt(const QString& address, ChangeKind kind, const QString& note)
{
    struct Own {
        QString name;
        ~Own() { CloseConnection(name); }
    } own{OpenConnection(ConnectionStringFor(address))};
    if (!EnsureChangeHistory(own.name))
        throw StoreError(QStringLiteral("“%1”不能记录修改历史。").arg(ShownAddress(address)));
    const qint64 change = RecordSummary(own.name, kind, note);
    ForgetConnection(own.name);
    return change;
}

int PruneBefore(const QString& connectionName, const QString& cutoff, int batch)
{
    const QSqlDatabase db = storesql::database(connectionName);
    if (!KeepsHistory(db))
        return 0;
    // The first entry at or after the cutoff, found without a write lock: the history is in
    // the order it was written, so everything before it goes, by number, in short batches.
    const StatementResult first = EngineOf(db).execute(
        db,
        QStringLiteral("SELECT coalesce((SELECT entry_id FROM tolvarin_history WHERE changed_at >= ? ORDER BY entry_id "
                       "LIMIT 1), (SELECT max(entry_id) + 1 FROM tolvarin_history), 0)"),
        {cutoff});
    const qint64 boundary = first.rows.value(0).value(0).toLongLong();
    int gone = 0;
    for (;;) {
        int affected = 0;
        try {
            Transaction transaction(connectionName);
            affected = EngineOf(db)
                           .execute(db,
                                    QStringLiteral("DELETE FROM tolvarin_history WHERE entry_id IN (SELECT entry_id "
                                                   "FROM tolvarin_history WHERE entry_id < ? ORDER BY entry_id LIMIT ?)"),
                                    {boundary, batch})
                           .rowsAffected;
            transaction.commit();
        } catch (const StoreError&) {
            return gone; // busy: the rest goes at the next pruning
        }
        gone += affected;
        if (affected < batch)
            return gone;
    }
}

QVector<HistoryTable> HistoryTables(const QSqlDatabase& db)
{
    const Engine& engine = EngineOf(db);
    QVector<HistoryTable> tables;
    const auto spelling = [](const TableInfo& info, const QString& name) {
        for (const TableColumn& c : info.columns) {
            if (c.name.compare(name, Qt::CaseInsensitive) == 0)
                return c.name;
        }
        return QString();
    };
    HistoryTable map;
    if (engine.findTable(db, QStringLiteral("tblMap"), &map.info)) {
        map.nameColumn = spelling(map.info, QStringLiteral("ItemName"));
        map.ctlColumn = spelling(map.info, QStringLiteral("CtlName"));
        tables << map;
    }
    for (const Category& category : Catalogue()) {
        HistoryTable t;
        if (!engine.findTable(db, category.displayName, &t.info))
            continue;
        t.nameColumn = spelling(t.info, category.nameColumn);
        tables << t;
    }
    return tables;
}

QString SqlLiteral(const QString& text)
{
    QString t = text;
    return QLatin1Char('\'') + t.replace(QLatin1Char('\''), QLatin1String("''")) + QLatin1Char('\'');
}

bool EnsureChangeHistory(const QString& connectionName)
{
    const QSqlDatabase db = storesql::database(connectionName);
    return EngineOf(db).ensureChangeHistory(connectionName);
}

} // namespace history
