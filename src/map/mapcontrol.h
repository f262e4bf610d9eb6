// The map view's parts wired together on the main window: the zoom and pan (and the icon
// layer, picMap and Label1 following it), the zoom buttons, legend and scale bar over the map,
// the office's own picture from the database (and another desk's change of it), the 地图 menu,
// and the view remembered for the user.
#pragma once

#include "store/currentdb.h"
#include "store/mappicturestore.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <future>
#include <memory>

class Board;
class BoardView;
class MapLegend;
class MapNavigator;
class MapPicture;
class MapScrollBars;
class PictureTiles;
class PyramidMaker;
class QGraphicsItem;
class QSize;
class QMenu;
class QTimer;
class QWidget;
class ScaleBar;
class TiledPicture;

class MapControl : public QObject {
    Q_OBJECT
public:
    // builtInTwipsPerPixel: the twips one pixel of the built-in picture covers (one screen pixel).
    // database: the shared database the office's picture is kept in.
    MapControl(BoardView* view, MapPicture* picMap, QGraphicsItem* label1, Board* board,
               SharedDatabase database, double builtInTwipsPerPixel, QObject* parent = nullptr);
    ~MapControl() override;

    MapNavigator* navigator() const { return mNavigator; }
    MapLegend* legend() const { return mLegend; }
    ScaleBar* scaleBar() const { return mScaleBar; }
    MapScrollBars* scrollBars() const { return mScrollBars; }
    QWidget* zoomButtons() const { return mZoomButtons; }

    // picMap was placed (or the window resized): the box the map shows in, the overlays' places.
    void boxChanged();
    // Before the map is loaded (optional): reads the database's picture and, when this desk
    // has its tiles, opens them and reads the tiles of the view the user left off this thread,
    // while the map loads; start() then shows them without reading them itself.
    void prepare();
    // After the map is loaded: the database's own picture (if any), the view the user left,
    // and from then on a look every few seconds whether another desk changed the picture.
    void start();
    // The entries of the 地图 menu.
    void fillMenu(QMenu* menu);

    // 更换地图…: a picture file chosen, its scale asked when the file does not say, confirmed
    // (icons keep their places), stored. False when cancelled or refused (said).
    bool choosePicture();
    // Back to the built-in picture, confirmed the same way.
    bool useBuiltInPicture();
    // Looks at once whether the database's picture changed, and shows the one it holds.
    void followPicture();
    // The stamp of the picture shown (empty: the built-in one).
    QString shownStamp() const { return mStamp; }
    // True while the tiles of the picture shown are being made (a coarse image of it shows).
    bool tilesPending() const { return mTilesPending; }
    // The pyramid of the picture shown; empty for the built-in one and while it is made.
    QString pyramidPath() const { return mPyramid; }
    // The picture shown, on a reader of its own for painting elsewhere (a print): its tiles,
    // the coarse image while they are made, or the built-in picture.
    std::shared_ptr<PictureTiles> printablePicture() const;
    // Ground metres of one pixel of the picture shown (0: not known).
    double metresPerPixel() const { return mMetresPerPixel; }

    // The legend's counts, made again from the board.
    void recount();

signals:
    // The tiles of a new picture are made and shown.
    void tilesShown();

private:
    // connectionName: where the picture's bytes are read (the shared connection when empty).
    void showPicture(const std::optional<MapPictureInfo>& info, const QString& connectionName = QString());
    void viewChanged();
    // The scale bar over what shows of the picture, or hidden where the built-in picture's own
    // bar and arrow show.
    void placeScaleBar();
    void saveView();
    void showBuiltIn();
    // Opens the pyramid of the picture of stamp and size, if this desk has it, and reads the
    // tiles of the view start() will show, off this thread.
    void openTiles(const QString& stamp, const QSize& size);
    // Keeps the picture shown for the next start's prepare().
    void remember(const QString& picture);
    void pictureShown();
    // Lets the pyramids of pictures no longer shown go (TrimPictureCache).
    void sweepCache();
    void tilesMade(const QString& stamp, const QString& path);
    void tilesFailed(const QString& stamp, const QString& message);
    bool confirmChange(const QString& what);

    BoardView* mView;
    MapPicture* mPicMap;
    QGraphicsItem* mLabel1;
    Board* mBoard;
    SharedDatabase mDatabase;
    double mBuiltInTwipsPerPixel;
    MapNavigator* mNavigator;
    MapLegend* mLegend = nullptr;
    ScaleBar* mScaleBar = nullptr;
    MapScrollBars* mScrollBars = nullptr;
    QWidget* mZoomButtons = nullptr;
    // The box the overlays keep inside (scroll bars left out), and whether it has room for them.
    QRect mOverlayBox;
    bool mOverlayRoom = false;
    QTimer* mFollowTimer = nullptr;
    QTimer* mCountTimer = nullptr;
    QTimer* mSaveTimer = nullptr;
    PyramidMaker* mMaker = nullptr;
    QString mStamp;
    QString mPyramid;
    bool mTilesPending = false;
    QString mLookConnection; // the follow timer's own connection, opened at its first look
    double mMetresPerPixel = kBuiltInMetresPerPixel;
    bool mStarted = false;
    bool mSweepAfterStart = false;
    bool mLegendWanted = false;
    // What prepare() read and is opening, for start().
    bool mPrepared = false;
    std::optional<MapPictureInfo> mPreparedInfo;
    QString mOpeningPath;
    std::future<std::unique_ptr<TiledPicture>> mOpening;
};
