// The record form frame: controls, bound boxes and grid, load/resize/unload, the buttons that
// run the record commands, and the data-control events.
#include "recordform.h"

#include "datacontrolbar.h"
#include "formdata.h"
#include "recordcommands.h"
#include "recordexport.h"
#include "recordgridmodel.h"

#include "base/banner.h"
#include "base/mainwindow.h" // ShowHistoryOf
#include "base/seams.h"
#include "base/topmost.h"
#include "base/twips.h"
#include "store/catalogue.h"
#include "store/currentdb.h"
#include "store/datacontrol.h"
#include "store/recordset.h"
#include "store/storeerror.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimer>

namespace {

QString displayText(const QVariant& value)
{
    return value.isNull() ? QString() : value.toString();
}

// A text the store must keep as text: an empty box stands for an empty name, never NULL.
QString nonNullText(const QString& text)
{
    return text.isNull() ? QStringLiteral("") : text;
}

} // namespace

RecordForm::RecordForm(const Category& category, RecordDesk desk, QWidget* parent)
    : QWidget(parent)
    , mCategory(category)
    , mData(RecordFormData(category.position))
    , mDesk(std::move(desk))
{
    setObjectName(category.formName);
    setWindowTitle(category.displayName);
    setAttribute(Qt::WA_DeleteOnClose);
    mNameBoxIndex = int(mData.fieldColumns.indexOf(category.nameColumn));
    buildControls();
    // The record's own history, from the form's context menu.
    auto* history = new QAction(QStringLiteral("历史记录"), this);
    history->setObjectName(QStringLiteral("mnuRecordHistory"));
    connect(history, &QAction::triggered, this, [this] { ShowHistoryOf(nameText()); });
    addAction(history);
    AddShownRecordsCommands(*this);
    setContextMenuPolicy(Qt::ActionsContextMenu);
}

RecordForm::~RecordForm()
{
    // Closing the window moves the focus out of a box, which would call back into this
    // half-destroyed form; and the grid must let go of the model before the data control goes.
    for (QLineEdit* box : std::as_const(mTxtFields))
        disconnect(box, nullptr, this, nullptr);
    disconnect(dataControl(), nullptr, this, nullptr);
    disconnect(mDatPrimaryRS, nullptr, this, nullptr);
    mGrdDataGrid->setModel(nullptr);
}

DataControl* RecordForm::dataControl() const
{
    return mDatPrimaryRS->engine();
}

Recordset* RecordForm::recordset() const
{
    return mCommands->recordset();
}

QString RecordForm::Tag() const
{
    return mCommands->Tag();
}

void RecordForm::setTag(const QString& tag)
{
    mCommands->setTag(tag);
}

