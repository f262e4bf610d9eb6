// The map view's parts wired together on the main window.
#include "mapcontrol.h"

#include "boardview.h"
#include "mapcache.h"
#include "maplegend.h"
#include "mapnavigator.h"
#include "mapscrollbars.h"
#include "mappicture.h"
#include "picturefile.h"
#include "picturetiles.h"
#include "pyramidmaker.h"
#include "scalebar.h"

#include "base/artwork.h"
#include "base/modini.h"
#include "base/seams.h"
#include "board/board.h"
#include "board/iconarray.h"
#include "icon/iconlayer.h"
#include "icon/usritem.h"
#include "store/catalogue.h"
#include "store/connection.h"
#include "store/currentdb.h"
#include "store/storeerror.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsItem>
#include <QHBoxLayout>
#include <QMenu>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>

namespace {

// How often a desk looks whether another desk changed the map picture.
constexpr int kFollowMs = 3000;
// How often the legend's counts are made again.
constexpr int kCountMs = 2000;
// The view is remembered once it has rested this long.
constexpr int kSaveMs = 1000;
// The start's sweep of the tile cache waits this long after the start.
constexpr int kSweepAfterStartMs = 3000;
// Label1 covers the built-in picture from this far right of its top-left corner.
const QPointF kLabel1Offset(4320.0, 0.0);
// The settings keys of the view the user left and of whether the legend shows.
const QString kViewKey = QStringLiteral("MapView");
const QString kLegendKey = QStringLiteral("MapLegend");
// The picture this desk showed last: its stamp, width and height ("" for the built-in one).
const QString kPictureKey = QStringLiteral("MapPicture");
// Overlays keep this far (pixels) from the map's edges.
constexpr int kMargin = 8;

QToolButton* zoomButton(QWidget* parent, const QString& name, const QString& text, const QString& tip)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setText(text);
    button->setToolTip(tip);
    button->setFocusPolicy(Qt::NoFocus);
    button->setMinimumSize(28, 26);
    return button;
}

} // namespace

