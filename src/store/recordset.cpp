// Recordset: every row of a query held in memory, a current row among the rows the filter
// lets through, moves, and the notices a grid or a data control follows.
#include "recordset.h"
#include "recordset_p.h"

#include "criteria.h"
#include "engine.h"
#include "row.h"
#include "rowwriter.h"
#include "simpleselect.h"
#include "storeerror.h"
#include "storesql.h"
#include "transaction.h"

#include <QHash>
#include <QSet>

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

    // A select on one table that the writer can find is replaced by a form rewritten with that
    // table's key, so each row can later be written back. Any other statement runs as given and
    // leaves the recordset without a base table.
    QString source = statement;
    SimpleSelect simple;
    if (parseSimpleSelect(statement, &simple) && d.writer.findTable(db, simple.table))
        source = rewrittenSelect(simple, d.writer.key());
    // Must agree with the source chosen above: one hidden column for the rewritten select, none
    // for the statement as written.
    const int hidden = d.writer.table().isEmpty() ? 0 : 1;

    EngineOf(db).readRows(db, source, params, hidden, statement, &d.fieldNames, &d.rows);
    // Needs the field names that readRows has just filled in.
    d.writer.matchFields(d.fieldNames);
    d.rebuildVisible();
    // With no rows, 0 is also visible.size(), so an empty result is at EOF and BOF at once.
    d.pos = 0;
    return rs;
}

int Recordset::State() const
{
    return d->isOpen ? 1 : 0;
}

// A second call returns early and sends no notice. Field names, filter text and connection name
// outlive the rows.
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

// Both ends are reported when no row is visible. Just after a deletion neither is while rows
// remain: with the last of three rows deleted, pos is 2 and so is the size, yet EOF shows only
// once MoveNext has been called.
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
    // An ordinal out of range gives an empty text here, where Fields throws.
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
    // pos counts filtered rows and visible turns it into an index into rows: if the filter passes
    // rows 2 and 5, pos 1 reads rows 5.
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
    if (!d->writer.writesField(ordinal))
        throw StoreError(QStringLiteral("字段“%1”不是表 %2 的列,不能修改。")
                             .arg(d->fieldNames.at(ordinal), d->writer.table()));
    Row& row = d->currentRow();
    // The values as read are saved on the first edit only; saving them again on a second edit
    // would replace them with values already changed.
    if (!row.isNew && !row.dirty)
        row.original = row.values;
    row.values[ordinal] = value;
    // A new row already counts as pending through isNew, so it needs no dirty mark.
    if (!row.isNew)
        row.dirty = true;
    if (d->listener)
        d->listener->valueChanged(d->pos, ordinal);
}

void Recordset::AddNew()
{
    d->requireOpen();
    d->requireWritable();
    // Comes before anything is appended, so a failed write of the old current row throws and adds
    // nothing.
    d->writeCurrent();
    Row row;
    row.values.resize(d->fieldNames.size());
    row.isNew = true;
    d->rows.append(row);
    // The new row is shown without being tested against the filter, and stays visible until the
    // list is next rebuilt.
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
    // Looks through all rows, not only those the filter shows. The indexes stay valid because
    // nothing is inserted or removed before they are used below.
    QVector<int> pending;
    for (int i = 0; i < d->rows.size(); ++i) {
        if (d->rows.at(i).pending())
            pending << i;
    }
    if (pending.isEmpty())
        return;
    // Checked only once something is pending, so the call does nothing on a recordset that cannot
    // be written and has no changes.
    d->requireWritable();
    const QSqlDatabase db =
        storesql::database(viaConnection.isEmpty() ? d->connectionName : viaConnection);
    // A savepoint inside a caller's transaction on viaConnection, a transaction of its own
    // otherwise: either every row is written or none, and the rows are one change.
    Transaction transaction(db.connectionName());
    // The written rows are held aside until the commit has succeeded. If a write or the commit
    // throws, the rows in memory keep their edits and are still pending.
    QVector<Row> written;
    for (int index : pending)
        written << d->writer.write(db, d->rows.at(index));
    transaction.commit();
    for (int k = 0; k < pending.size(); ++k)
        d->applyWritten(pending.at(k), written.at(k));
}