void RecordForm::buildControls()
{
    const QSize client(twipsToPixels(mData.clientWidth, this), twipsToPixels(mData.clientHeight, this));
    resize(client);

    for (int i = 0; i < mData.fieldColumns.size(); ++i) {
        const QString column = mData.fieldColumns.at(i);
        const float top = mData.fieldTops.at(i);

        auto* label = new QLabel(column + QLatin1Char(':'), this);
        label->setObjectName(QStringLiteral("lblLabels_%1").arg(i));
        label->setProperty("index", i);
        label->setGeometry(twipsRect(kLabelLeft, top, kLabelWidth, kLabelHeight, this));
        mLblLabels.append(label);

        auto* box = new QLineEdit(this);
        box->setObjectName(QStringLiteral("txtFields_%1").arg(i));
        box->setProperty("index", i);
        box->setProperty("dataField", column);
        box->setGeometry(twipsRect(kTextLeft, top, kTextWidth, kTextHeight, this));
        connect(box, &QLineEdit::editingFinished, this, [this] { commitTextBoxes(); });
        mTxtFields.append(box);
    }
    // The record number is the store's; it is shown, never edited.
    if (!mTxtFields.isEmpty())
        mTxtFields.first()->setEnabled(false);

    mGridLeft = mData.gridLeft;
    mGridTop = mData.gridTop;
    mGridWidth = mData.gridWidth;
    mGridHeight = mData.gridHeight;
    mGrdDataGrid = new QTableView(this);
    mGrdDataGrid->setObjectName(QStringLiteral("grdDataGrid"));
    mGrdDataGrid->setGeometry(twipsRect(mGridLeft, mGridTop, mGridWidth, mGridHeight, this));
    mGrdDataGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    mGrdDataGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    mGrdDataGrid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                                  | QAbstractItemView::AnyKeyPressed);
    mGrdDataGrid->setWordWrap(false);
    // Fixed row heights keep a table of any length cheap to lay out and scroll.
    mGrdDataGrid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    mGrdDataGrid->verticalHeader()->setDefaultSectionSize(twipsToPixels(270, this));

    mPicButtons = new QWidget(this);
    mPicButtons->setObjectName(QStringLiteral("picButtons"));
    const auto addButton = [this](const QString& name, const QString& caption, float left) {
        auto* button = new QPushButton(caption, mPicButtons);
        button->setObjectName(name);
        button->setGeometry(twipsRect(left, 0, kButtonWidth, kButtonHeight, this));
        return button;
    };
    mCmdAdd = addButton(QStringLiteral("cmdAdd"), QStringLiteral("添加(&A)"), 59);
    mCmdUpdate = addButton(QStringLiteral("cmdUpdate"), QStringLiteral("更新(&U)"), 1239);
    mCmdDelete = addButton(QStringLiteral("cmdDelete"), QStringLiteral("删除(&D)"), 2419);
    mCmdClose = addButton(QStringLiteral("cmdClose"), QStringLiteral("关闭(&C)"), 3600);
    mCmdAdd->hide();
    connect(mCmdAdd, &QPushButton::clicked, this, &RecordForm::cmdAdd_Click);
    connect(mCmdUpdate, &QPushButton::clicked, this, &RecordForm::cmdUpdate_Click);
    connect(mCmdDelete, &QPushButton::clicked, this, &RecordForm::cmdDelete_Click);
    connect(mCmdClose, &QPushButton::clicked, this, &RecordForm::cmdClose_Click);

    mDatPrimaryRS = new DataControlBar(this);
    DataControl* dc = mDatPrimaryRS->engine();
    dc->setRecordSource(mData.recordSource);
    mCommands = std::make_unique<RecordCommands>(*dc, mData.deletePrompt, mDesk);
    placeBottomStrips();

    mGridModel = new RecordGridModel(dc, this);
    connect(mGridModel, &RecordGridModel::editFailed, this, &RecordForm::datPrimaryRS_Error);
    connect(dc, &DataControl::error, this, &RecordForm::datPrimaryRS_Error);
    connect(dc, &DataControl::moveComplete, this, &RecordForm::onCurrentChanged);
    connect(dc, &DataControl::recordsetChanged, this, &RecordForm::onRecordsetChanged);
    connect(dc, &DataControl::rowRemoved, this, [this] { onCurrentChanged(); });
    connect(dc, &DataControl::rowInserted, this, [this] { onCurrentChanged(); });
    connect(dc, &DataControl::valueChanged, this, [this](int row, int column) {
        Recordset* rs = recordset();
        if (!mCommitting && rs && row == rs->currentVisibleRow())
            showColumn(column);
    });
    mDatPrimaryRS->setMoveGuard([this] { return mayLeaveRecord(); });
}

void RecordForm::placeBottomStrips()
{
    // Both strips are aligned to the bottom edge over the full width, the data control lowest.
    const double width = pixelsToTwips(this->width(), this);
    const double height = pixelsToTwips(this->height(), this);
    mDatPrimaryRS->setGeometry(twipsRect(0, height - kDataControlHeight, width, kDataControlHeight, this));
    mPicButtons->setGeometry(
        twipsRect(0, height - kDataControlHeight - kButtonStripHeight, width, kButtonStripHeight, this));
}

void RecordForm::Form_Load()
{
    PrepareRecordForm(*this);
    if (Tag().isEmpty() && nameBox())
        nameBox()->setEnabled(false);

    // Binding the grid: it reads the data control's recordset through the model.
    mGrdDataGrid->setModel(mGridModel);
    connect(mGrdDataGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current, const QModelIndex&) { onGridRowChanged(current); });
    onRecordsetChanged();
}

void RecordForm::Form_Resize()
{
    placeBottomStrips();
    const double scaleWidth = pixelsToTwips(width(), this);
    const double scaleHeight = pixelsToTwips(height(), this);

    mGridWidth = float(scaleWidth);
    const double gridHeight =
        scaleHeight - mGridTop - kDataControlHeight - 30 - kButtonStripHeight;
    // Too low a form leaves the grid at its last valid height.
    if (gridHeight >= 0)
        mGridHeight = float(gridHeight);
    mGrdDataGrid->setGeometry(twipsRect(mGridLeft, mGridTop, mGridWidth, mGridHeight, this));
}

void RecordForm::Form_Unload()
{
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
}

void RecordForm::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Form_Resize();
}

void RecordForm::closeEvent(QCloseEvent* event)
{
    if (!askToKeepEdit()) {
        event->ignore();
        return;
    }
    Form_Unload();
    event->accept();
    emit unloaded();
}

// --- bound controls -------------------------------------------------------------------------

