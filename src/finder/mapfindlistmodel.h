// The finder's list: one entry per listed tblMap row, with its key, its name and a small picture.
#pragma once

#include <QAbstractListModel>
#include <QPixmap>
#include <QString>
#include <QVector>

class MapFindListModel : public QAbstractListModel {
    Q_OBJECT
public:
    // The entry's key ("key" followed by the row's CtlName).
    static constexpr int KeyRole = Qt::UserRole + 1;

    // The key is kept without its "key" prefix, which key() adds: no text is built per row
    // while the list refills on every keystroke.
    struct Entry {
        QString ctlName;
        QString text;
    };

    explicit MapFindListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Replaces every entry with one reset, so a view relayouts once per search, not per row.
    void setEntries(QVector<Entry> entries);
    void clear();

    QString key(int row) const;
    QString text(int row) const;

private:
    QVector<Entry> mEntries;
    QPixmap mPicture;
};
