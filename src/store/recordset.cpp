// Recordset: every row of a query held in memory, a current row, an in-memory filter, and
// optimistic writes back to the base table by rowid.
#include "recordset.h"

#include "storeerror.h"
#include "storesql.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlRecord>
#include <QSqlResult>
#include <cmath>
#include <set>
#include <sqlite3.h>

namespace {

enum class Affinity { Text, Numeric, Blob };

// SQLite's rules for the affinity of a declared column type.
Affinity affinityOf(const QString& declaredType)
{
    const QString t = declaredType.toUpper();
    if (t.contains(QLatin1String("INT")))
        return Affinity::Numeric;
    if (t.contains(QLatin1String("CHAR")) || t.contains(QLatin1String("CLOB"))
        || t.contains(QLatin1String("TEXT")))
        return Affinity::Text;
    if (t.isEmpty() || t.contains(QLatin1String("BLOB")))
        return Affinity::Blob;
    return Affinity::Numeric; // REAL, FLOA, DOUB, NUMERIC, DECIMAL, ...
}

struct TableColumn {
    QString name;
    Affinity affinity = Affinity::Text;
};

struct Row {
    QVector<QVariant> values;
    QVector<QVariant> original; // filled on the first edit; empty means "same as values"
    qint64 rowid = 0;
    bool isNew = false;
    bool dirty = false;

