// frmMain: building the board and the menus, start-up, resizing and closing.
#include "frmmain.h"

#include "databaseindicator.h"
#include "editcommands.h"
#include "boardregistry.h"
#include "filemenu.h"
#include "firstpaint.h"
#include "frmabout.h"
#include "frmhistory.h"
#include "lockwait.h"
#include "scenelabel.h"

#include "base/artwork.h"
#include "base/banner.h"
#include "base/mainwindow.h"
#include "base/modini.h"
#include "base/seams.h"
#include "base/twips.h"
#include "board/board.h"
#include "board/currentdbmapstore.h"
#include "board/mapfollower.h"
#include "icon/iconlayer.h"
#include "icon/usritem.h"
#include "finder/mapfind.h"
#include "icon/opencontext.h"
#include "map/boardview.h"
#include "map/mapcontrol.h"
#include "map/mappicture.h"
#include "records/recordforms.h"
#include "store/catalogue.h"
#include "store/changehistory.h"
#include "store/currentdb.h"
#include "store/storeerror.h"

#include <QAction>
#include <QCloseEvent>
#include <QDateTime>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QTimer>
#include <exception>

namespace {

// lblNode lies on the window's own surface, behind every element of the board.
constexpr double kBehindEverything = -1.0e12;
// At most this many skipped keys are named in the message; the rest are counted.
constexpr int kSkippedKeysListed = 20;
// The restored window's outer size, frame, caption and menu bar included (twips).
constexpr float kRestoredWidth = 11145;
constexpr float kRestoredHeight = 9810;
// How often, and how far apart, the restored window's outer size is looked at and corrected.
constexpr int kOuterSizeTries = 5;
constexpr int kOuterSizeRecheckMs = 150;

// How long the history is kept unless the settings say otherwise, and when it is pruned.
constexpr int kHistoryDays = 365;
constexpr int kPruneAfterStartMs = 5000;

} // namespace

frmMain::frmMain(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("城市基本信息"));
    // The size it has when restored, until the window manager's frame is known (then the
    // client area is made smaller by the frame); the platform chooses where it stands.
    resize(twipsToPixels(kRestoredWidth, this), twipsToPixels(kRestoredHeight, this));

    buildBoard();
    buildMenus();

    setMainWindow(this);
    setCategoryOperation(
        [this](const Category& category, const OpenContext& context) { showCategoryForm(category, context); });
    setHistoryOperation([this](const QString& building) { showHistory(building); });
}

frmMain::~frmMain()
{
    if (MainWindow() == this)
        setMainWindow(nullptr);
    setCategoryOperation({});
    if (gBoard() == mBoard)
        setBoard(nullptr);
    // The board lets go of its icons before the scene that owns them goes.
    delete mBoard;
    mBoard = nullptr;
    mView->setScene(nullptr);
    delete mScene;
    mScene = nullptr;
}

void frmMain::buildBoard()
{
    const double scale = pixelsPerTwip(this);

    mScene = new QGraphicsScene(this);
    // The scene holds a handful of items: the labels, picMap and the two bands of the icon
    // layer, which keeps its own index of the icons. A scene index would only cost. The
    // scene's rectangle starts at the window's client origin and is as large as the screens
    // together, the most the window can show; an icon may stand outside it all the same.
    mScene->setItemIndexMethod(QGraphicsScene::NoIndex);
    const QSize screens = screen() ? screen()->virtualSize() : QSize(1920, 1080);
    mScene->setSceneRect(0, 0, screens.width() / scale, screens.height() / scale);

    // The view never scrolls: the toolbox and the hint stand still, the map zooms and pans.
    auto* view = new BoardView(mScene, this);
    mView = view;
    mView->setObjectName(QStringLiteral("boardView"));
    mView->setFrameShape(QFrame::NoFrame);
    mView->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    mView->setTransformationAnchor(QGraphicsView::NoAnchor);
    mView->setResizeAnchor(QGraphicsView::NoAnchor);
    // The one place where twips become pixels.
    mView->setTransform(QTransform::fromScale(scale, scale));
    mView->setBackgroundBrush(palette().color(QPalette::Window));
    mView->setRenderHint(QPainter::TextAntialiasing);
    setCentralWidget(mView);

    mLblNode = new SceneLabel(1215, 735);
    mLblNode->setPos(0, 360);
    mLblNode->setCaption(QStringLiteral("  您可以直接拖动图标到地图上,双击打开设置信息!"));
    mLblNode->setZValue(kBehindEverything);
    mScene->addItem(mLblNode);

    mPicMap = new MapPicture();
    const MapPlace design;
    setMapPlace(design);
    mPicMap->setZValue(0);
    mScene->addItem(mPicMap);

    mLabel1 = new SceneLabel(1335, 615, mPicMap);
    mLabel1->setPos(4320, 0);
    mLabel1->setOpaque(true);

    // The board puts the templates behind picMap and the toolbox icons in front of it.
    mBoard = new Board(mScene, std::make_unique<CurrentDbMapStore>(gCurrentDb), this);
    setBoard(mBoard);
    // The board reports; the window shows, with the banner as title as the program's boxes have.
    connect(mBoard, &Board::message, this,
            [](const QString& text) { MsgBox(text, MsgButtons::Ok, AppBanner()); });

    // The map's zoom and pan, its picture (built in, or the office's own once loaded), the
    // legend and the scale bar; one picture pixel per screen pixel at the default view.
    mMapControl = new MapControl(view, mPicMap, mLabel1, mBoard, gCurrentDb, 1.0 / scale, this);
}

