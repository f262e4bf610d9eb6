// The inverse of a change, written through the tables' keys after the history said no later
// change touched its rows; and this desk's undo and redo steps replayed from the history.
#include "historyundo.h"

#include "engine.h"
#include "engines.h"
#include "storeerror.h"
#include "storesql.h"
#include "transaction.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QHash>
#include <QPair>
#include <QSet>

#include <limits>
#include <optional>

namespace history {

namespace {

QJsonObject objectOf(const QString& json)
{
    return QJsonDocument::fromJson(json.toUtf8()).object();
}

// The table's spelling of a column the history names; empty when the table lost it.
QString quotedColumn(const TableInfo& info, const QString& name)
{
    for (const TableColumn& c : info.columns) {
        if (c.name.compare(name, Qt::CaseInsensitive) == 0)
            return storesql::quoteName(c.name);
    }
    return QString();
}

QString whoText(const QString& desk, const QString& login)
{
    if (desk.isEmpty() && login.isEmpty())
        return QStringLiteral("另一个程序");
    if (desk.isEmpty())
        return QStringLiteral("用户 %1").arg(login);
    return QStringLiteral("%1 上的用户 %2").arg(desk, login.isEmpty() ? QStringLiteral("?") : login);
}

QString verbOf(ChangeKind kind)
{
    switch (kind) {
    case ChangeKind::Redo:
        return QStringLiteral("重做");
    case ChangeKind::Restore:
        return QStringLiteral("恢复");
    default:
        return QStringLiteral("撤销");
    }
}

bool isMapTable(const QString& table)
{
    return table.compare(QLatin1String("tblMap"), Qt::CaseInsensitive) == 0;
}

// The inverse of one row of tblMap, through the map's one writer.
bool invertMapRow(const Entry& e, MapRowWriter& mapRows)
{
    if (e.action == QLatin1String("insert"))
        return mapRows.removeMapRow(e.rowKey);
    const QVariantMap before = objectOf(e.before).toVariantMap();
    if (e.action == QLatin1String("delete")) {
        mapRows.restoreMapRow(e.rowKey, before);
        return true;
    }
    return before.isEmpty() || mapRows.rewriteMapRow(e.rowKey, before);
}

// Writes the inverse of one row; false when its row is not there to write.
bool invertRow(const QSqlDatabase& db, const Entry& e, const TableInfo& info, MapRowWriter& mapRows)
{
    if (isMapTable(info.name))
        return invertMapRow(e, mapRows);
    const Engine& engine = EngineOf(db);
    const QString table = storesql::quoteName(info.name);
    if (e.action == QLatin1String("insert")) {
        return engine.execute(db, QStringLiteral("DELETE FROM ") + table + QStringLiteral(" WHERE ") + info.key
                                      + QStringLiteral(" = ?"),
                              {e.rowKey})
                   .rowsAffected
            > 0;
    }
    const QJsonObject before = objectOf(e.before);
    QStringList names;
    QVariantList values;
    for (auto it = before.begin(); it != before.end(); ++it) {
        const QString column = quotedColumn(info, it.key());
        if (column.isEmpty())
            continue;
        names << column;
        values << it.value().toVariant();
    }
    if (e.action == QLatin1String("delete")) {
        QStringList marks;
        for (qsizetype i = 0; i < names.size(); ++i)
            marks << QStringLiteral("?");
        engine.execute(db, QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") + names.join(QStringLiteral(", "))
                               + QStringLiteral(") VALUES (") + marks.join(QStringLiteral(", ")) + QLatin1Char(')'),
                       values);
        return true;
    }
    if (names.isEmpty())
        return true;
    QString sql = QStringLiteral("UPDATE ") + table + QStringLiteral(" SET ");
    for (qsizetype i = 0; i < names.size(); ++i)
        sql += (i ? QStringLiteral(", ") : QString()) + names.at(i) + QStringLiteral(" = ?");
    values << e.rowKey;
    return engine.execute(db, sql + QStringLiteral(" WHERE ") + info.key + QStringLiteral(" = ?"), values)
               .rowsAffected
        > 0;
}

struct Writer {
    QString desk;
    QString login;
    QString at;
};

// A row of a table, as the history names it.
using RowId = QPair<QString, qint64>;

// The later changes of the rows of entries: those written after the change's last entry
// (after) by any other change, each row's in the order written. One look for the whole
// change, a few rows at a time, so that an import of thousands of rows is read once.
QHash<RowId, QVector<QVector<QVariant>>> laterChanges(const QSqlDatabase& db, const QVector<Entry>& entries,
                                                      qint64 after, qint64 change)
{
    QVector<RowId> rows;
    QSet<RowId> seen;
    for (const Entry& e : entries) {
        const RowId id{e.table, e.rowKey};
        if (!seen.contains(id)) {
            seen.insert(id);
            rows << id;
        }
    }
    QHash<RowId, QVector<QVector<QVariant>>> later;
    constexpr qsizetype kRowsPerLook = 400;
    for (qsizetype from = 0; from < rows.size(); from += kRowsPerLook) {
        const qsizetype n = qMin(kRowsPerLook, rows.size() - from);
        QStringList pairs;
        QVariantList params{after, change};
        for (qsizetype i = 0; i < n; ++i) {
            pairs << QStringLiteral("(?, CAST(? AS BIGINT))");
            params << rows.at(from + i).first << rows.at(from + i).second;
        }
        const StatementResult r = EngineOf(db).execute(
            db,
            QStringLiteral("SELECT coalesce(change_id, -entry_id), kind, undoes, desk, login, changed_at, tbl, row_key "
                           "FROM tolvarin_history WHERE entry_id > ? AND (change_id IS NULL OR change_id <> ?) "
                           "AND (tbl, row_key) IN (VALUES ")
                + pairs.join(QStringLiteral(", ")) + QStringLiteral(") ORDER BY entry_id"),
            params);
        for (const QVector<QVariant>& row : r.rows)
            later[RowId{row.at(6).toString(), row.at(7).toLongLong()}] << row;
    }
    return later;
}

// The first later change of a row that still stands: one undone since (by an undo or a
// restore that names it) together with its undo is no change of the row; a redo is.
std::optional<Writer> standingWriter(const QVector<QVector<QVariant>>& later)
{
    QVector<qint64> order;
    QHash<qint64, Writer> standing;
    for (const QVector<QVariant>& row : later) {
        const qint64 id = row.at(0).toLongLong();
        const ChangeKind kind = kindOfWord(row.at(1).toString());
        const qint64 undoes = row.at(2).toLongLong();
        if ((kind == ChangeKind::Undo || kind == ChangeKind::Restore || kind == ChangeKind::Redo)
            && standing.contains(undoes)) {
            standing.remove(undoes);
            order.removeAll(undoes);
            continue;
        }
        if (!standing.contains(id)) {
            standing.insert(id, {row.at(3).toString(), row.at(4).toString(), row.at(5).toString()});
            order << id;
        }
    }
    if (order.isEmpty())
        return std::nullopt;
    return standing.value(order.first());
}

void noteWritten(const Entry& e, Inversion* result)
{
    if (!isMapTable(e.table)) {
        if (!result->tables.contains(e.table))
            result->tables << e.table;
        return;
    }
    QSet<QString> keys(result->mapKeys.begin(), result->mapKeys.end());
    for (const QString& json : {e.before, e.after}) {
        const QJsonObject row = objectOf(json);
        for (auto it = row.begin(); it != row.end(); ++it) {
            if (it.key().compare(QLatin1String("CtlName"), Qt::CaseInsensitive) == 0 && it.value().isString())
                keys.insert(it.value().toString());
        }
    }
    if (!e.ctlName.isEmpty())
        keys.insert(e.ctlName);
    result->mapKeys = QStringList(keys.begin(), keys.end());
    result->mapKeys.sort();
}

} // namespace

Inversion InvertChange(const QString& connectionName, qint64 change, ChangeKind kind, MapRowWriter& mapRows)
{
    Inversion result;
    const QSqlDatabase db = storesql::database(connectionName);
    const QString verb = verbOf(kind);
    if (!KeepsHistory(db)) {
        result.refusal = QStringLiteral("不能%1:这个数据库不记录修改历史。").arg(verb);
        return result;
    }
    const Engine& engine = EngineOf(db);
    Transaction transaction(connectionName);
    Filter filter;
    filter.change = change;
    filter.limit = 1000000;
    const QVector<Entry> entries = ReadEntries(connectionName, filter); // newest first
    if (entries.isEmpty()) {
        result.refusal = QStringLiteral("不能%1:这项修改已不在修改历史里。").arg(verb);
        return result;
    }
    QVector<TableInfo> tables;
    const QHash<RowId, QVector<QVector<QVariant>>> later = laterChanges(db, entries, entries.first().id, change);
    for (const Entry& e : entries) {
        if (e.action == QLatin1String("summary")) {
            result.refusal = QStringLiteral("不能%1:转换和复制只记在历史里,不能撤销。").arg(verb);
            return result;
        }
        TableInfo info;
        if (!engine.findTable(db, e.table, &info)) {
            result.refusal = QStringLiteral("不能%1:数据库中已没有表“%2”。").arg(verb, e.table);
            return result;
        }
        tables << info;
        const std::optional<Writer> writer = standingWriter(later.value(RowId{e.table, e.rowKey}));
        if (writer) {
            const QString what = e.name.isEmpty() ? e.table : QStringLiteral("“%1”").arg(e.name);
            result.refusal = QStringLiteral("不能%1:%2在这之后已被%3于 %4(UTC)修改过。")
                                 .arg(verb, what, whoText(writer->desk, writer->login), writer->at.left(19));
            return result;
        }
    }
    result.change = MarkChange(db, kind, QString(), change);
    for (int i = 0; i < entries.size(); ++i) {
        if (!invertRow(db, entries.at(i), tables.at(i), mapRows)) {
            const Entry& e = entries.at(i);
            result.refusal = QStringLiteral("不能%1:“%2”已不在数据库里。")
                                 .arg(verb, e.name.isEmpty() ? e.table : e.name);
            result.change = 0;
            return result; // the transaction rolls back whatever was written
        }
        noteWritten(entries.at(i), &result);
    }
    transaction.commit();
    result.done = true;
    return result;
}

DeskSteps ReadDeskSteps(const QString& connectionName, const Identity& who)
{
    const QSqlDatabase db = storesql::database(connectionName);
    DeskSteps steps;
    if (!KeepsHistory(db))
        return steps;
    // This desk's changes newest first, through the index by desk and user (on a file over the
    // first entry of each change, which carries the change's number), until both steps are
    // known: the undo step is the newest change no later undo took back (an undo itself is
    // none); the redo step the newest undo no later redo took back, unless an edit came since.
    const bool file = ClaimsOfConnection(db) == nullptr;
    const QString look = QStringLiteral("SELECT change_id, min(kind), min(undoes), min(action) FROM tolvarin_history "
                                        "WHERE desk = ? AND login = ? AND change_id < ?")
        + (file ? QStringLiteral(" AND entry_id = change_id") : QString())
        + QStringLiteral(" GROUP BY change_id ORDER BY change_id DESC LIMIT ?");
    constexpr int kChangesPerLook = 200;
    QSet<qint64> undone;
    QSet<qint64> redone;
    bool redoKnown = false;
    qint64 below = std::numeric_limits<qint64>::max();
    for (;;) {
        const StatementResult r = EngineOf(db).execute(db, look, {who.desk, who.login, below, kChangesPerLook});
        for (const QVector<QVariant>& row : r.rows) {
            const qint64 change = row.at(0).toLongLong();
            below = change;
            if (row.at(3).toString() == QLatin1String("summary"))
                continue;
            const ChangeKind kind = kindOfWord(row.at(1).toString());
            const qint64 undoes = row.at(2).toLongLong();
            if (kind == ChangeKind::Undo) {
                undone.insert(undoes);
                if (!redoKnown && !redone.contains(change)) {
                    steps.redo = change;
                    redoKnown = true;
                }
                continue;
            }
            if (kind == ChangeKind::Redo)
                redone.insert(undoes);
            else
                redoKnown = true; // an edit since empties the redo steps
            if (!steps.undo && !undone.contains(change))
                steps.undo = change;
            if (steps.undo && redoKnown)
                return steps;
        }
        if (r.rows.size() < kChangesPerLook)
            return steps;
    }
}

} // namespace history
