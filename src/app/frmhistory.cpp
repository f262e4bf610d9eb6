// The history window: filters, the list of changes, before and after, and restoring one.
#include "frmhistory.h"

#include "editcommands.h"

#include "base/seams.h"
#include "store/catalogue.h"
#include "store/currentdb.h"
#include "store/storeerror.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Turns one stored row, a JSON object, into a line per column, in the key order QJsonObject keeps.
// Text that is empty or does not parse gives an empty object and so the single line (无), which is
// how a missing side of a change is shown.
QString rowText(const QString& json)
{
    const QJsonObject row = QJsonDocument::fromJson(json.toUtf8()).object();
    QStringList lines;
    for (auto it = row.begin(); it != row.end(); ++it) {
        // A JSON null becomes a null QVariant and shows as (空), so it stays distinct from an empty
        // string, which leaves nothing after the colon. Both texts go through one arg call, so a
        // %1 inside a value is not substituted again.
        const QVariant value = it.value().toVariant();
        lines << QStringLiteral("  %1:%2").arg(it.key(), value.isNull() ? QStringLiteral("(空)") : value.toString());
    }
    return lines.isEmpty() ? QStringLiteral("  (无)") : lines.join(QLatin1Char('\n'));
}

// The external mark has no colon because it is bracketed itself. Kinds without a case get no
// prefix, leaving the bare operation text.
QString kindPrefix(history::ChangeKind kind)
{
    switch (kind) {
    case history::ChangeKind::Undo:
        return QStringLiteral("撤销:");
    case history::ChangeKind::Redo:
        return QStringLiteral("重做:");
    case history::ChangeKind::Restore:
        return QStringLiteral("恢复:");
    case history::ChangeKind::Import:
        return QStringLiteral("导入:");
    case history::ChangeKind::External:
        return QStringLiteral("(其他程序)");
    default:
        return QString();
    }
}

} // namespace

