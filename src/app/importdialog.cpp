// The import dialog: preview, category, columns to fields, position, names already there.
#include "importdialog.h"

#include "icon/usritem.h"

#include "store/catalogue.h"
#include "store/storeerror.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

constexpr int kPreviewRows = 10;

} // namespace

// Fills the window once from the sheet, then leaves the field rows to categoryChosen(), which
// rebuilds them for each category. The sheet is held by reference, not copied, and its header is
// read again at every category change, so the caller's Sheet must outlive the dialog.
ImportDialog::ImportDialog(const QString& fileName, const Sheet& sheet, const QString& connectionName, QWidget* parent)
    : QDialog(parent), mSheet(sheet), mConnectionName(connectionName)
{
    setObjectName(QStringLiteral("frmImport"));
    setWindowTitle(QStringLiteral("导入 - %1").arg(fileName));
    resize(760, 600);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("“%1”共 %2 行，前 %3 行：")
                                     .arg(fileName).arg(sheet.rowCount()).arg(std::min<qsizetype>(kPreviewRows, sheet.rowCount())), this));
    // The table is cut to the smaller of the two counts: a sheet of 3 rows gives 3 lines, one of
    // 5000 gives 10.
    auto* preview = new QTableWidget(int(std::min<qsizetype>(kPreviewRows, sheet.rowCount())), int(sheet.header.size()), this);
    preview->setObjectName(QStringLiteral("grdPreview"));
    preview->setHorizontalHeaderLabels(sheet.header);
    preview->setEditTriggers(QAbstractItemView::NoEditTriggers);
    for (int r = 0; r < preview->rowCount(); ++r) {
        for (int c = 0; c < preview->columnCount(); ++c)
            preview->setItem(r, c, new QTableWidgetItem(sheet.shown(r, c)));
    }
    preview->setMaximumHeight(220);
    layout->addWidget(preview);

    auto* top = new QFormLayout;
    mCategory = new QComboBox(this);
    mCategory->setObjectName(QStringLiteral("cboCategory"));
    for (const Category& category : Catalogue())
        mCategory->addItem(category.displayName);
    top->addRow(QStringLiteral("导入到类别："), mCategory);
    layout->addLayout(top);

    mFieldsScroll = new QScrollArea(this);
    mFieldsScroll->setObjectName(QStringLiteral("scrFields"));
    // Lets the scroll area resize mFieldsBox with its layout, as the rows are replaced after the
    // box has been put in.
    mFieldsScroll->setWidgetResizable(true);
    mFieldsBox = new QWidget(mFieldsScroll);
    mFields = new QFormLayout(mFieldsBox);
    mFieldsScroll->setWidget(mFieldsBox);
    layout->addWidget(mFieldsScroll);

    auto* existing = new QGroupBox(QStringLiteral("类别中已有同名记录时"), this);
    auto* existingLayout = new QVBoxLayout(existing);
    mExisting = new QButtonGroup(this);
    auto* skip = new QRadioButton(QStringLiteral("跳过这一行（在报告中列出）"), existing);
    auto* update = new QRadioButton(QStringLiteral("用这一行更新那条记录"), existing);
    skip->setChecked(true);
    // The ids are what plan() reads back: 1 means update, anything else means skip.
    mExisting->addButton(skip, 0);
    mExisting->addButton(update, 1);
    existingLayout->addWidget(skip);
    existingLayout->addWidget(update);
    layout->addWidget(existing);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("导入"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // Connected only after the list is filled, because the first addItem() already changes the
    // current index and would build the rows too early.
    connect(mCategory, &QComboBox::currentIndexChanged, this, &ImportDialog::categoryChosen);
    // The category whose name column the header names, else the first.
    for (const Category& category : Catalogue()) {
        // 名称 as a name column does not select a category, even when the header has it. The
        // position serves as the list index, so it must agree with the order of Catalogue().
        if (sheet.header.contains(category.nameColumn) && category.nameColumn != QStringLiteral("名称")) {
            mCategory->setCurrentIndex(category.position);
            break;
        }
    }
    // Needed when the index stayed at 0, since no change signal is sent then.
    categoryChosen();
}

// Each entry carries its sheet column as data, with -1 for not imported. That entry comes first,
// so column c stands at index c + 1: a guess of 2 selects entry 3, and -1 selects entry 0.
QComboBox* ImportDialog::columnChooser(int chosen)
{
    auto* box = new QComboBox(mFieldsBox);
    box->addItem(QStringLiteral("（不导入）"), -1);
    for (qsizetype c = 0; c < mSheet.header.size(); ++c)
        box->addItem(mSheet.header.at(c), int(c));
    box->setCurrentIndex(chosen + 1);
    return box;
}

