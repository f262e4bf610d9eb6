// frmMapFind: the building finder.
#include "frmmapfind.h"

#include "mapfindlistmodel.h"

#include "base/seams.h"
#include "base/twips.h"
#include "board/board.h"
#include "board/mapstore.h"
#include "icon/usritem.h"
#include "store/catalogue.h"
#include "store/currentdb.h"
#include "store/recordset.h"
#include "store/storeerror.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSet>
#include <QTreeView>

frmMapFind::frmMapFind(MapStore& store, Board* board, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      mStore(store), mBoard(board)
{
    setObjectName(QStringLiteral("frmMapFind"));
    setWindowTitle(QStringLiteral("地图查找"));
    setFixedSize(twipsToPixels(6540, this), twipsToPixels(4590, this));

    mLabel1 = new QLabel(QStringLiteral("双击数据表信息,地图定位对应信息"), this);
    mLabel1->setObjectName(QStringLiteral("Label1"));
    mLabel1->move(twipsToPixels(240, this), twipsToPixels(120, this));
    mLabel1->adjustSize();

    mTxtFind = new QLineEdit(QStringLiteral("Find"), this);
    mTxtFind->setObjectName(QStringLiteral("txtFind"));
    mTxtFind->setGeometry(twipsRect(240, 360, 2295, 270, this));

    mCmdFind = new QPushButton(QStringLiteral("查找"), this);
    mCmdFind->setObjectName(QStringLiteral("cmdFind"));
    mCmdFind->setGeometry(twipsRect(2640, 360, 1000, 300, this));

    mCmdAll = new QPushButton(QStringLiteral("返回"), this);
    mCmdAll->setObjectName(QStringLiteral("cmdAll"));
    mCmdAll->setGeometry(twipsRect(3720, 360, 1000, 300, this));

    mModel = new MapFindListModel(this);
    mLvW = new QTreeView(this);
    mLvW->setObjectName(QStringLiteral("lvW"));
    mLvW->setGeometry(twipsRect(240, 960, 6135, 3495, this));
    mLvW->setRootIsDecorated(false);
    mLvW->setItemsExpandable(false);
    // Every row has the same height; without this the view measures all rows on each search.
    mLvW->setUniformRowHeights(true);
    mLvW->setSelectionMode(QAbstractItemView::SingleSelection);
    mLvW->setSelectionBehavior(QAbstractItemView::SelectRows);
    mLvW->setEditTriggers(QAbstractItemView::NoEditTriggers);
    mLvW->setIconSize(QSize(16, 16));
    mLvW->header()->setStretchLastSection(true);
    mLvW->header()->setSectionsMovable(false);
    mLvW->setModel(mModel);
    // The double-click acts on the selected entry wherever in the list it lands.
    mLvW->viewport()->installEventFilter(this);

    // Connected after the initial text is set: "Find" is not a search.
    connect(mTxtFind, &QLineEdit::textChanged, this, &frmMapFind::txtFind_Change);
    connect(mCmdFind, &QPushButton::clicked, this, &frmMapFind::cmdFind_Click);
    connect(mCmdAll, &QPushButton::clicked, this, &frmMapFind::cmdAll_Click);
}

frmMapFind::~frmMapFind()
{
    // Destroyed with its parent without having been closed: the rows still go.
    releaseRecordset();
}

void frmMapFind::releaseRecordset()
{
    // The list reads from the recordset, so it lets go first.
    mModel->clear();
    if (mMapRecordset && mMapRecordset->State() != 0)
        mMapRecordset->Close();
    mMapRecordset.reset();
}

void frmMapFind::centreOverMainWindow()
{
    QRect over;
    QMargins frame;
    if (const QWidget* main = parentWidget()) {
        over = main->frameGeometry();
        const QRect inner = main->geometry();
        frame = QMargins(inner.left() - over.left(), inner.top() - over.top(),
                         over.right() - inner.right(), over.bottom() - inner.bottom());
    } else if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        over = screen->availableGeometry();
    } else {
        return;
    }
    // Before the first show the window manager has not framed the window yet; its frame
    // will be as wide as the main window's.
    const QRect outer = isVisible() ? frameGeometry() : geometry().marginsAdded(frame);
    const int left = over.width() / 2 + over.left() - outer.width() / 2;
    const int top = over.height() / 2 + over.top() - outer.height() / 2;
    move(left, top);
}

void frmMapFind::selectFindText()
{
    mTxtFind->setFocus(Qt::OtherFocusReason);
    mTxtFind->selectAll();
}

bool frmMapFind::Form_Load()
{
    centreOverMainWindow();
    try {
        auto opened = mStore.openMapList();
        releaseRecordset();
        mMapRecordset = std::move(opened);
        mHasRepeatedKeys = hasRepeatedKeys(*mMapRecordset);
    } catch (const StoreError& e) {
        // The old rows would no longer match what the user asked for: show nothing, say why.
        releaseRecordset();
        showStoreFailure(e.message());
        return false;
    }
    ListViewLoad();
    return true;
}

void frmMapFind::ListViewLoad()
{
    Recordset* rs = mMapRecordset.get();
    if (!rs || rs->State() == 0 || rs->RecordCount() == 0) {
        mModel->clear();
        return;
    }
    const int nameField = rs->fieldIndex(QStringLiteral("ItemName"));
    const int keyField = rs->fieldIndex(QStringLiteral("CtlName"));
    const int count = rs->RecordCount();

    // A key already listed is refused, as the list has always refused it, and the row is left
    // out. The rows do not change while the recordset is open, so when it was read without a
    // repeated CtlName no row can be refused: the list is then every filtered row.
    if (!mHasRepeatedKeys) {
        mModel->setRows(rs, keyField, nameField, true);
        return;
    }
    QVector<int> rows;
    rows.reserve(count);
    QSet<QString> listed; // CtlNames; every key is "key" + CtlName, so these decide alike
    listed.reserve(count);
    for (int row = 0; row < count; ++row) {
        const qsizetype before = listed.size();
        listed.insert(rs->valueAt(row, keyField).toString());
        if (listed.size() != before)
            rows.push_back(row);
    }
    mModel->setRows(rs, keyField, nameField, false, std::move(rows));
}