void frmMain::buildMenus()
{
    mFileMenu = new FileMenu(*this);
    QMenu* cityBase = menuBar()->addMenu(QStringLiteral("城市基本信息录入"));
    cityBase->setObjectName(QStringLiteral("mnuCityBase"));
    cityBase->menuAction()->setObjectName(QStringLiteral("mnuCityBase"));
    for (const Category& category : Catalogue()) {
        QAction* entry = cityBase->addAction(category.displayName);
        entry->setObjectName(category.menuEntry);
        const Category* chosen = &category;
        connect(entry, &QAction::triggered, this, [this, chosen] { mnuCategory_Click(*chosen); });
    }

    QMenu* find = menuBar()->addMenu(QStringLiteral("城市基本信息查找"));
    find->setObjectName(QStringLiteral("mnuFind"));
    find->menuAction()->setObjectName(QStringLiteral("mnuFind"));
    QAction* findBuild = find->addAction(QStringLiteral("查找建筑物"));
    findBuild->setObjectName(QStringLiteral("mnuFindBuild"));
    findBuild->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    // Also on the window itself, so that Ctrl+F works while no menu is open.
    addAction(findBuild);
    connect(findBuild, &QAction::triggered, this, &frmMain::mnuFindBuild_Click);

    buildEditMenu();
    QMenu* map = menuBar()->addMenu(QStringLiteral("地图"));
    map->setObjectName(QStringLiteral("mnuMap"));
    map->menuAction()->setObjectName(QStringLiteral("mnuMap"));
    mMapControl->fillMenu(map);

    QAction* about = menuBar()->addAction(QStringLiteral("关于"));
    about->setObjectName(QStringLiteral("mnuAbout"));
    connect(about, &QAction::triggered, this, &frmMain::mnuAbout_Click);

    QAction* end = menuBar()->addAction(QStringLiteral("退出"));
    end->setObjectName(QStringLiteral("mnuEnd"));
    connect(end, &QAction::triggered, this, &frmMain::mnuEnd_Click);

    mDatabaseIndicator = new DatabaseIndicator(menuBar());
    menuBar()->setCornerWidget(mDatabaseIndicator, Qt::TopRightCorner);
}

void frmMain::buildEditMenu()
{
    mEdit = new EditCommands(mBoard, this);
    QMenu* edit = menuBar()->addMenu(QStringLiteral("编辑"));
    edit->setObjectName(QStringLiteral("mnuEdit"));
    edit->menuAction()->setObjectName(QStringLiteral("mnuEdit"));
    // On the whole program, so that they work from a record form too; a text box that has
    // the focus takes Ctrl+Z and Ctrl+Y for its own typing first.
    QAction* undo = edit->addAction(QStringLiteral("撤销"));
    undo->setObjectName(QStringLiteral("mnuUndo"));
    undo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    undo->setShortcutContext(Qt::ApplicationShortcut);
    addAction(undo);
    connect(undo, &QAction::triggered, this, &frmMain::mnuUndo_Click);
    QAction* redo = edit->addAction(QStringLiteral("重做"));
    redo->setObjectName(QStringLiteral("mnuRedo"));
    redo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Y));
    redo->setShortcutContext(Qt::ApplicationShortcut);
    addAction(redo);
    connect(redo, &QAction::triggered, this, &frmMain::mnuRedo_Click);
    edit->addSeparator();
    QAction* history = edit->addAction(QStringLiteral("历史记录"));
    history->setObjectName(QStringLiteral("mnuHistory"));
    connect(history, &QAction::triggered, this, [this] { showHistory(); });

    mView->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(mView, &QWidget::customContextMenuRequested, this, &frmMain::showIconContextMenu);
}