MapControl::MapControl(BoardView* view, MapPicture* picMap, QGraphicsItem* label1, Board* board,
                       SharedDatabase database, double builtInTwipsPerPixel, QObject* parent)
    : QObject(parent)
    , mView(view)
    , mPicMap(picMap)
    , mLabel1(label1)
    , mBoard(board)
    , mDatabase(std::move(database))
    , mBuiltInTwipsPerPixel(builtInTwipsPerPixel)
    , mNavigator(new MapNavigator(this))
{
    mView->setNavigator(mNavigator);
    mPicMap->setNavigator(mNavigator);
    mPicMap->setPicture(std::make_unique<BuiltInPicture>(&CityMapPicture, QSize(kBuiltInWidth, kBuiltInHeight)),
                        mBuiltInTwipsPerPixel);
    mNavigator->setPictureExtent(mPicMap->pictureExtent());

    // Over the map but no part of the board: they never move or scale with it.
    mZoomButtons = new QWidget(mView);
    mZoomButtons->setObjectName(QStringLiteral("mapZoomButtons"));
    auto* row = new QHBoxLayout(mZoomButtons);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    QToolButton* in = zoomButton(mZoomButtons, QStringLiteral("cmdZoomIn"), QStringLiteral("+"), QStringLiteral("放大"));
    QToolButton* out = zoomButton(mZoomButtons, QStringLiteral("cmdZoomOut"), QStringLiteral("−"), QStringLiteral("缩小"));
    QToolButton* whole = zoomButton(mZoomButtons, QStringLiteral("cmdWholeMap"), QStringLiteral("全图"), QStringLiteral("显示整幅地图"));
    row->addWidget(in);
    row->addWidget(out);
    row->addWidget(whole);
    mZoomButtons->adjustSize();
    connect(in, &QToolButton::clicked, mNavigator, &MapNavigator::zoomIn);
    connect(out, &QToolButton::clicked, mNavigator, &MapNavigator::zoomOut);
    connect(whole, &QToolButton::clicked, mNavigator, &MapNavigator::showWholeMap);

    // The legend shows once the user asks for it (地图 → 图例), and then at every start.
    mLegendWanted = ReadSetting(kLegendKey) == QLatin1String("1");
    mLegend = new MapLegend(mView);
    connect(mLegend, &MapLegend::categoryShown, this, [this](const QString& arrayName, bool shown) {
        mBoard->layer()->setArrayShown(arrayName, shown);
    });
    mScaleBar = new ScaleBar(mView);
    mScrollBars = new MapScrollBars(mView, mNavigator, this);

    connect(mNavigator, &MapNavigator::viewChanged, this, &MapControl::viewChanged);

    mMaker = new PyramidMaker(this);
    connect(mMaker, &PyramidMaker::previewReady, this, [this](const QString& stamp, const QImage& preview) {
        if (!mTilesPending || stamp != mStamp)
            return;
        if (auto* coarse = dynamic_cast<PreviewPicture*>(mPicMap->picture())) {
            coarse->setImage(preview);
            mPicMap->update();
        }
    });
    connect(mMaker, &PyramidMaker::pyramidReady, this, &MapControl::tilesMade);
    connect(mMaker, &PyramidMaker::failed, this, &MapControl::tilesFailed);

    mFollowTimer = new QTimer(this);
    mFollowTimer->setInterval(kFollowMs);
    connect(mFollowTimer, &QTimer::timeout, this, &MapControl::followPicture);
    mCountTimer = new QTimer(this);
    mCountTimer->setInterval(kCountMs);
    connect(mCountTimer, &QTimer::timeout, this, &MapControl::recount);
    mSaveTimer = new QTimer(this);
    mSaveTimer->setSingleShot(true);
    mSaveTimer->setInterval(kSaveMs);
    connect(mSaveTimer, &QTimer::timeout, this, &MapControl::saveView);
    viewChanged();
}

MapControl::~MapControl()
{
    if (mSaveTimer->isActive())
        saveView();
    if (!mLookConnection.isEmpty())
        CloseConnection(mLookConnection);
}

void MapControl::boxChanged()
{
    const QRectF box(mPicMap->pos(), QSizeF(mPicMap->Width(), mPicMap->Height()));
    mNavigator->setBox(box);
    const QRect r = mView->mapFromScene(box).boundingRect();
    // The legend beside the toolbox, where the map starts; the zoom buttons at its far side.
    mScrollBars->setBoxRect(r);
    // The overlays keep clear of the scroll bars the map shows while larger than its box.
    const QScrollBar* right = mScrollBars->vertical();
    const QScrollBar* bottom = mScrollBars->horizontal();
    const int rightBar = right->isHidden() ? 0 : right->width();
    const int bottomBar = bottom->isHidden() ? 0 : bottom->height();
    mLegend->move(r.left() + kMargin, r.top() + kMargin);
    mZoomButtons->move(r.right() - rightBar - mZoomButtons->width() - kMargin, r.top() + kMargin);
    // Shown only where the map has room for them.
    const bool room = r.width() > mLegend->width() + mZoomButtons->width() + 4 * kMargin
                      && r.height() > mLegend->height() + mScaleBar->height() + 4 * kMargin;
    mZoomButtons->setVisible(room);
    mLegend->setVisible(room && mLegendWanted);
    mOverlayBox = r.adjusted(0, 0, -rightBar, -bottomBar);
    mOverlayRoom = room;
    placeScaleBar();
}

