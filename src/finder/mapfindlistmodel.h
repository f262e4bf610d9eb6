// The finder's list: the listed rows of the finder's recordset, shown by name with a small
// picture and known by their key ("key" followed by CtlName).
#pragma once

#include <QAbstractListModel>
#include <QPixmap>
#include <QString>
#include <QVector>

class Recordset;

class MapFindListModel : public QAbstractListModel {
    Q_OBJECT
public:
    // The entry's key ("key" followed by the row's CtlName).
    static constexpr int KeyRole = Qt::UserRole + 1;

    explicit MapFindListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Lists the recordset's filtered rows: every one (rows empty and listAll), or those at the
    // given positions among them, in that order. Values are read from the recordset when the
    // view asks, so a refill on every keystroke copies nothing. The recordset must stay open
    // and keep its filter until the next set or clear.
    void setRows(const Recordset* source, int keyField, int nameField, bool listAll,
                 QVector<int> rows = {});
    // Lists nothing and lets go of the recordset.
    void clear();

    QString key(int row) const;
    QString text(int row) const;

private:
    QString field(int row, int ordinal) const;

    const Recordset* mSource = nullptr;
    int mKeyField = -1;
    int mNameField = -1;
    bool mListAll = false;
    int mCount = 0;
    QVector<int> mRows;
    QPixmap mPicture;
};
