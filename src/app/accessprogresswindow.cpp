// The conversion's progress window.
#include "accessprogresswindow.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QVBoxLayout>

// Shows a conversion that runs in two passes, a copy and then a check, with one list row per table
// and one bar over both. The constructor lays out the widgets; each showProgress call rewrites the
// row its table index points to and works out the bar from the same report, so the widgets hold
// the only state. Nothing here runs an event loop, so the caller has to let events through for a
// change to be painted.
AccessProgressWindow::AccessProgressWindow(const QString& accessPath, QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setWindowTitle(QStringLiteral("转换 Access 数据库"));
    setWindowModality(Qt::ApplicationModal);
    mHeading = new QLabel(QStringLiteral("正在把“%1”转换为本程序的数据库,原文件不会被改动。")
                              .arg(QDir::toNativeSeparators(QFileInfo(accessPath).fileName())),
                          this);
    mHeading->setWordWrap(true);
    mTables = new QListWidget(this);
    mTables->setSelectionMode(QAbstractItemView::NoSelection);
    mTables->setFocusPolicy(Qt::NoFocus);
    mBar = new QProgressBar(this);
    // A range of 0 to 0 would make Qt show a busy animation; 0 to 1 at value 0 is an empty bar
    // until the first report.
    mBar->setRange(0, 1);
    mBar->setValue(0);
    mStatus = new QLabel(QStringLiteral("正在打开文件……"), this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(mHeading);
    layout->addWidget(mTables, 1);
    layout->addWidget(mBar);
    layout->addWidget(mStatus);
    resize(460, 360);
}

void AccessProgressWindow::showProgress(const AccessImportProgress& p)
{
    const bool copying = p.phase == AccessImportProgress::Phase::Copying;
    // Adds empty rows up to tableIndex, so item() below finds one. The check pass meets the rows
    // of the copy and overwrites them.
    while (mTables->count() <= p.tableIndex)
        mTables->addItem(QString());
    QString line;
    if (copying)
        line = p.tableDone ? QStringLiteral("%1:已复制 %2 行").arg(p.table).arg(p.rows)
                           : QStringLiteral("%1:正在复制 %2 / %3 行").arg(p.table).arg(p.rows).arg(p.tableRows);
    else
        line = p.tableDone ? QStringLiteral("%1:%2 行,已逐行核对").arg(p.table).arg(p.rows)
                           : QStringLiteral("%1:正在核对 %2 / %3 行").arg(p.table).arg(p.rows).arg(p.tableRows);
    QListWidgetItem* item = mTables->item(p.tableIndex);
    item->setText(line);
    mTables->scrollToItem(item);

    // Each table is one step of the copy and one of the check.
    mBar->setRange(0, 2 * qMax(p.tableCount, 1));
    // With 5 tables the range is 0 to 10: finishing the copy of table index 2 gives 0 + 2 + 1 = 3,
    // and finishing its check gives 5 + 2 + 1 = 8.
    mBar->setValue((copying ? 0 : p.tableCount) + p.tableIndex + (p.tableDone ? 1 : 0));
    mStatus->setText(copying ? QStringLiteral("第 1 步(共 2 步):复制各表")
                             : QStringLiteral("第 2 步(共 2 步):把新数据库与原文件逐值核对"));
}

QStringList AccessProgressWindow::lines() const
{
    QStringList texts;
    for (int i = 0; i < mTables->count(); ++i)
        texts << mTables->item(i)->text();
    return texts;
}

void AccessProgressWindow::closeEvent(QCloseEvent* event)
{
    // A refused close leaves the window standing until its owner destroys it.
    event->ignore();
}