void ImportDialog::categoryChosen()
{
    // removeRow() also deletes the row's label and chooser, so the pointers in mSources are
    // dropped straight afterwards.
    while (mFields->rowCount() > 0)
        mFields->removeRow(0);
    mSources.clear();
    try {
        // The list was filled in catalogue order, so its index finds the category directly.
        mGuess = GuessImportPlan(mConnectionName, Catalogue().at(mCategory->currentIndex()), mSheet.header);
    } catch (const StoreError& error) {
        mFields->addRow(new QLabel(error.message(), mFieldsBox));
        mGuess = ImportPlan{};
        return;
    }
    for (qsizetype f = 0; f < mGuess.fields.size(); ++f) {
        QComboBox* box = columnChooser(mGuess.sources.at(f));
        box->setObjectName(QStringLiteral("cboField_") + mGuess.fields.at(f));
        // Kept in the order of mGuess.fields, which lets plan() write each choice back by the same
        // index.
        mSources << box;
        mFields->addRow(mGuess.fields.at(f) + QStringLiteral("："), box);
    }
    mLeft = columnChooser(mGuess.leftColumn);
    mLeft->setObjectName(QStringLiteral("cboLeft"));
    mTop = columnChooser(mGuess.topColumn);
    mTop->setObjectName(QStringLiteral("cboTop"));
    mFields->addRow(QStringLiteral("地图位置 Left（缇）："), mLeft);
    mFields->addRow(QStringLiteral("地图位置 Top（缇）："), mTop);
    // Or the building's longitude and latitude, on a georeferenced map.
    mLongitude = columnChooser(mGuess.longitudeColumn);
    mLongitude->setObjectName(QStringLiteral("cboLongitude"));
    mLatitude = columnChooser(mGuess.latitudeColumn);
    mLatitude->setObjectName(QStringLiteral("cboLatitude"));
    mFields->addRow(QStringLiteral("或 经度（WGS 84）："), mLongitude);
    mFields->addRow(QStringLiteral("或 纬度（WGS 84）："), mLatitude);
    fitFields();
}

void ImportDialog::fitFields()
{
    // Every chooser in sight without scrolling, the last ones (the position) included, as far
    // as the screen has room; beyond that the list scrolls.
    const int wanted = mFieldsBox->sizeHint().height() + 2 * mFieldsScroll->frameWidth();
    const QScreen* screen = this->screen();
    const int room = screen ? screen->availableGeometry().height() : wanted + height();
    const int others = std::max(0, height() - mFieldsScroll->height());
    // With 1040 pixels of room and 400 taken by the other parts, at most 560 are shown: a list
    // wanting 700 gets 560 and scrolls, one wanting 300 gets 300. The floor of 120 keeps a strip
    // usable on a low screen.
    const int shown = std::min(wanted, std::max(120, room - others - 80));
    mFieldsScroll->setMinimumHeight(shown);
    // Only ever grows the window, and after the new minimum is set, because sizeHint() takes it
    // in. The constructor's resize() sets WA_Resized, so this also runs before the first show.
    if (isVisible() || testAttribute(Qt::WA_Resized))
        resize(width(), std::max(height(), std::min(sizeHint().height(), room - 80)));
}

// Starts from the guess and overwrites the column choices with what the boxes hold now, so
// whatever has no chooser keeps its guessed value.
ImportPlan ImportDialog::plan() const
{
    ImportPlan plan = mGuess;
    for (qsizetype f = 0; f < mSources.size() && f < plan.sources.size(); ++f)
        plan.sources[f] = mSources.at(f)->currentData().toInt();
    if (mLeft && mTop) {
        plan.leftColumn = mLeft->currentData().toInt();
        plan.topColumn = mTop->currentData().toInt();
    }
    // Both position pairs go into the plan as chosen; no preference between them is settled here.
    if (mLongitude && mLatitude) {
        plan.longitudeColumn = mLongitude->currentData().toInt();
        plan.latitudeColumn = mLatitude->currentData().toInt();
    }
    plan.iconSize = usrItem::designSize();
    plan.existing = mExisting->checkedId() == 1 ? ImportPlan::Existing::Update : ImportPlan::Existing::Skip;
    return plan;
}
