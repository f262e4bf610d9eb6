// 历史记录: the changes of the history, newest first, with filters (a building, a category, a
// desk or user, a time span), each one's values before and after, and 恢复, which writes the
// selected change's inverse (a deleted building back at its place, a move put back, an
// overwritten value restored).
#pragma once

#include "store/changehistory.h"

#include <QWidget>

class EditCommands;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

class frmHistory : public QWidget {
    Q_OBJECT
public:
    explicit frmHistory(EditCommands* commands, QWidget* parent = nullptr);

    // Shows the changes of one building (a part of its name or key); empty: every change.
    void showBuilding(const QString& building);
    // Reads the changes again with the filters as they stand.
    void query();

    QTableWidget* list() const { return mList; }
    QPlainTextEdit* details() const { return mDetails; }
    QLineEdit* buildingBox() const { return mBuilding; }
    QComboBox* tableBox() const { return mTable; }
    QLineEdit* whoBox() const { return mWho; }
    QLineEdit* fromBox() const { return mFrom; }
    QLineEdit* toBox() const { return mTo; }
    QPushButton* cmdRestore() const { return mCmdRestore; }
    // The change the selected line belongs to; 0 when none is selected.
    qint64 selectedChange() const;

    // The words a line shows for an entry's operation ("移动图标", "删除记录", ...).
    static QString operationText(const history::Entry& entry);

private:
    void showDetails();
    void restoreSelected();

    EditCommands* mCommands = nullptr;
    QLineEdit* mBuilding = nullptr;
    QComboBox* mTable = nullptr;
    QLineEdit* mWho = nullptr;
    QLineEdit* mFrom = nullptr;
    QLineEdit* mTo = nullptr;
    QTableWidget* mList = nullptr;
    QPlainTextEdit* mDetails = nullptr;
    QPushButton* mCmdRestore = nullptr;
    QVector<history::Entry> mEntries;
};