void frmMain::mnuUndo_Click()
{
    mEdit->undo();
}

void frmMain::mnuRedo_Click()
{
    mEdit->redo();
}

frmHistory* frmMain::historyWindow() const
{
    return mHistory.data();
}

void frmMain::showHistory(const QString& building)
{
    if (!mHistory)
        mHistory = new frmHistory(mEdit, this);
    mHistory->showBuilding(building);
    mHistory->show();
    mHistory->raise();
    mHistory->activateWindow();
}

void frmMain::showIconContextMenu(const QPoint& viewPos)
{
    usrItem* icon = mBoard->layer() ? mBoard->layer()->iconAt(mView->mapToScene(viewPos)) : nullptr;
    if (!icon)
        return;
    const QString building = icon->Text().isEmpty() ? icon->Name() + QString::number(icon->Index()) : icon->Text();
    QMenu menu(this);
    QAction* history = menu.addAction(QStringLiteral("历史记录"));
    history->setObjectName(QStringLiteral("mnuIconHistory"));
    if (menu.exec(mView->viewport()->mapToGlobal(viewPos)) == history)
        showHistory(building);
}

void frmMain::Form_Load()
{
    OpenHomePage();
    StampCaptions();
    try {
        mMapControl->prepare();
        mBoard->LoadMap();
    } catch (const StoreError& error) {
        failStart(error.message());
    } catch (const std::exception& error) {
        failStart(QString::fromLocal8Bit(error.what()));
    }
    mMapControl->start();
    mFileMenu->databaseOpened();
    if (!mBoard->skippedKeys().isEmpty())
        QTimer::singleShot(0, this, &frmMain::showSkippedKeys);
    // The history is kept for the days the office sets (HistoryDays, a year unless set); the
    // older entries go a little after the start, in short batches no desk waits for.
    QTimer::singleShot(kPruneAfterStartMs, this, [] {
        bool ok = false;
        int days = ReadSetting(QStringLiteral("HistoryDays")).toInt(&ok);
        if (!ok || days <= 0)
            days = kHistoryDays;
        const QString cutoff = QDateTime::currentDateTimeUtc().addDays(-days).toString(
            QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
        try {
            history::PruneBefore(gCurrentDb().connectionName(), cutoff);
        } catch (const StoreError&) {
            // Tried again at the next start.
        }
    });
    MapFollower* follower = mBoard->follower();
    mDatabaseIndicator->follow(follower ? &follower->feed() : nullptr);
}

void frmMain::prepareFirstFrame()
{
    // Left of the map: the captions there are most of the first frame's glyphs, and the
    // map's edge has the built-in picture converted.
    PaintAheadOfFirstFrame(mView->viewport(), [this] {
        const int mapLeft = mView->mapFromScene(mPicMap->scenePos()).x();
        return QRect(0, 0, mapLeft + 1, mView->viewport()->height());
    });
}

void frmMain::failStart(const QString& reason)
{
    MsgBox(QStringLiteral("地图无法载入，程序将退出。\n\n%1").arg(reason));
    EndProgram(1);
}

void frmMain::showSkippedKeys()
{
    const std::vector<Board::SkippedRow> rows = mBoard->skippedRows();
    if (rows.empty())
        return;
    bool onlyUnreadable = true;
    QStringList listed;
    for (const Board::SkippedRow& row : rows) {
        switch (row.why) {
        case Board::SkippedRow::Why::Unreadable:
            if (listed.size() < kSkippedKeysListed)
                listed << row.key;
            continue;
        case Board::SkippedRow::Why::RepeatedKey:
            if (listed.size() < kSkippedKeysListed)
                listed << QStringLiteral("%1（与前面一条记录同键，名称“%2”，未放置）").arg(row.key, row.caption);
            break;
        case Board::SkippedRow::Why::LastIndex:
            if (listed.size() < kSkippedKeysListed)
                listed << QStringLiteral("%1（序号 32767 是最后一个序号，不能放在地图上，名称“%2”）")
                              .arg(row.key, row.caption);
            break;
        }
        onlyUnreadable = false;
    }
    if (int(rows.size()) > kSkippedKeysListed)
        listed << QStringLiteral("……（另有 %1 条）").arg(int(rows.size()) - kSkippedKeysListed);
    const QString head = onlyUnreadable ? QStringLiteral("以下地图记录无法读取，已跳过：\n")
                                        : QStringLiteral("以下地图记录没有放在地图上，已跳过：\n");
    MsgBox(head + listed.join(QLatin1Char('\n')));
}

MapPlace frmMain::ResizedMapPlace(const MapPlace& current, const QSizeF& outerTwips)
{
    MapPlace place = current;
    place.left = 1095.0f;
    const float height = static_cast<float>(outerTwips.height()) - 600.0f;
    if (height >= 0.0f)
        place.height = height;
    place.top = 100.0f;
    const float width = static_cast<float>(outerTwips.width()) - 1300.0f;
    if (width >= 0.0f)
        place.width = width;
    return place;
}

MapPlace frmMain::mapPlace() const
{
    return MapPlace{mPicMap->Left(), mPicMap->Top(), mPicMap->Width(), mPicMap->Height()};
}

void frmMain::setMapPlace(const MapPlace& place)
{
    mPicMap->setLeft(place.left);
    mPicMap->setTop(place.top);
    mPicMap->setWidth(place.width);
    mPicMap->setHeight(place.height);
}

QSizeF frmMain::outerSizeTwips() const
{
    const QRect outer = frameGeometry();
    return QSizeF(pixelsToTwips(outer.width(), this), pixelsToTwips(outer.height(), this));
}

void frmMain::Form_Resize()
{
    setMapPlace(ResizedMapPlace(mapPlace(), outerSizeTwips()));
    mMapControl->boxChanged();
}

void frmMain::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    fitRestoredOuterSize();
    Form_Resize();
}