void RecordForm::bindColumns()
{
    mFieldOrdinals.clear();
    Recordset* rs = recordset();
    for (const QString& column : mData.fieldColumns)
        mFieldOrdinals.append(rs ? rs->fieldIndex(column) : -1);
    QSet<int> readOnly;
    if (!mFieldOrdinals.isEmpty() && mFieldOrdinals.first() >= 0)
        readOnly.insert(mFieldOrdinals.first());
    // The name is changed through the name box alone: disabled on a form opened from the menu,
    // so that a record an icon bears is not renamed behind the icon's back; and on a form
    // opened from an icon it renames the icon with the record.
    const int nameOrdinal = mFieldOrdinals.value(mNameBoxIndex, -1);
    if (nameOrdinal >= 0)
        readOnly.insert(nameOrdinal);
    mGridModel->setReadOnlyColumns(readOnly);
}

// What a bound box shows of the current record's column: empty when there is no current
// record or the recordset lacks the column. Those are the only refusals a read can meet, so
// one that happens all the same is a real failure: its reason goes to *failure (the first
// kept) for the data control's error event, and the box shows empty.
QString RecordForm::boundText(int ordinal, QString* failure) const
{
    Recordset* rs = recordset();
    if (!rs || ordinal < 0 || ordinal >= rs->fieldCount() || rs->currentVisibleRow() < 0)
        return QString();
    try {
        return displayText(rs->Fields(ordinal));
    } catch (const StoreError& e) {
        if (failure->isEmpty())
            *failure = e.message();
        return QString();
    }
}

void RecordForm::showCurrentRecord()
{
    QString failure;
    for (int i = 0; i < mTxtFields.size(); ++i)
        mTxtFields[i]->setText(boundText(mFieldOrdinals.value(i, -1), &failure));
    mArrivedName = boundText(mFieldOrdinals.value(mNameBoxIndex, -1), &failure);
    if (!failure.isEmpty())
        datPrimaryRS_Error(failure);
}

void RecordForm::showColumn(int ordinal)
{
    Recordset* rs = recordset();
    if (!rs || rs->currentVisibleRow() < 0)
        return;
    QString failure;
    for (int i = 0; i < mTxtFields.size(); ++i) {
        if (mFieldOrdinals.value(i, -1) != ordinal || mTxtFields[i]->isModified())
            continue;
        mTxtFields[i]->setText(boundText(ordinal, &failure));
    }
    if (!failure.isEmpty())
        datPrimaryRS_Error(failure);
}

bool RecordForm::commitTextBoxes()
{
    if (mCommitting)
        return true;
    Recordset* rs = recordset();
    QString failure;
    mCommitting = true;
    for (int i = 0; i < mTxtFields.size(); ++i) {
        QLineEdit* box = mTxtFields[i];
        if (!box->isModified())
            continue;
        const int ordinal = mFieldOrdinals.value(i, -1);
        try {
            if (!rs || ordinal < 0 || rs->currentVisibleRow() < 0)
                throw StoreError(QStringLiteral("没有当前记录,无法修改。"));
            const QVariant current = rs->Fields(ordinal);
            const QString text = nonNullText(box->text());
            if (current.isNull() ? !text.isEmpty() : current.toString() != text)
                rs->setField(ordinal, text);
            box->setModified(false);
        } catch (const StoreError& e) {
            if (failure.isEmpty())
                failure = e.message();
            // What could not be taken is put back, so the box shows the record as it is.
            box->setText(boundText(ordinal, &failure));
        }
    }
    mCommitting = false;
    if (!failure.isEmpty()) {
        datPrimaryRS_Error(failure);
        return false;
    }
    return true;
}

void RecordForm::selectCurrentRow()
{
    QItemSelectionModel* selection = mGrdDataGrid->selectionModel();
    if (!selection || mGrdDataGrid->model() != mGridModel)
        return;
    Recordset* rs = recordset();
    const int row = rs ? rs->currentVisibleRow() : -1;
    mSelectingRow = true;
    if (row >= 0 && row < mGridModel->rowCount()) {
        const int column = qMax(0, selection->currentIndex().column());
        const QModelIndex index = mGridModel->index(row, column);
        selection->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        mGrdDataGrid->scrollTo(index);
    } else {
        selection->clearSelection();
        selection->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    }
    mSelectingRow = false;
}

void RecordForm::onCurrentChanged()
{
    showCurrentRecord();
    selectCurrentRow();
    if (mData.hasMoveComplete)
        datPrimaryRS_MoveComplete();
}

void RecordForm::onRecordsetChanged()
{
    bindColumns();
    onCurrentChanged();
}

void RecordForm::onGridRowChanged(const QModelIndex& current)
{
    if (mSelectingRow || !current.isValid())
        return;
    Recordset* rs = recordset();
    if (!rs || current.row() == rs->currentVisibleRow())
        return;
    if (mayLeaveRecord())
        dataControl()->moveToRow(current.row());
    // A refused move keeps the record; the grid is put back on it once this change is over.
    if (recordset() && recordset()->currentVisibleRow() != current.row())
        QTimer::singleShot(0, this, &RecordForm::selectCurrentRow);
}