void MapControl::placeScaleBar()
{
    // Map twips (unzoomed) to the screen, as picMap draws the picture at the zoom.
    const auto onScreen = [this](const QRectF& map) {
        return mView->mapFromScene(QRectF(mNavigator->sceneOf(map.topLeft()), mNavigator->sceneOf(map.bottomRight())))
            .boundingRect();
    };
    const QRectF extent = mPicMap->pictureExtent();
    QList<QRect> ownMarks;
    if (dynamic_cast<const BuiltInPicture*>(mPicMap->picture())) {
        const double tpp = mPicMap->twipsPerPixel();
        for (const QRect& mark : {kCityMapOwnScaleBar, kCityMapOwnNorthArrow})
            ownMarks << onScreen(QRectF(extent.topLeft() + QPointF(mark.topLeft()) * tpp, QSizeF(mark.size()) * tpp));
    }
    // The built-in picture's own bar and arrow (in that order), each left to show alone.
    const auto ownShown = [&](int mark) { return mark < ownMarks.size() && mOverlayBox.contains(ownMarks[mark]); };
    mScaleBar->setParts(!ownShown(0), !ownShown(1));
    const std::optional<QPoint> at =
        ScaleBar::placeOver(mOverlayBox, onScreen(extent), ownMarks, mScaleBar->size(), kMargin);
    if (at)
        mScaleBar->move(*at);
    mScaleBar->setVisible(mOverlayRoom && at);
}

void MapControl::prepare()
{
    // The picture this desk showed last is most likely the database's still: its tiles are
    // opened at once, before the database is asked (whose first statement takes as long).
    const QStringList last = ReadSetting(kPictureKey).split(QLatin1Char(' '));
    if (last.size() == 3)
        openTiles(last[0], QSize(last[1].toInt(), last[2].toInt()));
    try {
        mPreparedInfo = MapPictureStore::readInfo(mDatabase().connectionName());
    } catch (const StoreError&) {
        return; // start() reads it again and says why it cannot
    }
    mPrepared = true;
    if (mPreparedInfo && mOpeningPath != PyramidPath(mPreparedInfo->stamp))
        openTiles(mPreparedInfo->stamp, QSize(mPreparedInfo->width, mPreparedInfo->height));
}

void MapControl::openTiles(const QString& stamp, const QSize& size)
{
    const QString pyramid = PyramidPath(stamp);
    if (stamp.isEmpty() || size.isEmpty() || !QFileInfo::exists(pyramid))
        return;
    // The view start() will show, and the part of the picture it shows there.
    mNavigator->setPictureExtent(
        QRectF(mPicMap->pos(), QSizeF(size.width() * kMapTwipsPerPixel, size.height() * kMapTwipsPerPixel)));
    if (!mNavigator->setViewText(ReadSetting(kViewKey)))
        mNavigator->showDefault();
    double devicePixels = 0;
    const QRectF area = mPicMap->pictureArea(mPicMap->boundingRect(), kMapTwipsPerPixel, mView->transform().m11(),
                                             &devicePixels);
    mOpeningPath = pyramid;
    mOpening = std::async(std::launch::async, [pyramid, area, devicePixels]() -> std::unique_ptr<TiledPicture> {
        try {
            auto tiles = std::make_unique<TiledPicture>(pyramid);
            tiles->readTiles(area, devicePixels);
            return tiles;
        } catch (const StoreError&) {
            return nullptr; // opened again on the user's thread, which deals with it
        }
    });
}

void MapControl::start()
{
    try {
        if (mPrepared) {
            mPrepared = false;
            showPicture(std::move(mPreparedInfo));
        } else {
            showPicture(MapPictureStore::readInfo(mDatabase().connectionName()));
        }
        // Tiles opened for a picture the database no longer has are let go.
        mOpening = {};
    } catch (const StoreError& e) {
        MsgBox(QStringLiteral("本数据库的地图图片无法显示，暂时显示程序自带的地图：\n%1").arg(e.message()));
    }
    if (!mNavigator->setViewText(ReadSetting(kViewKey)))
        mNavigator->showDefault();
    mStarted = true;
    mFollowTimer->start();
    recount();
    mCountTimer->start();
}