void frmMain::moveEvent(QMoveEvent* event)
{
    QMainWindow::moveEvent(event);
    fitRestoredOuterSize();
    // The window manager may add its frame after the first resize; the outer size counts it.
    Form_Resize();
}

void frmMain::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && windowState() == Qt::WindowNoState) {
        mOuterSizeTries = kOuterSizeTries;
        fitRestoredOuterSize();
    }
}

void frmMain::fitRestoredOuterSize()
{
    if (mOuterSizeTries <= 0 || windowState() != Qt::WindowNoState || !isVisible())
        return;
    // The frame is the window manager's, known only once it has framed the window; and the
    // frame of the maximised window (without borders) may still be the one known for a moment
    // after the restore, so the size is looked at again a little later.
    const QRect outer = frameGeometry();
    const QRect inner = geometry();
    --mOuterSizeTries;
    if (mOuterSizeTries > 0)
        QTimer::singleShot(kOuterSizeRecheckMs, this, &frmMain::fitRestoredOuterSize);
    if (outer == inner)
        return;
    const QSize wanted(twipsToPixels(kRestoredWidth, this), twipsToPixels(kRestoredHeight, this));
    if (outer.size() != wanted)
        resize(wanted - (outer.size() - inner.size()));
}

void frmMain::closeEvent(QCloseEvent* event)
{
    // A statement waiting for another program's lock lets the window paint, and the close can
    // arrive then: ending (or asking the forms) in the middle of it would drop the change it is
    // writing. The close follows once the statement is over.
    if (LockWaitIndicator* wait = InstalledLockWaitIndicator(); wait && wait->isWaiting()) {
        event->ignore();
        if (!mCloseAfterWait) {
            mCloseAfterWait = true;
            wait->afterWait([window = QPointer<frmMain>(this)] {
                if (window) {
                    window->mCloseAfterWait = false;
                    window->close();
                }
            });
        }
        return;
    }
    // Every change was written when it was made, except an edit a record form still holds:
    // such a form asks first, and 取消 keeps the program running.
    if (!AskLoadedFormsToKeepEdits()) {
        event->ignore();
        return;
    }
    event->accept();
    Form_Unload();
}

void frmMain::Form_Unload()
{
    EndProgram(0);
}

void frmMain::mnuCategory_Click(const Category& category)
{
    showCategoryForm(category, OpenContext{});
}

void frmMain::showCategoryForm(const Category& category, const OpenContext& context)
{
    ShowCategoryForm(category, RecordDesk{gCurrentDb, &mBoard->mapStore(), mBoard, this}, context);
}

void frmMain::mnuFindBuild_Click()
{
    ShowMapFind(mBoard->mapStore(), mBoard, this);
}

void frmMain::mnuAbout_Click()
{
    ShowAbout();
}

void frmMain::mnuEnd_Click()
{
    close();
}
