// 文件 → 导入…: a spreadsheet's first rows, the category, which column gives each field and the
// map position, and what a name already there does; the import itself runs in importSheetNow.
#pragma once

#include "store/exchange/sheetimport.h"

#include <QDialog>
#include <QVector>

class QButtonGroup;
class QComboBox;
class QTableWidget;
class QFormLayout;
class QScrollArea;

class ImportDialog : public QDialog {
    Q_OBJECT
public:
    // sheet: the file's rows as read; connectionName: the database the fields are read from.
    ImportDialog(const QString& fileName, const Sheet& sheet, const QString& connectionName, QWidget* parent = nullptr);

    // The plan as the clerk set it.
    ImportPlan plan() const;

private:
    void categoryChosen();
    void fitFields();
    QComboBox* columnChooser(int chosen);

    const Sheet& mSheet;
    QString mConnectionName;
    ImportPlan mGuess;
    QComboBox* mCategory = nullptr;
    QFormLayout* mFields = nullptr;
    QScrollArea* mFieldsScroll = nullptr;
    QWidget* mFieldsBox = nullptr;
    QVector<QComboBox*> mSources;
    QComboBox* mLeft = nullptr;
    QComboBox* mTop = nullptr;
    QComboBox* mLongitude = nullptr;
    QComboBox* mLatitude = nullptr;
    QButtonGroup* mExisting = nullptr;
};
