// The finder's list model.
#include "mapfindlistmodel.h"

#include "app/artwork.h"

#include <utility>

MapFindListModel::MapFindListModel(QObject* parent)
    : QAbstractListModel(parent), mPicture(FinderItemPicture())
{
}

int MapFindListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(mEntries.size());
}

QVariant MapFindListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= mEntries.size())
        return {};
    const Entry& entry = mEntries.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return entry.text;
    case Qt::DecorationRole:
        return mPicture;
    case KeyRole:
        return QStringLiteral("key") + entry.ctlName;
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

void MapFindListModel::setEntries(QVector<Entry> entries)
{
    beginResetModel();
    mEntries = std::move(entries);
    endResetModel();
}

void MapFindListModel::clear()
{
    setEntries({});
}

QString MapFindListModel::key(int row) const
{
    return row >= 0 && row < mEntries.size() ? QStringLiteral("key") + mEntries.at(row).ctlName
                                             : QString();
}

QString MapFindListModel::text(int row) const
{
    return row >= 0 && row < mEntries.size() ? mEntries.at(row).text : QString();
}
