// The record form frame shared by the ten category forms, the view of its record commands; the
// per-form data comes from formdata.
#pragma once

#include "recorddesk.h"

#include "icon/opencontext.h"

#include <QVector>
#include <QWidget>
#include <memory>

struct Category;
struct FormData;
class DataControl;
class DataControlBar;
class QLabel;
class QLineEdit;
class QModelIndex;
class QPushButton;
class QTableView;
class Recordset;
class RecordCommands;
class RecordGridModel;

class RecordForm : public QWidget {
    Q_OBJECT
public:
    // Builds the controls at their design places; nothing is opened until Form_Load. desk:
    // what the form works with (the database, the board and its store, the main window).
    RecordForm(const Category& category, RecordDesk desk, QWidget* parent = nullptr);
    ~RecordForm() override;

    const Category& category() const { return mCategory; }
    const FormData& formData() const { return mData; }
    const RecordDesk& desk() const { return mDesk; }
    // The open context the form's load reads: the icon it is opened from; empty from the menu.
    const OpenContext& openContext() const { return mOpenContext; }
    void setOpenContext(const OpenContext& context) { mOpenContext = context; }

    // The caption of the icon the form was opened from; empty when opened from the menu.
    QString Tag() const;
    void setTag(const QString& tag);

    DataControlBar* datPrimaryRS() const { return mDatPrimaryRS; }
    DataControl* dataControl() const;
    // The data control's open recordset, or nullptr.
    Recordset* recordset() const;
    QTableView* grdDataGrid() const { return mGrdDataGrid; }
    QWidget* picButtons() const { return mPicButtons; }
    int txtFieldsCount() const { return int(mTxtFields.size()); }
    QLineEdit* txtFields(int index) const { return mTxtFields.value(index); }
    QLabel* lblLabels(int index) const { return mLblLabels.value(index); }
    // The text box bound to the category's name column.
    int nameBoxIndex() const { return mNameBoxIndex; }
    QLineEdit* nameBox() const { return txtFields(mNameBoxIndex); }
    QPushButton* cmdAdd() const { return mCmdAdd; }
    QPushButton* cmdUpdate() const { return mCmdUpdate; }
    QPushButton* cmdDelete() const { return mCmdDelete; }
    QPushButton* cmdClose() const { return mCmdClose; }

    // Hands what the user typed in the bound boxes to the current record (in memory; a move
    // or a command writes it). False, after the data control's error event, when refused.
    bool commitTextBoxes();

    // Before the form closes (its close button, its close box, or the end of the program):
    // when it holds an edit that is not written yet (typed into a bound box or a grid cell),
    // asks whether to keep it. 是 writes it as 更新 writes it on a form opened from an icon
    // (the icon and its row renamed too), else as a move writes it; 否 drops it. False, and
    // the form stays with the edit, on 取消 or when the write failed. True at once without one.
    bool askToKeepEdit();

    void Form_Load();
    void Form_Resize();
    void Form_Unload();

    void cmdAdd_Click();
    void cmdUpdate_Click();
    void cmdDelete_Click();
    void cmdClose_Click();
    void datPrimaryRS_Error(const QString& description);
    void datPrimaryRS_MoveComplete();

signals:
    // The form was closed; it is deleted soon after and must not be shown again.
    void unloaded();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildControls();
    void placeBottomStrips();
    void bindColumns();
    QString boundText(int ordinal, QString* failure) const;
    void showCurrentRecord();
    void showColumn(int ordinal);
    void selectCurrentRow();
    void onCurrentChanged();
    void onRecordsetChanged();
    void onGridRowChanged(const QModelIndex& current);
    QString nameText() const;
    void commitGridEditor();
    bool mayLeaveRecord();
    bool nameEditedOnRecord() const;

    const Category& mCategory;
    const FormData& mData;
    RecordDesk mDesk;
    OpenContext mOpenContext;
    int mNameBoxIndex = -1;

    DataControlBar* mDatPrimaryRS = nullptr;
    QWidget* mPicButtons = nullptr;
    QPushButton* mCmdAdd = nullptr;
    QPushButton* mCmdUpdate = nullptr;
    QPushButton* mCmdDelete = nullptr;
    QPushButton* mCmdClose = nullptr;
    QTableView* mGrdDataGrid = nullptr;
    RecordGridModel* mGridModel = nullptr;
    QVector<QLineEdit*> mTxtFields;
    QVector<QLabel*> mLblLabels;
    QVector<int> mFieldOrdinals; // recordset ordinal of each box's column, -1 when missing
    std::unique_ptr<RecordCommands> mCommands; // on datPrimaryRS; holds the form's Tag

    // The grid's design place; left and top never change, width and height follow the form.
    float mGridLeft = 0;
    float mGridTop = 0;
    float mGridWidth = 0;
    float mGridHeight = 0;

    // The current record's name as it was when it became current: a move from a record whose
    // name differs renames the icon first on a form opened from an icon.
    QString mArrivedName;
    bool mCommitting = false;
    bool mSelectingRow = false;
};

// The first step of every record form's load: topmost, centred over the main window, the
// open context read into the Tags and the record source, the data control refreshed.
void PrepareRecordForm(RecordForm& form);
