// The grid's model: reads and edits the data control's recordset in place, never copying rows.
#pragma once

#include <QAbstractTableModel>
#include <QSet>

class DataControl;
class Recordset;

class RecordGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit RecordGridModel(DataControl* dataControl, QObject* parent = nullptr);
    ~RecordGridModel() override;

    // Columns the grid shows but does not let the user edit (the record number).
    void setReadOnlyColumns(const QSet<int>& ordinals);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

signals:
    // An edit the recordset refused; the form shows it as the data control's error.
    void editFailed(const QString& description);

private:
    Recordset* openRecordset() const;
    void reset();

    DataControl* mDataControl = nullptr;
    QSet<int> mReadOnly;
};