void MapControl::fillMenu(QMenu* menu)
{
    QAction* in = menu->addAction(QStringLiteral("放大(+)"));
    in->setObjectName(QStringLiteral("mnuZoomIn"));
    connect(in, &QAction::triggered, mNavigator, &MapNavigator::zoomIn);
    QAction* out = menu->addAction(QStringLiteral("缩小(-)"));
    out->setObjectName(QStringLiteral("mnuZoomOut"));
    connect(out, &QAction::triggered, mNavigator, &MapNavigator::zoomOut);
    QAction* whole = menu->addAction(QStringLiteral("全图"));
    whole->setObjectName(QStringLiteral("mnuWholeMap"));
    connect(whole, &QAction::triggered, mNavigator, &MapNavigator::showWholeMap);
    QAction* actual = menu->addAction(QStringLiteral("原始大小"));
    actual->setObjectName(QStringLiteral("mnuDefaultView"));
    connect(actual, &QAction::triggered, mNavigator, &MapNavigator::showDefault);
    menu->addSeparator();
    QAction* legend = menu->addAction(QStringLiteral("图例"));
    legend->setObjectName(QStringLiteral("mnuLegend"));
    legend->setCheckable(true);
    legend->setChecked(mLegendWanted);
    connect(legend, &QAction::toggled, this, [this](bool on) {
        mLegendWanted = on;
        WriteSetting(kLegendKey, on ? QStringLiteral("1") : QStringLiteral("0"));
        boxChanged();
    });
    menu->addSeparator();
    QAction* change = menu->addAction(QStringLiteral("更换地图…"));
    change->setObjectName(QStringLiteral("mnuChangeMap"));
    connect(change, &QAction::triggered, this, &MapControl::choosePicture);
    QAction* builtIn = menu->addAction(QStringLiteral("使用自带地图"));
    builtIn->setObjectName(QStringLiteral("mnuBuiltInMap"));
    connect(builtIn, &QAction::triggered, this, &MapControl::useBuiltInPicture);
}

bool MapControl::confirmChange(const QString& what)
{
    return MsgBox(QStringLiteral("%1\n\n更换地图后，地图上已放置的图标保持原来存储的位置（Left/Top），"
                                 "不会随新图片移动。每台电脑都将显示新的地图。\n\n要更换吗？")
                      .arg(what),
                  MsgButtons::YesNoQuestion)
           == MsgAnswer::Yes;
}

