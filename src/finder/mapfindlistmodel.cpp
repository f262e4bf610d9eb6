// The finder's list model.
#include "mapfindlistmodel.h"

#include "base/artwork.h"
#include "store/recordset.h"

#include <utility>

// Rows are served from a borrowed recordset: setRows stores the pointer, the two column positions
// and a count, and data() goes through text() or key() to field(), which fetches the value.
// clear() is setRows without a source, so filling and emptying reset the view alike. The recordset
// is not owned, so clear() must come before it is destroyed.
MapFindListModel::MapFindListModel(QObject* parent)
    : QAbstractListModel(parent), mPicture(FinderItemPicture())
{
}

int MapFindListModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat: an entry used as parent has no rows.
    return parent.isValid() ? 0 : mCount;
}

QVariant MapFindListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= mCount)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return text(index.row());
    case Qt::DecorationRole:
        return mPicture;
    case KeyRole:
        return key(index.row());
    default:
        return {};
    }
}

QVariant MapFindListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && section == 0 && role == Qt::DisplayRole)
        return QStringLiteral("建筑物名称");
    return QAbstractListModel::headerData(section, orientation, role);
}

Qt::ItemFlags MapFindListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

void MapFindListModel::setRows(const Recordset* source, int keyField, int nameField,
                               bool listAll, QVector<int> rows)
{
    beginResetModel();
    mSource = source;
    mKeyField = keyField;
    mNameField = nameField;
    mListAll = listAll && source;
    mRows = std::move(rows);
    // The count is fixed here, inside the reset, so it changes only when the view is told, even if
    // a new filter changes RecordCount() first.
    mCount = !source ? 0 : mListAll ? source->RecordCount() : int(mRows.size());
    endResetModel();
}

void MapFindListModel::clear()
{
    setRows(nullptr, -1, -1, false);
}

QString MapFindListModel::field(int row, int ordinal) const
{
    if (!mSource || row < 0 || row >= mCount || ordinal < 0 || mSource->State() == 0)
        return {};
    // With mRows {0, 2}, list row 1 reads source row 2; with mListAll both numbers are the same.
    const int sourceRow = mListAll ? row : mRows.at(row);
    // Between a new filter and the refill that follows it the rows may have moved on.
    if (sourceRow >= mSource->RecordCount())
        return {};
    return mSource->valueAt(sourceRow, ordinal).toString();
}

QString MapFindListModel::key(int row) const
{
    if (!mSource || row < 0 || row >= mCount)
        return {};
    // An unreadable CtlName leaves just "key", while a row out of range gives an empty string.
    return QStringLiteral("key") + field(row, mKeyField);
}

QString MapFindListModel::text(int row) const
{
    return field(row, mNameField);
}