void frmMapFind::followStore(const QStringList& keys)
{
    if (mUnloaded || !mMapRecordset || mMapRecordset->State() == 0)
        return;
    const QString filter = mMapRecordset->Filter();
    QString selectedKey;
    const QModelIndexList selected = mLvW->selectionModel()->selectedRows();
    if (!selected.isEmpty())
        selectedKey = mModel->key(selected.first().row());
    const int scrolled = mLvW->verticalScrollBar()->value();

    if (keys.isEmpty() || keys.size() > MapStore::kKeysPerRead) {
        std::unique_ptr<Recordset> opened;
        bool repeated = false;
        try {
            opened = mStore.openMapList();
            repeated = hasRepeatedKeys(*opened); // over every row, as when it is loaded
            if (!filter.isEmpty())
                opened->setFilter(filter);
        } catch (const StoreError&) {
            return;
        }
        releaseRecordset();
        mMapRecordset = std::move(opened);
        mHasRepeatedKeys = repeated;
    } else {
        // Only the told rows are read; the others stay as they were.
        std::unique_ptr<Recordset> fresh;
        try {
            fresh = mStore.openMapList(keys);
        } catch (const StoreError&) {
            return;
        }
        mModel->clear(); // the list reads the rows being replaced
        Recordset& rs = *mMapRecordset;
        try {
            rs.setFilter(QString());
            rs.replaceRows(rs.fieldIndex(QStringLiteral("CtlName")), keys, *fresh);
            mHasRepeatedKeys = hasRepeatedKeys(rs); // over every row, as when it is loaded
            rs.setFilter(filter);
        } catch (const StoreError&) {
            // Both are open with the same fields and the filter was read before: not reached.
        }
        fresh->Close();
    }
    ListViewLoad();

    for (int row = 0; !selectedKey.isEmpty() && row < mModel->rowCount(); ++row) {
        if (mModel->key(row) == selectedKey) {
            mLvW->selectionModel()->select(mModel->index(row),
                                           QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            mLvW->selectionModel()->setCurrentIndex(mModel->index(row), QItemSelectionModel::NoUpdate);
            break;
        }
    }
    mLvW->verticalScrollBar()->setValue(scrolled);
}

bool frmMapFind::hasRepeatedKeys(const Recordset& rs)
{
    const int keyField = rs.fieldIndex(QStringLiteral("CtlName"));
    const int count = rs.RecordCount();
    QSet<QString> seen;
    seen.reserve(count);
    for (int row = 0; row < count; ++row) {
        const qsizetype before = seen.size();
        seen.insert(rs.valueAt(row, keyField).toString());
        if (seen.size() == before)
            return true;
    }
    return false;
}

void frmMapFind::Form_Unload()
{
    if (mUnloaded)
        return;
    mUnloaded = true;
    releaseRecordset();
}

QString frmMapFind::ParseItemKey(const QString& key, QString& indexText)
{
    QString result;
    for (const Category& category : Catalogue()) {
        if (key.contains(category.arrayName, Qt::CaseSensitive)) {
            QString rest = key;
            rest.remove(category.arrayName, Qt::CaseSensitive);
            rest.remove(QStringLiteral("key"), Qt::CaseSensitive);
            indexText = rest;
            result = category.arrayName;
        }
    }
    return result;
}

Recordset* frmMapFind::MapRecordset() const
{
    return mMapRecordset.get();
}

MapFindListModel* frmMapFind::listModel() const
{
    return mModel;
}

bool frmMapFind::isUnloaded() const
{
    return mUnloaded;
}

void frmMapFind::txtFind_Change(const QString& text)
{
    if (text.isEmpty()) {
        Form_Load();
        return;
    }
    if (!mMapRecordset || mMapRecordset->State() == 0) {
        mModel->clear();
        return;
    }
    try {
        mMapRecordset->setFilter(QStringLiteral("ItemName LIKE ")
                                 + QuotedLiteral(QLatin1Char('%') + text + QLatin1Char('%')));
    } catch (const StoreError& e) {
        mModel->clear();
        showStoreFailure(e.message());
        return;
    }
    ListViewLoad();
}

void frmMapFind::cmdFind_Click()
{
    // The search runs as the text changes; this button has never done anything.
}

void frmMapFind::cmdAll_Click()
{
    Form_Load();
}

void frmMapFind::lvW_DblClick()
{
    if (mModel->rowCount() == 0)
        return;
    const QModelIndexList selected = mLvW->selectionModel()->selectedRows();
    if (selected.isEmpty())
        return;

    QString indexText;
    const QString arrayName = ParseItemKey(mModel->key(selected.first().row()), indexText);
    if (!arrayName.isEmpty()) {
        if (mBoard) {
            for (usrItem* control : mBoard->iconControls()) {
                if (control && control->Name() == arrayName
                    && QString::number(control->Index()) == indexText)
                    control->View(true);
            }
        }
    }
    close();
}

void frmMapFind::closeEvent(QCloseEvent* event)
{
    Form_Unload();
    event->accept();
}

bool frmMapFind::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == mLvW->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        // The press before it has already selected the entry under the pointer.
        event->accept();
        lvW_DblClick();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void frmMapFind::showStoreFailure(const QString& reason)
{
    MsgBox(QStringLiteral("无法读取地图图标表 tblMap：") + reason);
}