QString RecordForm::nameText() const
{
    return nameBox() ? nonNullText(nameBox()->text()) : QStringLiteral("");
}

bool RecordForm::nameEditedOnRecord() const
{
    Recordset* rs = recordset();
    const int ordinal = mFieldOrdinals.value(mNameBoxIndex, -1);
    if (!rs || ordinal < 0 || !rs->editPending())
        return false;
    QString failure;
    return boundText(ordinal, &failure) != mArrivedName;
}

bool RecordForm::mayLeaveRecord()
{
    commitTextBoxes();
    // A move writes the record it leaves. On a form opened from an icon a new name goes with
    // the icon and its row, as 更新 writes it; a rename that fails keeps the record.
    if (!Tag().isEmpty() && nameEditedOnRecord())
        return mCommands->updateRecord(nameText());
    return true;
}

void RecordForm::commitGridEditor()
{
    // A cell being edited holds its text in its editor until the editor closes.
    if (QWidget* editor = mGrdDataGrid->indexWidget(mGrdDataGrid->currentIndex()))
        QMetaObject::invokeMethod(mGrdDataGrid, "commitData", Qt::DirectConnection,
                                  Q_ARG(QWidget*, editor));
}

bool RecordForm::askToKeepEdit()
{
    commitGridEditor();
    commitTextBoxes();
    Recordset* rs = recordset();
    if (!rs || !rs->editPending())
        return true;
    // The user sees which form asks, also when the program is ending from the main window.
    if (isVisible()) {
        raise();
        activateWindow();
    }
    const MsgAnswer answer =
        MsgBox(QStringLiteral("“%1”中有尚未保存的修改,是否保存?").arg(windowTitle()),
               MsgButtons::YesNoCancelQuestion, AppBanner());
    if (answer == MsgAnswer::Cancel)
        return false;
    if (answer == MsgAnswer::No) {
        rs->CancelUpdate();
        return true;
    }
    QString moveFailure;
    if (mCommands->keepEdit(nameText(), &moveFailure))
        return true;
    if (!moveFailure.isEmpty())
        datPrimaryRS_Error(moveFailure);
    return false;
}

// --- commands -------------------------------------------------------------------------------

void RecordForm::cmdAdd_Click()
{
    if (!commitTextBoxes())
        return;
    mCommands->addRecord();
}

void RecordForm::cmdUpdate_Click()
{
    if (!commitTextBoxes())
        return;
    mCommands->updateRecord(nameText());
}

void RecordForm::cmdDelete_Click()
{
    if (!commitTextBoxes())
        return;
    if (mCommands->deleteRecord([this] { return nameText(); }))
        onCurrentChanged();
}

void RecordForm::cmdClose_Click()
{
    close();
}

// --- data control events --------------------------------------------------------------------

void RecordForm::datPrimaryRS_Error(const QString& description)
{
    MsgBox(QStringLiteral("Data error event hit err:") + description, MsgButtons::Ok, QString());
}

void RecordForm::datPrimaryRS_MoveComplete()
{
    Recordset* rs = recordset();
    if (!rs)
        return;
    mDatPrimaryRS->setCaption(QStringLiteral("Record: ") + QString::number(rs->AbsolutePosition()));
}

// --- preparation ----------------------------------------------------------------------------

void PrepareRecordForm(RecordForm& form)
{
    SetTopMost(&form, -1);

    if (QWidget* main = form.desk().window) {
        const QRect outer = main->frameGeometry();
        const QRect own = form.frameGeometry();
        const float mainLeft = float(pixelsToTwips(outer.x(), main));
        const float mainTop = float(pixelsToTwips(outer.y(), main));
        const float mainWidth = float(pixelsToTwips(outer.width(), main));
        const float mainHeight = float(pixelsToTwips(outer.height(), main));
        const float formWidth = float(pixelsToTwips(own.width(), &form));
        const float formHeight = float(pixelsToTwips(own.height(), &form));
        const float left = mainLeft + mainWidth / 2 - formWidth / 2;
        const float top = mainTop + mainHeight / 2 - formHeight / 2;
        form.move(twipsToPixels(left, &form), twipsToPixels(top, &form));
    }

    const OpenContext& context = form.openContext();
    form.setTag(context.itemName);

    const QList<DataControl*> controls = form.findChildren<DataControl*>();
    for (DataControl* control : controls) {
        if (form.desk().database)
            form.desk().database(); // the shared database is what makes the connection string
        control->setConnectionString(gConnectionString);
        control->setTag(context.ctlName + QLatin1Char('|') + QString::number(context.ctlIndex));
        if (!context.filter.isEmpty())
            control->setRecordSource(control->RecordSource() + QStringLiteral(" where ") + context.filter);
        control->Refresh();
    }
}
