// Recordset: one row brought in step with what another connection wrote, found by its key, the
// rest of the rows and the current one left as they are.
#include "recordset_p.h"

namespace {

// The first of rows, as read from the table under key; rows is left empty.
Row takeFirst(QVector<Row>& rows, qint64 key)
{
    Row row = std::move(rows.first());
    rows.clear();
    row.rowid = key;
    row.isNew = false;
    row.dirty = false;
    row.original.clear();
    return row;
}

} // namespace

Recordset::Followed Recordset::followRow(qint64 key, Recordset& fresh)
{
    d->requireOpen();
    fresh.d->requireOpen();
    if (!fresh.d->rows.isEmpty() && fresh.d->fieldNames.size() != d->fieldNames.size())
        throw StoreError(QStringLiteral("两个记录集的字段不同。"));
    int index = -1;
    for (int i = 0; i < d->rows.size(); ++i) {
        if (d->rows.at(i).rowid == key && !d->rows.at(i).isNew) {
            index = i;
            break;
        }
    }
    const bool gone = fresh.d->rows.isEmpty();
    if (index < 0) {
        if (gone)
            return Followed::Unchanged;
        Row row = takeFirst(fresh.d->rows, key);
        fresh.d->visible.clear();
        d->rows.append(std::move(row));
        const int added = int(d->rows.size()) - 1;
        const Criteria& c = d->criteria;
        if (c.kind != Criteria::Kind::All && !c.matches(d->rows.at(added).values.at(c.field)))
            return Followed::Added;
        // An EOF position stays past the end.
        const bool atEnd = d->pos == d->visible.size();
        d->visible.append(added);
        if (atEnd)
            d->pos = int(d->visible.size());
        if (d->listener)
            d->listener->rowInserted(int(d->visible.size()) - 1);
        return Followed::Added;
    }
    if (d->rows.at(index).pending())
        return Followed::EditKept;
    const bool wasCurrent = d->hasCurrent() && d->visible.at(d->pos) == index;
    if (gone) {
        const int place = d->eraseRow(index);
        if (place >= 0 && place < d->pos)
            --d->pos; // the same current row, one place up
        if (wasCurrent && d->pos >= d->visible.size())
            d->pos = int(d->visible.size()) - 1; // the removed last row's place: the row above
        if (wasCurrent && d->visible.isEmpty())
            d->pos = 0; // EOF and BOF
        if (d->listener) {
            if (place >= 0)
                d->listener->rowRemoved(place);
            if (wasCurrent)
                d->listener->currentChanged();
        }
        return wasCurrent ? Followed::RemovedCurrent : Followed::Removed;
    }
    Row row = takeFirst(fresh.d->rows, key);
    fresh.d->visible.clear();
    if (row.values == d->rows.at(index).values)
        return Followed::Unchanged;
    d->applyWritten(index, row);
    return Followed::Replaced;
}

qint64 Recordset::currentKey() const
{
    if (!d->isOpen || !d->hasCurrent())
        return 0;
    const Row& row = d->rows.at(d->visible.at(d->pos));
    return row.isNew ? 0 : row.rowid;
}