    const QVector<QVariant>& originals() const { return original.isEmpty() ? values : original; }
    bool pending() const { return isNew || dirty; }
};

// A one-table select the recordset can write back through: its select list and the parts
// around it. Anything else (joins, expressions, grouping, aliases) stays read-only.
struct SimpleSelect {
    QString list;
    QString table; // as written
    QString rest;  // where / order by / limit, may be empty
};

// The text with every quoted part blanked out, so keywords inside literals are not seen.
QString withoutLiterals(const QString& s)
{
    QString out = s;
    QChar closing;
    for (qsizetype i = 0; i < out.size(); ++i) {
        const QChar c = out.at(i);
        if (!closing.isNull()) {
            if (c == closing)
                closing = QChar();
            else
                out[i] = QLatin1Char(' ');
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`'))
            closing = c;
        else if (c == QLatin1Char('['))
            closing = QLatin1Char(']');
    }
    return out;
}

bool parseSimpleSelect(const QString& statement, SimpleSelect* out)
{
    static const QString name = QStringLiteral(R"((?:\[[^\]]+\]|"(?:[^"]|"")+"|`[^`]+`|[\w$]+))");
    static const QRegularExpression select(
        QStringLiteral(R"(^\s*select\s+(.+?)\s+from\s+(%1)(\s+.*)?\s*$)").arg(name),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption
            | QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression plainList(
        QStringLiteral(R"(^\s*(?:\*|%1(?:\s*,\s*%1)*)\s*$)").arg(name),
        QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression restStart(
        QStringLiteral(R"(^\s*(?:where|order\s+by|limit)\b)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression forbidden(
        QStringLiteral(R"(\b(?:join|union|intersect|except|group|having|select)\b)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);

    const QRegularExpressionMatch m = select.match(statement);
    if (!m.hasMatch())
        return false;
    const QString list = m.captured(1);
    const QString rest = m.captured(3);
    if (!plainList.match(withoutLiterals(list)).hasMatch())
        return false;
    const QString bareRest = withoutLiterals(rest);
    if (!bareRest.trimmed().isEmpty() && !restStart.match(bareRest).hasMatch())
        return false;
    if (forbidden.match(bareRest).hasMatch())
        return false;
    out->list = list;
    out->table = m.captured(2);
    out->rest = rest;
    return true;
}

// The select with the hidden rowid first and, unless the statement orders its rows, rows in
// rowid order: the order they were added in, which the map's loading relies on.
QString rewrittenSelect(const SimpleSelect& s)
{
    static const QRegularExpression orderBy(QStringLiteral(R"(\border\s+by\b)"),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression limit(QStringLiteral(R"(\blimit\b)"),
                                          QRegularExpression::CaseInsensitiveOption);
    QString rest = s.rest;
    const QString bare = withoutLiterals(rest);
    if (!orderBy.match(bare).hasMatch()) {
        const QRegularExpressionMatch lm = limit.match(bare);
        if (lm.hasMatch())
            rest.insert(lm.capturedStart(), QStringLiteral("ORDER BY rowid "));
        else
            rest += QStringLiteral(" ORDER BY rowid");
    }
    return QStringLiteral("SELECT rowid, ") + s.list + QStringLiteral(" FROM ") + s.table + rest;
}

// A filter criteria read once: which field, and how its text is matched.
struct Criteria {
    enum class Kind { All, Equals, Contains, Pattern };
    Kind kind = Kind::All;
    int field = -1;
    QString text;          // Equals and Contains
    QStringList segments;  // Pattern: the pieces between wildcards
    bool anchoredStart = true;
    bool anchoredEnd = true;
    bool numeric = false;  // Equals against a number literal
    double number = 0;

    bool matches(const QVariant& value) const
    {
        if (kind == Kind::All)
            return true;
        if (value.isNull())
            return false;
        if (numeric) {
            bool ok = false;
            const double v = value.toDouble(&ok);
            return ok && v == number;
        }
        const QString s = value.toString();
        switch (kind) {
        case Kind::Equals:
            return s.compare(text, Qt::CaseInsensitive) == 0;
        case Kind::Contains:
            return s.contains(text, Qt::CaseInsensitive);
        case Kind::Pattern:
            return matchesPattern(s);
        case Kind::All:
            break;
        }
        return true;
    }

    bool matchesPattern(const QString& s) const
    {
        // segments[first, last) must occur in order between the anchored ends.
        qsizetype first = 0;
        qsizetype last = segments.size();
        qsizetype from = 0;
        qsizetype limit = s.size();
        if (anchoredStart) {
            if (!s.startsWith(segments.at(0), Qt::CaseInsensitive))
                return false;
            from = segments.at(0).size();
            first = 1;
        }
        if (anchoredEnd && last > first) {
            const QString& tail = segments.at(last - 1);
            if (limit - from < tail.size() || !s.endsWith(tail, Qt::CaseInsensitive))
                return false;
            limit -= tail.size();
            --last;
        }
        for (qsizetype i = first; i < last; ++i) {
            const QString& piece = segments.at(i);
            if (piece.isEmpty())
                continue;
            const qsizetype at = s.indexOf(piece, from, Qt::CaseInsensitive);
            if (at < 0 || at + piece.size() > limit)
                return false;
            from = at + piece.size();
        }
        return true;
    }
};

// The SQLite statement behind a query of the Qt SQLite driver; nullptr for any other.
sqlite3_stmt* statementHandle(const QSqlQuery& query)
{
    const QVariant handle = query.result() ? query.result()->handle() : QVariant();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3_stmt*") != 0)
        return nullptr;
    return *static_cast<sqlite3_stmt* const*>(handle.constData());
}

// One column of the statement's current row, as the Qt SQLite driver gives it.
QVariant columnVariant(sqlite3_stmt* stmt, int i, QSql::NumericalPrecisionPolicy precision)
{
    switch (sqlite3_column_type(stmt, i)) {
    case SQLITE_BLOB:
        return QByteArray(static_cast<const char*>(sqlite3_column_blob(stmt, i)),
                          sqlite3_column_bytes(stmt, i));
    case SQLITE_INTEGER:
        return QVariant(qint64(sqlite3_column_int64(stmt, i)));
    case SQLITE_FLOAT:
        switch (precision) {
        case QSql::LowPrecisionInt32:
            return QVariant(sqlite3_column_int(stmt, i));
        case QSql::LowPrecisionInt64:
            return QVariant(qint64(sqlite3_column_int64(stmt, i)));
        case QSql::LowPrecisionDouble:
        case QSql::HighPrecision:
        default:
            return QVariant(sqlite3_column_double(stmt, i));
        }
    case SQLITE_NULL:
        return QVariant(QMetaType::fromType<QString>());
    default: {
        const auto* text = static_cast<const QChar*>(sqlite3_column_text16(stmt, i));
        return QString(text, sqlite3_column_bytes16(stmt, i) / qsizetype(sizeof(QChar)));
    }
    }
}

void readRemainingRows(sqlite3_stmt* stmt, int hidden, int width,
                       QSql::NumericalPrecisionPolicy precision, QVector<Row>* rows,
                       const QString& statement)
{
    for (;;) {
        int res = sqlite3_step(stmt);
        if (res == SQLITE_DONE)
            return;
        if (res != SQLITE_ROW) {
            // Said as the driver says a failed fetch.
            if (res == SQLITE_ERROR)
                res = sqlite3_reset(stmt);
            sqlite3* db = sqlite3_db_handle(stmt);
            QSqlError error(QCoreApplication::translate("QSQLiteResult", "Unable to fetch row"),
                            QString(static_cast<const QChar*>(sqlite3_errmsg16(db))),
                            QSqlError::ConnectionError, QString::number(res));
            if (res != SQLITE_ERROR)
                sqlite3_reset(stmt);
            throw StoreError(QStringLiteral("读取记录失败:%1\n%2").arg(error.text(), statement));
        }
        Row row;
        row.values.reserve(width);
        for (int i = 0; i < width; ++i)
            row.values.append(columnVariant(stmt, i + hidden, precision));
        if (hidden)
            row.rowid = sqlite3_column_int64(stmt, 0);
        rows->append(std::move(row));
    }
}

} // namespace

struct Recordset::Impl {
    QString connectionName;
    QString statement;
    QString baseTable; // unquoted; empty when read-only
    QString quotedTable;
    bool isOpen = true;

    QStringList fieldNames;
    QVector<int> column;             // per field: index into tableColumns, -1 when none
    QVector<TableColumn> tableColumns;

    QVector<Row> rows;
    QVector<int> visible; // indexes into rows that pass the filter, in row order
    QString filter;
    Criteria criteria;

    int pos = 0;            // index into visible; -1 BOF, visible.size() EOF
    bool onDeleted = false; // the current row was just deleted; pos is where it stood
    RecordsetListener* listener = nullptr;

    void requireOpen() const
    {
        if (!isOpen)
            throw StoreError(QStringLiteral("记录集已关闭。"));
    }
    bool hasCurrent() const { return !onDeleted && pos >= 0 && pos < visible.size(); }
    Row& currentRow() { return rows[visible.at(pos)]; }
    void requireCurrent() const
    {
        requireOpen();
        if (onDeleted)
            throw StoreError(QStringLiteral("当前记录已被删除。"));
        if (!hasCurrent())
            throw StoreError(QStringLiteral("没有当前记录(已在第一条之前或最后一条之后)。"));
    }
    void requireWritable() const
    {
        if (baseTable.isEmpty())
            throw StoreError(QStringLiteral("这个记录集不能写回数据库:它的查询不是对单个表的简单查询。"));
    }
    int ordinalOf(const QString& name) const
    {
        const QString bare = storesql::unquoteName(name);
        for (int i = 0; i < fieldNames.size(); ++i) {
            if (fieldNames.at(i).compare(bare, Qt::CaseInsensitive) == 0)
                return i;
        }
        return -1;
    }
    int requireOrdinal(const QString& name) const
    {
        requireOpen();
        const int i = ordinalOf(name);
        if (i < 0)
            throw StoreError(QStringLiteral("记录集中没有字段“%1”。").arg(name));
        return i;
    }
    void requireOrdinal(int ordinal) const
    {
        requireOpen();
        if (ordinal < 0 || ordinal >= fieldNames.size())
            throw StoreError(QStringLiteral("记录集中没有第 %1 个字段(共 %2 个)。")
                                 .arg(ordinal)
                                 .arg(fieldNames.size()));
    }

    void notifyCurrent()
    {
        if (listener)
            listener->currentChanged();
    }

    void rebuildVisible()
    {
        visible.clear();
        visible.reserve(rows.size());
        const int f = criteria.field;
        for (int i = 0; i < rows.size(); ++i) {
            if (criteria.kind == Criteria::Kind::All || criteria.matches(rows.at(i).values.at(f)))
                visible.append(i);
        }
    }

    // The value as it is written to its column: numbers checked and converted, an empty text
    // in a numeric column a null.
    QVariant columnValue(int field, const QVariant& value) const
    {
        const TableColumn& col = tableColumns.at(column.at(field));
        if (col.affinity != Affinity::Numeric || value.isNull())
            return storesql::bindable(value);
        switch (value.typeId()) {
        case QMetaType::QString:
        case QMetaType::QByteArray:
        case QMetaType::QChar: {
            const QString text = value.toString().trimmed();
            if (text.isEmpty())
                return QVariant();
            bool ok = false;
            const qlonglong whole = text.toLongLong(&ok);
            if (ok)
                return QVariant(whole);
            const double real = text.toDouble(&ok);
            if (ok && std::isfinite(real))
                return QVariant(real);
            throw StoreError(QStringLiteral("字段“%1”只能填写数字,“%2”不是数字。没有保存。")
                                 .arg(col.name, value.toString()));
        }
        default:
            break;
        }
        bool ok = false;
        const double real = value.toDouble(&ok);
        if (!ok || !std::isfinite(real))
            throw StoreError(QStringLiteral("字段“%1”只能填写数字,“%2”不是数字。没有保存。")
                                 .arg(col.name, value.toString()));
        return storesql::bindable(value);
    }

    // "col1" IS ? AND ... over every written-back field, with the values as read.
    QString sameAsRead(const Row& row, QVariantList* params) const
    {
        QString where;
        std::set<int> seen;
        const QVector<QVariant>& originals = row.originals();
        for (int i = 0; i < column.size(); ++i) {
            if (column.at(i) < 0 || !seen.insert(column.at(i)).second)
                continue;
            where += QStringLiteral(" AND ") + storesql::quoteName(tableColumns.at(column.at(i)).name)
                + QStringLiteral(" IS ?");
            *params << storesql::bindable(originals.at(i));
        }
        return where;
    }

    QString conflictMessage(const QString& what) const
    {
        return QStringLiteral("这条记录在读取之后已被其他用户修改或删除,%1。请重新打开后再试。").arg(what);
    }

    // Writes one pending row on db and returns it as it now stands in the table. Leaves
    // the row itself untouched, so a caller can drop the result when a later step fails.
    Row writeRow(const QSqlDatabase& db, const Row& row) const
    {
        requireWritable();
        QStringList names;
        QVariantList values;
        std::set<int> seen;
        const QVector<QVariant>& originals = row.originals();
        for (int i = 0; i < column.size(); ++i) {
            const int c = column.at(i);
            if (c < 0 || !seen.insert(c).second)
                continue;
            const QVariant& value = row.values.at(i);
            if (row.isNew ? value.isNull() : (value == originals.at(i)
                                              && value.typeId() == originals.at(i).typeId()))
                continue;
            names << storesql::quoteName(tableColumns.at(c).name);
            values << columnValue(i, value);
        }

        qint64 rowid = row.rowid;
        if (row.isNew) {
            QString sql = QStringLiteral("INSERT INTO ") + quotedTable;
            if (names.isEmpty()) {
                sql += QStringLiteral(" DEFAULT VALUES");
            } else {
                QStringList marks;
                for (qsizetype i = 0; i < names.size(); ++i)
                    marks << QStringLiteral("?");
                sql += QStringLiteral(" (") + names.join(QStringLiteral(", "))
                    + QStringLiteral(") VALUES (") + marks.join(QStringLiteral(", "))
                    + QStringLiteral(")");
            }
            QSqlQuery q = storesql::run(db, sql, values);
            rowid = q.lastInsertId().toLongLong();
            q.finish();
        } else {
            if (names.isEmpty()) {
                Row same = row;
                same.original.clear();
                same.dirty = false;
                return same;
            }
            QString sql = QStringLiteral("UPDATE ") + quotedTable + QStringLiteral(" SET ");
            for (qsizetype i = 0; i < names.size(); ++i)
                sql += (i ? QStringLiteral(", ") : QString()) + names.at(i) + QStringLiteral(" = ?");
            QVariantList params = values;
            params << QVariant(row.rowid);
            sql += QStringLiteral(" WHERE rowid = ?") + sameAsRead(row, &params);
            QSqlQuery q = storesql::run(db, sql, params);
            const int affected = q.numRowsAffected();
            q.finish();
            if (affected == 0)
                throw StoreError(conflictMessage(QStringLiteral("没有覆盖它")));
        }
        return reread(db, row, rowid);
    }

    // The row as stored now, so affinity conversions and the autonumber show.
    Row reread(const QSqlDatabase& db, const Row& row, qint64 rowid) const
    {
        QStringList names;
        QVector<int> fields;
        for (int i = 0; i < column.size(); ++i) {
            if (column.at(i) < 0)
                continue;
            names << storesql::quoteName(tableColumns.at(column.at(i)).name);
            fields << i;
        }
        Row fresh = row;
        fresh.rowid = rowid;
        fresh.isNew = false;
        fresh.dirty = false;
        fresh.original.clear();
        if (names.isEmpty())
            return fresh;
        QSqlQuery q = storesql::run(db,
                                    QStringLiteral("SELECT ") + names.join(QStringLiteral(", "))
                                        + QStringLiteral(" FROM ") + quotedTable
                                        + QStringLiteral(" WHERE rowid = ?"),
                                    {QVariant(rowid)});
        if (!q.next())
            throw StoreError(conflictMessage(QStringLiteral("写入后无法再读出")));
        for (int k = 0; k < fields.size(); ++k)
            fresh.values[fields.at(k)] = q.value(k);
        q.finish();
        return fresh;
    }

    void applyWritten(int rowIndex, const Row& fresh)
    {
        const Row old = rows.at(rowIndex);
        rows[rowIndex] = fresh;
        if (!listener)
            return;
        const int visibleRow = int(visible.indexOf(rowIndex));
        if (visibleRow < 0)
            return;
        for (int i = 0; i < fresh.values.size(); ++i) {
            if (fresh.values.at(i) != old.values.at(i)
                || fresh.values.at(i).typeId() != old.values.at(i).typeId())
                listener->valueChanged(visibleRow, i);
        }
    }

    // Writes the current row when it has changes; throws and keeps them when it cannot.
    void writeCurrent()
    {
        if (!hasCurrent() || !currentRow().pending())
            return;
        const int index = visible.at(pos);
        const Row fresh = writeRow(storesql::database(connectionName), rows.at(index));
        applyWritten(index, fresh);
    }

    // Removes rows[index] from rows and from the visible list; returns its visible place or -1.
    int eraseRow(int index)
    {
        const int place = int(visible.indexOf(index));
        rows.removeAt(index);
        if (place >= 0)
            visible.removeAt(place);
        for (int& v : visible) {
            if (v > index)
                --v;
        }
        return place;
    }

    void moveTo(int newPos)
    {
        pos = newPos;
        onDeleted = false;
        notifyCurrent();
    }
};

Recordset::Recordset()
    : d(std::make_unique<Impl>())
{
}

Recordset::~Recordset() = default;

std::unique_ptr<Recordset> Recordset::open(const QString& connectionName, const QString& statement,
                                           const QVariantList& params)
{
    const QSqlDatabase db = storesql::database(connectionName);
    std::unique_ptr<Recordset> rs(new Recordset());
    Impl& d = *rs->d;
    d.connectionName = connectionName;
    d.statement = statement;

    QString source = statement;
    SimpleSelect simple;
    if (parseSimpleSelect(statement, &simple)) {
        const QString table = storesql::unquoteName(simple.table);
        QSqlQuery info = storesql::run(
            db, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name = ? "
                               "COLLATE NOCASE"),
            {table});
        if (info.next()) {
            d.baseTable = info.value(0).toString();
            info.finish();
            d.quotedTable = storesql::quoteName(d.baseTable);
            QSqlQuery columns = storesql::run(
                db, QStringLiteral("PRAGMA table_info(") + d.quotedTable + QStringLiteral(")"));
            while (columns.next())
                d.tableColumns.append({columns.value(1).toString(),
                                       affinityOf(columns.value(2).toString())});
            columns.finish();
            source = rewrittenSelect(simple);
        }
    }
    const int hidden = d.baseTable.isEmpty() ? 0 : 1;

    QSqlQuery query = storesql::run(db, source, params);
    const QSqlRecord record = query.record();
    const int total = record.count();
    for (int i = hidden; i < total; ++i) {
        const QString name = record.fieldName(i);
        d.fieldNames << name;
        int c = -1;
        for (int k = 0; k < d.tableColumns.size(); ++k) {
            if (d.tableColumns.at(k).name.compare(name, Qt::CaseInsensitive) == 0) {
                c = k;
                break;
            }
        }
        d.column << c;
    }
    const int width = total - hidden;
    if (query.next()) {
        // The driver has already stepped to the first row; it is read through the query.
        Row first;
        first.values.reserve(width);
        for (int i = 0; i < width; ++i)
            first.values.append(query.value(i + hidden));
        if (hidden)
            first.rowid = query.value(0).toLongLong();
        d.rows.append(std::move(first));
        // The rest are read from the statement itself, converted as the driver converts
        // them: going through the driver's row cache copies every value twice more, which
        // made opening a large table several times slower than the read itself.
        sqlite3_stmt* stmt = statementHandle(query);
        if (stmt)
            readRemainingRows(stmt, hidden, width, query.numericalPrecisionPolicy(), &d.rows, statement);
        else {
            while (query.next()) {
                Row row;
                row.values.reserve(width);
                for (int i = 0; i < width; ++i)
                    row.values.append(query.value(i + hidden));
                if (hidden)
                    row.rowid = query.value(0).toLongLong();
                d.rows.append(std::move(row));
            }
        }
    }
    if (query.lastError().isValid())
        throw StoreError(QStringLiteral("读取记录失败:%1\n%2").arg(query.lastError().text(), statement));
    query.finish(); // no read lock may outlive the fetch
    d.rebuildVisible();
    d.pos = 0;
    return rs;
}

int Recordset::State() const
{
    return d->isOpen ? 1 : 0;
}

void Recordset::Close()
{
    if (!d->isOpen)
        return;
    d->isOpen = false;
    d->rows.clear();
    d->visible.clear();
    d->pos = 0;
    d->onDeleted = false;
    if (d->listener)
        d->listener->rowsReset();
}

int Recordset::RecordCount() const
{
    return int(d->visible.size());
}

bool Recordset::eof() const
{
    if (d->visible.isEmpty())
        return true;
    return !d->onDeleted && d->pos >= d->visible.size();
}

bool Recordset::bof() const
{
    if (d->visible.isEmpty())
        return true;
    return !d->onDeleted && d->pos < 0;
}

int Recordset::fieldCount() const
{
    return int(d->fieldNames.size());
}

QString Recordset::fieldName(int ordinal) const
{
    return d->fieldNames.value(ordinal);
}

int Recordset::fieldIndex(const QString& name) const
{
    return d->ordinalOf(name);
}

QVariant Recordset::Fields(const QString& name) const
{
    return Fields(d->requireOrdinal(name));
}

QVariant Recordset::Fields(int ordinal) const
{
    d->requireOrdinal(ordinal);
    d->requireCurrent();
    return d->rows.at(d->visible.at(d->pos)).values.at(ordinal);
}

void Recordset::setField(const QString& name, const QVariant& value)
{
    setField(d->requireOrdinal(name), value);
}

void Recordset::setField(int ordinal, const QVariant& value)
{
    d->requireOrdinal(ordinal);
    d->requireCurrent();
    d->requireWritable();
    if (d->column.at(ordinal) < 0)
        throw StoreError(QStringLiteral("字段“%1”不是表 %2 的列,不能修改。")
                             .arg(d->fieldNames.at(ordinal), d->baseTable));
    Row& row = d->currentRow();
    if (!row.isNew && !row.dirty)
        row.original = row.values;
    row.values[ordinal] = value;
    if (!row.isNew)
        row.dirty = true;
    if (d->listener)
        d->listener->valueChanged(d->pos, ordinal);
}

void Recordset::AddNew()
{
    d->requireOpen();
    d->requireWritable();
    d->writeCurrent();
    Row row;
    row.values.resize(d->fieldNames.size());
    row.isNew = true;
    d->rows.append(row);
    d->visible.append(int(d->rows.size()) - 1);
    d->pos = int(d->visible.size()) - 1;
    d->onDeleted = false;
    if (d->listener)
        d->listener->rowInserted(d->pos);
    d->notifyCurrent();
}

void Recordset::Update()
{
    d->requireCurrent();
    d->requireWritable();
    d->writeCurrent();
}

void Recordset::UpdateBatch(const QString& viaConnection)
{
    d->requireOpen();
    QVector<int> pending;
    for (int i = 0; i < d->rows.size(); ++i) {
        if (d->rows.at(i).pending())
            pending << i;
    }
    if (pending.isEmpty())
        return;
    d->requireWritable();
    const QSqlDatabase db =
        storesql::database(viaConnection.isEmpty() ? d->connectionName : viaConnection);
    // A savepoint nests inside a caller's transaction on viaConnection and is a transaction
    // of its own otherwise: either every row is written or none.
    storesql::run(db, QStringLiteral("SAVEPOINT tolvarin_batch")).finish();
    QVector<Row> written;
    try {
        for (int index : pending)
            written << d->writeRow(db, d->rows.at(index));
        storesql::run(db, QStringLiteral("RELEASE tolvarin_batch")).finish();
    } catch (...) {
        QSqlQuery undo(db);
        undo.exec(QStringLiteral("ROLLBACK TO tolvarin_batch"));
        undo.exec(QStringLiteral("RELEASE tolvarin_batch"));
        throw;
    }
    for (int k = 0; k < pending.size(); ++k)
        d->applyWritten(pending.at(k), written.at(k));
}

void Recordset::Delete(const QString& viaConnection)
{
    d->requireCurrent();
    d->requireWritable();
    const int index = d->visible.at(d->pos);
    const Row& row = d->rows.at(index);
    if (!row.isNew) {
        const QSqlDatabase db =
            storesql::database(viaConnection.isEmpty() ? d->connectionName : viaConnection);
        QVariantList params{QVariant(row.rowid)};
        const QString sql = QStringLiteral("DELETE FROM ") + d->quotedTable
            + QStringLiteral(" WHERE rowid = ?") + d->sameAsRead(row, &params);
        QSqlQuery q = storesql::run(db, sql, params);
        const int affected = q.numRowsAffected();
        q.finish();
        if (affected == 0)
            throw StoreError(d->conflictMessage(QStringLiteral("没有删除它")));
    }
    const int place = d->eraseRow(index);
    d->onDeleted = true;
    if (d->listener) {
        d->listener->rowRemoved(place);
        d->listener->currentChanged();
    }
}

bool Recordset::editPending() const
{
    return d->isOpen && d->hasCurrent() && d->rows.at(d->visible.at(d->pos)).pending();
}

void Recordset::CancelUpdate()
{
    d->requireOpen();
    bool changed = false;
    for (int i = int(d->rows.size()) - 1; i >= 0; --i) {
        Row& row = d->rows[i];
        if (row.isNew) {
            const int place = d->eraseRow(i);
            if (place >= 0 && place < d->pos)
                --d->pos;
            changed = true;
        } else if (row.dirty) {
            row.values = row.original;
            row.original.clear();
            row.dirty = false;
            changed = true;
        }
    }
    if (!changed)
        return;
    if (d->pos > d->visible.size())
        d->pos = int(d->visible.size());
    if (d->listener) {
        d->listener->rowsReset();
        d->listener->currentChanged();
    }
}

void Recordset::MoveFirst()
{
    d->requireOpen();
    d->writeCurrent();
    d->moveTo(0);
}

void Recordset::MoveNext()
{
    d->requireOpen();
    if (d->onDeleted) {
        d->moveTo(d->pos); // the row that followed the deleted one now stands there
        return;
    }
    if (eof())
        throw StoreError(QStringLiteral("已在最后一条记录之后,不能再向后移动。"));
    d->writeCurrent();
    d->moveTo(d->pos + 1);
}

void Recordset::MovePrevious()
{
    d->requireOpen();
    if (d->onDeleted) {
        d->moveTo(d->pos - 1);
        return;
    }
    if (bof())
        throw StoreError(QStringLiteral("已在第一条记录之前,不能再向前移动。"));
    d->writeCurrent();
    d->moveTo(d->pos - 1);
}

void Recordset::MoveLast()
{
    d->requireOpen();
    if (d->visible.isEmpty())
        throw StoreError(QStringLiteral("记录集中没有记录,不能移到最后一条。"));
    d->writeCurrent();
    d->moveTo(int(d->visible.size()) - 1);
}

int Recordset::AbsolutePosition() const
{
    if (!d->isOpen || d->visible.isEmpty() || d->onDeleted)
        return kPosUnknown;
    if (d->pos < 0)
        return kPosBOF;
    if (d->pos >= d->visible.size())
        return kPosEOF;
    return d->pos + 1;
}

void Recordset::setAbsolutePosition(int position)
{
    d->requireOpen();
    if (position < 1 || position > d->visible.size())
        throw StoreError(QStringLiteral("没有第 %1 条记录(共 %2 条)。")
                             .arg(position)
                             .arg(d->visible.size()));
    if (position - 1 != d->pos || d->onDeleted)
        d->writeCurrent();
    d->moveTo(position - 1);
}

void Recordset::setFilter(const QString& criteriaText)
{
    d->requireOpen();
    Criteria criteria;
    const QString text = criteriaText.trimmed();
    if (!text.isEmpty()) {
        static const QRegularExpression form(
            QStringLiteral(R"(^(\[[^\]]+\]|"[^"]+"|[\w$]+)(?:\s+(like)\s+|\s*(=)\s*)(?:'((?:[^']|'')*)'|(-?\d+(?:\.\d+)?))$)"),
            QRegularExpression::CaseInsensitiveOption
                | QRegularExpression::UseUnicodePropertiesOption);
        const QRegularExpressionMatch m = form.match(text);
        if (!m.hasMatch())
            throw StoreError(QStringLiteral("无法理解筛选条件“%1”。").arg(criteriaText));
        criteria.field = d->ordinalOf(m.captured(1));
        if (criteria.field < 0)
            throw StoreError(QStringLiteral("筛选条件中的字段“%1”不在记录集中。").arg(m.captured(1)));
        const bool like = !m.captured(2).isEmpty();
        if (m.capturedStart(5) >= 0) {
            criteria.kind = Criteria::Kind::Equals;
            criteria.numeric = true;
            criteria.number = m.captured(5).toDouble();
        } else {
            QString literal = m.captured(4);
            literal.replace(QStringLiteral("''"), QStringLiteral("'"));
            static const QRegularExpression wildcard(QStringLiteral("[%*]"));
            if (!like || !literal.contains(wildcard)) {
                criteria.kind = Criteria::Kind::Equals;
                criteria.text = literal;
            } else {
                const QStringList pieces = literal.split(wildcard);
                // '%text%': the finder's search on every keystroke, a plain contains.
                if (pieces.size() == 3 && pieces.first().isEmpty() && pieces.last().isEmpty()) {
                    criteria.kind = Criteria::Kind::Contains;
                    criteria.text = pieces.at(1);
                } else {
                    criteria.kind = Criteria::Kind::Pattern;
                    criteria.segments = pieces;
                    criteria.anchoredStart = !pieces.first().isEmpty();
                    criteria.anchoredEnd = !pieces.last().isEmpty();
                    if (!criteria.anchoredStart)
                        criteria.segments.removeFirst();
                    if (!criteria.anchoredEnd)
                        criteria.segments.removeLast();
                }
            }
        }
    }
    d->writeCurrent();
    d->criteria = criteria;
    d->filter = criteriaText;
    d->rebuildVisible();
    d->pos = 0;
    d->onDeleted = false;
    if (d->listener) {
        d->listener->rowsReset();
        d->listener->currentChanged();
    }
}

QString Recordset::Filter() const
{
    return d->filter;
}

QVariant Recordset::valueAt(int visibleRow, int ordinal) const
{
    d->requireOrdinal(ordinal);
    if (visibleRow < 0 || visibleRow >= d->visible.size())
        throw StoreError(QStringLiteral("没有第 %1 行。").arg(visibleRow + 1));
    return d->rows.at(d->visible.at(visibleRow)).values.at(ordinal);
}

void Recordset::setValueAt(int visibleRow, int ordinal, const QVariant& value)
{
    d->requireOrdinal(ordinal);
    if (visibleRow != d->pos || d->onDeleted)
        setAbsolutePosition(visibleRow + 1);
    setField(ordinal, value);
}

int Recordset::currentVisibleRow() const
{
    return d->hasCurrent() && d->isOpen ? d->pos : -1;
}

void Recordset::setListener(RecordsetListener* listener)
{
    d->listener = listener;
}

QString Recordset::connectionName() const
{
    return d->connectionName;
}

QString Recordset::baseTable() const
{
    return d->baseTable;
}
