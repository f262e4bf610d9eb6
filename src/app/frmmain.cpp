// frmMain: building the board and the menus, start-up, resizing and closing.
#include "frmmain.h"

#include "frmabout.h"
#include "mappicture.h"
#include "scenelabel.h"

#include "base/artwork.h"
#include "base/banner.h"
#include "base/mainwindow.h"
#include "base/seams.h"
#include "base/twips.h"
#include "board/board.h"
#include "finder/mapfind.h"
#include "icon/opencontext.h"
#include "records/recordforms.h"
#include "store/catalogue.h"
#include "store/storeerror.h"

#include <QAction>
#include <QCloseEvent>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QMenuBar>
#include <QScreen>
#include <QTimer>
#include <exception>

namespace {

// lblNode lies on the window's own surface, behind every element of the board.
constexpr double kBehindEverything = -1.0e12;
// At most this many skipped keys are named in the message; the rest are counted.
constexpr int kSkippedKeysListed = 20;

} // namespace

frmMain::frmMain(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("城市基本信息"));
    // The size it has when restored; the platform chooses where it stands.
    resize(twipsToPixels(11145, this), twipsToPixels(9810, this));

    buildBoard();
    buildMenus();

    setMainWindow(this);
    setCategoryOperation([this](const Category& category) { mnuCategory_Click(category); });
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

    mView = new QGraphicsView(mScene, this);
    mView->setObjectName(QStringLiteral("boardView"));
    mView->setFrameShape(QFrame::NoFrame);
    mView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    mView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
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

    mPicMap = new MapPicture(CityMapPicture(), 1.0 / scale);
    const MapPlace design;
    setMapPlace(design);
    mPicMap->setZValue(0);
    mScene->addItem(mPicMap);

    mLabel1 = new SceneLabel(1335, 615, mPicMap);
    mLabel1->setPos(4320, 0);
    mLabel1->setOpaque(true);

    // The board puts the templates behind picMap and the toolbox icons in front of it.
    mBoard = new Board(mScene, this);
    setBoard(mBoard);
}

void frmMain::buildMenus()
{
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

    QAction* about = menuBar()->addAction(QStringLiteral("关于"));
    about->setObjectName(QStringLiteral("mnuAbout"));
    connect(about, &QAction::triggered, this, &frmMain::mnuAbout_Click);

    QAction* end = menuBar()->addAction(QStringLiteral("退出"));
    end->setObjectName(QStringLiteral("mnuEnd"));
    connect(end, &QAction::triggered, this, &frmMain::mnuEnd_Click);
}

void frmMain::Form_Load()
{
    OpenHomePage();
    StampCaptions();
    try {
        mBoard->LoadMap();
    } catch (const StoreError& error) {
        failStart(error.message());
    } catch (const std::exception& error) {
        failStart(QString::fromLocal8Bit(error.what()));
    }
    if (!mBoard->skippedKeys().isEmpty())
        QTimer::singleShot(0, this, &frmMain::showSkippedKeys);
}

void frmMain::failStart(const QString& reason)
{
    MsgBox(QStringLiteral("地图无法载入，程序将退出。\n\n%1").arg(reason));
    EndProgram(1);
}

void frmMain::showSkippedKeys()
{
    const QStringList keys = mBoard->skippedKeys();
    if (keys.isEmpty())
        return;
    QStringList listed = keys.mid(0, kSkippedKeysListed);
    if (keys.size() > kSkippedKeysListed)
        listed << QStringLiteral("……（另有 %1 条）").arg(keys.size() - kSkippedKeysListed);
    MsgBox(QStringLiteral("以下地图记录无法读取，已跳过：\n") + listed.join(QLatin1Char('\n')));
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
}

void frmMain::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    Form_Resize();
}

void frmMain::moveEvent(QMoveEvent* event)
{
    QMainWindow::moveEvent(event);
    // The window manager may add its frame after the first resize; the outer size counts it.
    Form_Resize();
}

void frmMain::closeEvent(QCloseEvent* event)
{
    event->accept();
    Form_Unload();
}

void frmMain::Form_Unload()
{
    EndProgram(0);
}

void frmMain::mnuCategory_Click(const Category& category)
{
    ShowCategoryForm(category);
}

void frmMain::mnuFindBuild_Click()
{
    ShowMapFind();
}

void frmMain::mnuAbout_Click()
{
    ShowAbout();
}

void frmMain::mnuEnd_Click()
{
    close();
}