void Recordset::Delete(const QString& viaConnection)
{
    d->requireCurrent();
    d->requireWritable();
    const int index = d->visible.at(d->pos);
    const Row& row = d->rows.at(index);
    // A new row was never written, so it is only dropped from memory. If the removal from the
    // table throws, the row stays here too.
    if (!row.isNew)
        d->writer.remove(
            storesql::database(viaConnection.isEmpty() ? d->connectionName : viaConnection), row);
    // The reference row must not be used after this, since its element is erased.
    const int place = d->eraseRow(index);
    // pos is left alone. After deleting the row at 1, the one from 2 stands at 1, so MoveNext goes
    // to 1 and MovePrevious to 0.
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
    // Runs backwards because eraseRow shifts the later indexes down, which would make a forward
    // loop skip a row.
    for (int i = int(d->rows.size()) - 1; i >= 0; --i) {
        Row& row = d->rows[i];
        if (row.isNew) {
            const int place = d->eraseRow(i);
            // A row removed above the current one moves it up a place. If the current row is
            // itself the new one, pos stays: three rows plus a new one at pos 3 leave pos 3 of 3,
            // which is EOF.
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

// On an empty recordset this does not throw, unlike MoveLast; the position is simply EOF and BOF.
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
    // Stepping from the last row to EOF is allowed; only a further step throws. From BOF, pos goes
    // from -1 to 0, the first row.
    if (eof())
        throw StoreError(QStringLiteral("已在最后一条记录之后,不能再向后移动。"));
    d->writeCurrent();
    d->moveTo(d->pos + 1);
}

void Recordset::MovePrevious()
{
    d->requireOpen();
    if (d->onDeleted) {
        // The row before the deleted one has not shifted. If the first row was deleted this gives
        // -1, which is BOF.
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
    // An empty recordset is at both ends, so it reports neither kPosBOF nor kPosEOF.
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
    // Setting the position already held leaves a pending edit unwritten, though the listener is
    // still told.
    if (position - 1 != d->pos || d->onDeleted)
        d->writeCurrent();
    d->moveTo(position - 1);
}

void Recordset::setFilter(const QString& criteriaText)
{
    d->requireOpen();
    // Parsed first, so a criteria that cannot be read throws before anything is written or
    // changed.
    const Criteria criteria = Criteria::parse(criteriaText, d->fieldNames);
    // Must come before the rebuild, while pos still refers to the old visible list.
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

void Recordset::replaceRows(int keyField, const QStringList& keys, Recordset& fresh)
{
    d->requireOrdinal(keyField);
    fresh.d->requireOpen();
    if (fresh.d->fieldNames.size() != d->fieldNames.size())
        throw StoreError(QStringLiteral("两个记录集的字段不同。"));
    // All checks stand before fresh is emptied, so a throw from them leaves both recordsets as
    // they were.
    for (const Row& row : std::as_const(d->rows)) {
        if (row.pending())
            throw StoreError(QStringLiteral("记录集中有尚未写入的更改。"));
    }
    // Keys are compared as text, so a number 7 in the field matches "7".
    const QSet<QString> told(keys.begin(), keys.end());
    QHash<QString, QVector<Row>> freshOf;
    QStringList freshOrder;
    // Groups the fresh rows by key, noting the order in which keys first appear. Rows whose key
    // was not asked for are dropped.
    for (Row& row : fresh.d->rows) {
        const QString key = row.values.at(keyField).toString();
        if (!told.contains(key))
            continue;
        if (!freshOf.contains(key))
            freshOrder << key;
        freshOf[key].push_back(std::move(row));
    }
    fresh.d->rows.clear();
    fresh.d->visible.clear();

    QVector<Row> rows;
    rows.reserve(d->rows.size() + freshOrder.size());
    const auto takeFresh = [&](const QString& key) {
        const auto it = freshOf.find(key);
        if (it == freshOf.end())
            return;
        for (Row& row : *it)
            rows.push_back(std::move(row));
        // Erasing the group makes later old rows with the same key vanish without adding anything.
        // With keys {B}, old rows A B B C and fresh B1 B2 B3 give A B1 B2 B3 C.
        freshOf.erase(it);
    };
    for (Row& row : d->rows) {
        const QString key = row.values.at(keyField).toString();
        if (told.contains(key))
            takeFresh(key);
        else
            rows.push_back(std::move(row));
    }
    // Groups already placed are gone from freshOf, so this appends only the keys that had no old
    // row, in fresh's order.
    for (const QString& key : std::as_const(freshOrder))
        takeFresh(key);
    d->rows = std::move(rows);
    // visible still holds indexes into the old rows, so it must be rebuilt before any read.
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
    // A bad column throws here, before the move below can write a pending edit.
    d->requireOrdinal(ordinal);
    // Skipped on the current row, so several cells edited in one row gather into a single pending
    // edit with no currentChanged between them.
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
    return d->writer.table();
}