bool MapControl::choosePicture()
{
    const QString path = dialogs().openFileName(QStringLiteral("更换地图"),
                                                QStringLiteral("地图图片 (*.png *.jpg *.jpeg *.tif *.tiff *.svg)"));
    if (path.isEmpty())
        return false;
    MapPictureInfo info;
    try {
        info = ReadPictureFile(path);
    } catch (const StoreError& e) {
        MsgBox(e.message());
        return false;
    }
    if (info.georeference.metresPerPixel <= 0) {
        const QString answer = dialogs().inputBox(
            QStringLiteral("图片“%1”没有注明比例尺。\n请输入图片上一个像素代表的实际距离（米），不知道可以留空：").arg(info.fileName),
            QStringLiteral("地图比例尺"), QString());
        bool ok = false;
        const double metres = answer.trimmed().toDouble(&ok);
        if (ok && metres > 0)
            SetPictureScale(&info, metres);
    }
    if (!confirmChange(QStringLiteral("把“%1”（%2 × %3 像素）作为地图。").arg(info.fileName).arg(info.width).arg(info.height)))
        return false;
    QFile file(path);
    try {
        if (!file.open(QIODevice::ReadOnly))
            throw StoreError(QStringLiteral("图片“%1”无法打开：%2").arg(path, file.errorString()));
        QApplication::setOverrideCursor(Qt::WaitCursor);
        MapPictureStore::write(mDatabase().connectionName(), info, &file);
        QApplication::restoreOverrideCursor();
        showPicture(MapPictureStore::readInfo(mDatabase().connectionName()));
    } catch (const StoreError& e) {
        if (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
        MsgBox(QStringLiteral("地图未能更换：\n%1").arg(e.message()));
        return false;
    }
    return true;
}

bool MapControl::useBuiltInPicture()
{
    if (mStamp.isEmpty()) {
        MsgBox(QStringLiteral("现在显示的已经是程序自带的地图。"));
        return false;
    }
    if (!confirmChange(QStringLiteral("改回程序自带的地图。")))
        return false;
    try {
        MapPictureStore::remove(mDatabase().connectionName());
    } catch (const StoreError& e) {
        MsgBox(QStringLiteral("地图未能更换：\n%1").arg(e.message()));
        return false;
    }
    showPicture(std::nullopt);
    return true;
}

void MapControl::followPicture()
{
    try {
        // The look has a connection of its own: a store statement of this desk waiting for a
        // lock lets the timer run, and the look must not touch the shared connection under it.
        if (mLookConnection.isEmpty())
            mLookConnection = OpenConnection(gConnectionString);
        // A look made again in a moment: it must not hold the user up while another desk writes.
        const NoLockWait quick(mLookConnection);
        if (MapPictureStore::readStamp(mLookConnection) == mStamp)
            return;
        showPicture(MapPictureStore::readInfo(mLookConnection), mLookConnection);
    } catch (const StoreError&) {
        // Busy, or the server away for a moment: the next look tries again.
    }
}

void MapControl::showPicture(const std::optional<MapPictureInfo>& info, const QString& connectionName)
{
    mMaker->stop();
    mTilesPending = false;
    if (!info) {
        showBuiltIn();
        mStamp.clear();
        remember(QString());
    } else {
        const QString pyramid = PyramidPath(info->stamp);
        std::unique_ptr<TiledPicture> tiles;
        if (mOpening.valid()) {
            std::unique_ptr<TiledPicture> opened = mOpening.get();
            if (mOpeningPath == pyramid)
                tiles = std::move(opened);
        }
        if (!tiles && QFileInfo::exists(pyramid)) {
            try {
                tiles = std::make_unique<TiledPicture>(pyramid);
            } catch (const StoreError&) {
                // A pyramid spoilt on the disk is made again.
                QFile::remove(pyramid);
            }
        }
        if (tiles) {
            mPicMap->setPicture(std::move(tiles), kMapTwipsPerPixel);
            mPyramid = pyramid;
        } else {
            // The tiles are made once per desk and picture, off this thread (a large scan takes
            // seconds): meanwhile the map shows a coarse image of the whole, and stays in use.
            const QString copy =
                CopyStoredPicture(connectionName.isEmpty() ? mDatabase().connectionName() : connectionName, *info);
            mPicMap->setPicture(std::make_unique<PreviewPicture>(QSize(info->width, info->height)), kMapTwipsPerPixel);
            mPyramid.clear();
            mTilesPending = true;
            mMaker->make(info->stamp, copy, pyramid);
        }
        mStamp = info->stamp;
        remember(QStringLiteral("%1 %2 %3").arg(info->stamp).arg(info->width).arg(info->height));
        mMetresPerPixel = info->georeference.metresPerPixel;
        mScaleBar->setNorthDegrees(NorthDegrees(info->georeference, QSize(info->width, info->height)));
        // The opaque patch belongs to the built-in picture only.
        if (mLabel1)
            mLabel1->setVisible(false);
    }
    pictureShown();
}

void MapControl::remember(const QString& picture)
{
    if (ReadSetting(kPictureKey) != picture)
        WriteSetting(kPictureKey, picture);
}

void MapControl::showBuiltIn()
{
    mPicMap->setPicture(std::make_unique<BuiltInPicture>(&CityMapPicture, QSize(kBuiltInWidth, kBuiltInHeight)),
                        mBuiltInTwipsPerPixel);
    mPyramid.clear();
    mMetresPerPixel = kBuiltInMetresPerPixel;
    mScaleBar->setNorthDegrees(0);
    if (mLabel1)
        mLabel1->setVisible(true);
}

void MapControl::pictureShown()
{
    mNavigator->setPictureExtent(mPicMap->pictureExtent());
    viewChanged();
    // The pyramids of pictures no longer shown go in time (a look at each file of the cache);
    // at the start, once the window is up and the user has it, not before its first paint.
    if (mStarted) {
        sweepCache();
    } else if (!mSweepAfterStart) {
        mSweepAfterStart = true;
        QTimer::singleShot(kSweepAfterStartMs, this, &MapControl::sweepCache);
    }
}

void MapControl::sweepCache()
{
    TrimPictureCache(PictureCacheFolder(), mStamp, PictureCacheBoundsFromSettings());
}

void MapControl::tilesMade(const QString& stamp, const QString& path)
{
    if (!mTilesPending || stamp != mStamp)
        return;
    mTilesPending = false;
    try {
        mPicMap->setPicture(std::make_unique<TiledPicture>(path), kMapTwipsPerPixel);
        mPyramid = path;
    } catch (const StoreError& e) {
        tilesFailed(stamp, e.message());
        return;
    }
    pictureShown();
    emit tilesShown();
}

void MapControl::tilesFailed(const QString& stamp, const QString& message)
{
    if (stamp != mStamp)
        return;
    // The stamp stays: the same picture is not tried again at every look, only a new one is.
    mTilesPending = false;
    showBuiltIn();
    pictureShown();
    MsgBox(QStringLiteral("本数据库的地图图片无法显示，暂时显示程序自带的地图：\n%1").arg(message));
}

std::shared_ptr<PictureTiles> MapControl::printablePicture() const
{
    if (!mPyramid.isEmpty()) {
        try {
            return std::make_shared<TiledPicture>(mPyramid);
        } catch (const StoreError&) {
            // Gone from the disk meanwhile: what the map shows now is printed instead.
        }
    }
    if (const auto* coarse = dynamic_cast<const PreviewPicture*>(mPicMap->picture()))
        return std::make_shared<PreviewPicture>(coarse->size(), coarse->image());
    return std::make_shared<BuiltInPicture>(&CityMapPicture, QSize(kBuiltInWidth, kBuiltInHeight));
}

void MapControl::viewChanged()
{
    const double s = mNavigator->scale();
    IconLayer* layer = mBoard->layer();
    layer->setMapTransform(s, mNavigator->shift());
    // Captions give way where icons crowd, when the map is shown smaller than its own size.
    layer->setCrowdedCaptionsShown(s >= 1.0);
    mPicMap->update();
    if (mLabel1) {
        mLabel1->setPos(mNavigator->sceneOf(mPicMap->pos() + kLabel1Offset) - mPicMap->pos());
        mLabel1->setScale(s);
    }
    mScaleBar->setScale(mMetresPerPixel, s * mPicMap->twipsPerPixel() * mView->transform().m11());
    placeScaleBar();
    const bool barsBefore[] = {mScrollBars->horizontal()->isHidden(), mScrollBars->vertical()->isHidden()};
    mScrollBars->update();
    if (barsBefore[0] != mScrollBars->horizontal()->isHidden() || barsBefore[1] != mScrollBars->vertical()->isHidden())
        boxChanged();
    if (mStarted)
        mSaveTimer->start();
}

void MapControl::saveView()
{
    mSaveTimer->stop();
    WriteSetting(kViewKey, mNavigator->viewText());
}

void MapControl::recount()
{
    for (const Category& category : Catalogue()) {
        const IconArray& a = mBoard->array(category.position);
        int n = 0;
        for (int i = 1; i < a.highest(); ++i) {
            if (a.exists(i) && a.Item(i)->Visible())
                ++n;
        }
        mLegend->setCount(category.position, n);
    }
}