frmHistory::frmHistory(EditCommands* commands, QWidget* parent)
    : QWidget(parent, Qt::Window), mCommands(commands)
{
    setObjectName(QStringLiteral("frmHistory"));
    setWindowTitle(QStringLiteral("历史记录"));
    // Closing destroys the window, so a pointer kept elsewhere must not be used after that unless
    // it tracks deletion, as QPointer does.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(860, 560);

    mBuilding = new QLineEdit(this);
    mBuilding->setObjectName(QStringLiteral("txtBuilding"));
    mTable = new QComboBox(this);
    mTable->setObjectName(QStringLiteral("cboTable"));
    // The item's data, not its label, goes into the filter; for 全部 that data is empty. A category
    // uses its display name as both.
    mTable->addItem(QStringLiteral("全部"), QString());
    mTable->addItem(QStringLiteral("地图图标"), QStringLiteral("tblMap"));
    for (const Category& category : Catalogue())
        mTable->addItem(category.displayName, category.displayName);
    mWho = new QLineEdit(this);
    mWho->setObjectName(QStringLiteral("txtWho"));
    mFrom = new QLineEdit(this);
    mFrom->setObjectName(QStringLiteral("txtFrom"));
    mFrom->setPlaceholderText(QStringLiteral("2026-01-01"));
    mTo = new QLineEdit(this);
    mTo->setObjectName(QStringLiteral("txtTo"));
    mTo->setPlaceholderText(QStringLiteral("2026-12-31 18:00"));
    auto* cmdQuery = new QPushButton(QStringLiteral("查询(&Q)"), this);
    cmdQuery->setObjectName(QStringLiteral("cmdQuery"));

    auto* filters = new QFormLayout;
    filters->addRow(QStringLiteral("建筑:"), mBuilding);
    filters->addRow(QStringLiteral("类别:"), mTable);
    filters->addRow(QStringLiteral("桌面或用户:"), mWho);
    auto* span = new QHBoxLayout;
    span->addWidget(mFrom);
    span->addWidget(new QLabel(QStringLiteral("至"), this));
    span->addWidget(mTo);
    span->addWidget(cmdQuery);
    filters->addRow(QStringLiteral("时间(UTC):"), span);

    mList = new QTableWidget(0, 6, this);
    mList->setObjectName(QStringLiteral("lstChanges"));
    mList->setHorizontalHeaderLabels({QStringLiteral("时间(UTC)"), QStringLiteral("桌面"), QStringLiteral("用户"),
                                      QStringLiteral("操作"), QStringLiteral("类别"), QStringLiteral("名称")});
    mList->setSelectionBehavior(QAbstractItemView::SelectRows);
    mList->setSelectionMode(QAbstractItemView::SingleSelection);
    mList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    mList->verticalHeader()->hide();
    mList->horizontalHeader()->setStretchLastSection(true);

    mDetails = new QPlainTextEdit(this);
    mDetails->setObjectName(QStringLiteral("txtDetails"));
    mDetails->setReadOnly(true);
    mDetails->setMaximumHeight(150);

    mCmdRestore = new QPushButton(QStringLiteral("恢复到这次修改之前(&R)"), this);
    mCmdRestore->setObjectName(QStringLiteral("cmdRestore"));
    // Stays disabled until showDetails finds a row that can be restored.
    mCmdRestore->setEnabled(false);
    auto* cmdClose = new QPushButton(QStringLiteral("关闭(&C)"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(mCmdRestore);
    buttons->addWidget(cmdClose);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(filters);
    layout->addWidget(mList, 1);
    layout->addWidget(mDetails);
    layout->addLayout(buttons);

    connect(cmdQuery, &QPushButton::clicked, this, &frmHistory::query);
    for (QLineEdit* box : {mBuilding, mWho, mFrom, mTo})
        connect(box, &QLineEdit::returnPressed, this, &frmHistory::query);
    // Connected after the box is filled: the first addItem already moves the index from -1 to 0
    // and would otherwise run a query while the window is half built.
    connect(mTable, &QComboBox::currentIndexChanged, this, &frmHistory::query);
    connect(mList, &QTableWidget::itemSelectionChanged, this, &frmHistory::showDetails);
    connect(mCmdRestore, &QPushButton::clicked, this, &frmHistory::restoreSelected);
    connect(cmdClose, &QPushButton::clicked, this, &QWidget::close);
    // An edit made elsewhere reruns the query with the filters as they stand, which also moves the
    // selection back to the first row. Without a commands object the list is refreshed only from
    // this window.
    if (mCommands)
        connect(mCommands, &EditCommands::changed, this, &frmHistory::query);
}

void frmHistory::showBuilding(const QString& building)
{
    // Setting the text does not emit returnPressed, so the query is run explicitly. The other
    // filters keep their values and still narrow the result.
    mBuilding->setText(building);
    query();
}

// Words the change for the list and the details. Any action other than summary, insert and delete
// is treated as a modification.
QString frmHistory::operationText(const history::Entry& e)
{
    if (e.action == QLatin1String("summary"))
        return e.note;
    const bool map = e.table.compare(QLatin1String("tblMap"), Qt::CaseInsensitive) == 0;
    QString what;
    if (e.action == QLatin1String("insert")) {
        what = map ? QStringLiteral("放置图标") : QStringLiteral("新增记录");
    } else if (e.action == QLatin1String("delete")) {
        what = map ? QStringLiteral("删除图标") : QStringLiteral("删除记录");
    } else if (map) {
        // The wording depends on which keys the after row holds, matched with exact case; the
        // before row is not compared. For example, an undo whose after row has Left and ItemName
        // reads 撤销:移动图标、改名.
        const QJsonObject changed = QJsonDocument::fromJson(e.after.toUtf8()).object();
        QStringList parts;
        if (changed.contains(QStringLiteral("Left")) || changed.contains(QStringLiteral("Top")))
            parts << QStringLiteral("移动图标");
        if (changed.contains(QStringLiteral("ItemName")))
            parts << QStringLiteral("改名");
        what = parts.isEmpty() ? QStringLiteral("修改图标") : parts.join(QStringLiteral("、"));
    } else {
        what = QStringLiteral("修改记录");
    }
    return kindPrefix(e.kind) + what;
}

void frmHistory::query()
{
    history::Filter filter;
    filter.building = mBuilding->text().trimmed();
    filter.table = mTable->currentData().toString();
    filter.who = mWho->text().trimmed();
    filter.from = mFrom->text().trimmed();
    filter.to = mTo->text().trimmed();
    try {
        // If reading throws, the assignment never happens, so the old entries and the rows on
        // screen still belong together when the handler returns.
        mEntries = history::ReadEntries(gCurrentDb().connectionName(), filter);
    } catch (const StoreError& e) {
        MsgBox(e.message());
        return;
    }
    // Row i of the list must stand for mEntries[i], so sorting has to stay off. Emptying the table
    // first also drops the old selection; otherwise selecting row 0 again might be no change, and
    // showDetails would not run to refill the details.
    mList->setRowCount(0);
    mList->setRowCount(int(mEntries.size()));
    for (int i = 0; i < mEntries.size(); ++i) {
        const history::Entry& e = mEntries.at(i);
        // Nineteen characters cover a time down to its seconds, as in 2026-01-01 18:00:00;
        // anything after that is cut.
        const QStringList cells = {e.at.left(19), e.desk, e.login, operationText(e),
                                   e.table.compare(QLatin1String("tblMap"), Qt::CaseInsensitive) == 0
                                       ? QStringLiteral("地图图标")
                                       : e.table,
                                   e.name.isEmpty() ? e.ctlName : e.name};
        for (int c = 0; c < cells.size(); ++c)
            mList->setItem(i, c, new QTableWidgetItem(cells.at(c)));
    }
    mList->resizeColumnsToContents();
    // Needed for an empty result, where no row is selected afterwards. Otherwise selectRow leads
    // to showDetails, which fills the details and sets the button again.
    mDetails->clear();
    mCmdRestore->setEnabled(false);
    // The newest change is the one most often looked for: it is shown at once.
    if (!mEntries.isEmpty())
        mList->selectRow(0);
}

// Gives 0 when nothing is selected. The current row can outlast a cleared selection, so both are
// checked.
qint64 frmHistory::selectedChange() const
{
    const int row = mList->currentRow();
    if (row < 0 || row >= mEntries.size() || mList->selectedItems().isEmpty())
        return 0;
    return mEntries.at(row).change;
}

void frmHistory::showDetails()
{
    const int row = mList->currentRow();
    // The selection can also change while query is emptying the table, so the row is checked
    // against the entries already loaded.
    if (row < 0 || row >= mEntries.size()) {
        mDetails->clear();
        mCmdRestore->setEnabled(false);
        return;
    }
    const history::Entry& e = mEntries.at(row);
    QString text = operationText(e);
    if (!e.ctlName.isEmpty())
        text += QStringLiteral("(%1)").arg(e.ctlName);
    // For a summary, operationText has already returned the note, so it is not added twice; a
    // summary also gets no before and after rows.
    if (!e.note.isEmpty() && e.action != QLatin1String("summary"))
        text += QStringLiteral(" %1").arg(e.note);
    if (e.action != QLatin1String("summary"))
        text += QStringLiteral("\n修改前:\n") + rowText(e.before) + QStringLiteral("\n修改后:\n") + rowText(e.after);
    mDetails->setPlainText(text);
    // This is where summaries are kept from being restored; restoreSelected itself tests only for
    // a nonzero change number.
    mCmdRestore->setEnabled(e.change > 0 && e.action != QLatin1String("summary"));
}

void frmHistory::restoreSelected()
{
    const qint64 change = selectedChange();
    if (change && mCommands)
        mCommands->restore(change);
}
