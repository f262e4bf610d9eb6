// The grid's model over the data control's recordset.
#include "recordgridmodel.h"

#include "store/datacontrol.h"
#include "store/recordset.h"
#include "store/storeerror.h"

RecordGridModel::RecordGridModel(DataControl* dataControl, QObject* parent)
    : QAbstractTableModel(parent)
    , mDataControl(dataControl)
{
    connect(mDataControl, &DataControl::recordsetChanged, this, &RecordGridModel::reset);
    // The recordset reports inserts and removals after they happened, so a begin/end pair
    // would be told too late; a reset is cheap because nothing is copied.
    connect(mDataControl, &DataControl::rowInserted, this, &RecordGridModel::reset);
    connect(mDataControl, &DataControl::rowRemoved, this, &RecordGridModel::reset);
    connect(mDataControl, &DataControl::valueChanged, this, [this](int row, int column) {
        const QModelIndex changed = index(row, column);
        if (changed.isValid())
            emit dataChanged(changed, changed, {Qt::DisplayRole, Qt::EditRole});
    });
}

RecordGridModel::~RecordGridModel() = default;

void RecordGridModel::setReadOnlyColumns(const QSet<int>& ordinals)
{
    mReadOnly = ordinals;
}

Recordset* RecordGridModel::openRecordset() const
{
    Recordset* rs = mDataControl->recordset();
    return rs && rs->State() != 0 ? rs : nullptr;
}

void RecordGridModel::reset()
{
    beginResetModel();
    endResetModel();
}

int RecordGridModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    Recordset* rs = openRecordset();
    return rs ? rs->RecordCount() : 0;
}

int RecordGridModel::columnCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    Recordset* rs = openRecordset();
    return rs ? rs->fieldCount() : 0;
}

QVariant RecordGridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    Recordset* rs = openRecordset();
    if (!rs)
        return {};
    try {
        const QVariant value = rs->valueAt(index.row(), index.column());
        if (value.isNull())
            return role == Qt::EditRole ? QVariant(QString()) : QVariant();
        return value.toString();
    } catch (const StoreError&) {
        // Deliberately empty: the view may ask for a row that a change under it has just
        // removed; the reset that follows asks again, and a failed edit is reported by setData.
        return {};
    }
}

bool RecordGridModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || role != Qt::EditRole || mReadOnly.contains(index.column()))
        return false;
    Recordset* rs = openRecordset();
    if (!rs)
        return false;
    try {
        // Leaving a cell unchanged must not make its record an edit to write.
        const QVariant current = rs->valueAt(index.row(), index.column());
        const QString text = value.toString();
        if (current.isNull() ? text.isEmpty() : current.toString() == text)
            return true;
        rs->setValueAt(index.row(), index.column(), text);
    } catch (const StoreError& e) {
        emit editFailed(e.message());
        return false;
    }
    return true;
}

QVariant RecordGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return section + 1;
    Recordset* rs = openRecordset();
    if (!rs || section < 0 || section >= rs->fieldCount())
        return {};
    return rs->fieldName(section);
}

Qt::ItemFlags RecordGridModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (!mReadOnly.contains(index.column()))
        f |= Qt::ItemIsEditable;
    return f;
}
