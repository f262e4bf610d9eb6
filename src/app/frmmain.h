// frmMain: the main window. The board (a graphics scene in twips) with the city map, the
// hint text and the category icons; the menus; start-up, resizing and closing.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QSizeF>

struct Category;
struct OpenContext;
class Board;
class MapControl;
class DatabaseIndicator;
class EditCommands;
class FileMenu;
class frmHistory;
class MapPicture;
class SceneLabel;
class QGraphicsScene;
class QGraphicsView;

// picMap's place and size, twips, single-precision; starts at the design place.
struct MapPlace {
    float left = 1800.0f;
    float top = 2640.0f;
    float width = 6015.0f;
    float height = 6135.0f;
    bool operator==(const MapPlace&) const = default;
};

class frmMain : public QMainWindow {
    Q_OBJECT
public:
    // Builds the window, its board and its menus; opens nothing and reads no file.
    explicit frmMain(QWidget* parent = nullptr);
    ~frmMain() override;

    // Home page, captions, then the map from the database. Called before the window shows.
    void Form_Load();
    // Once shown: the toolbox, the hint and the map's left edge painted ahead of the window's
    // first frame, while the window manager puts it on the screen (PaintAheadOfFirstFrame).
    void prepareFirstFrame();
    // Places picMap for the window's present outer size.
    void Form_Resize();
    // Ends the program at once, whichever way the window is closed.
    [[noreturn]] void Form_Unload();

    // The four assignments of the resize handler, each on its own: one that would give a
    // negative size is skipped and the value it would have replaced stays.
    static MapPlace ResizedMapPlace(const MapPlace& current, const QSizeF& outerTwips);

    // The menu operations (an icon's double-click shows its category's form as the category
    // one does, with its open context).
    void mnuCategory_Click(const Category& category);
    void mnuFindBuild_Click();
    void mnuAbout_Click();
    // 编辑 → 撤销, 重做 and 历史记录; the history window opened on one building (its icon's or
    // record form's context) or on every change.
    void mnuUndo_Click();
    void mnuRedo_Click();
    void showHistory(const QString& building = QString());
    EditCommands* editCommands() const { return mEdit; }
    frmHistory* historyWindow() const;
    void mnuEnd_Click();

    QGraphicsView* view() const { return mView; }
    QGraphicsScene* scene() const { return mScene; }
    Board* board() const { return mBoard; }
    MapControl* mapControl() const { return mMapControl; }
    // The database's state, at the menu bar's right end.
    DatabaseIndicator* databaseIndicator() const { return mDatabaseIndicator; }
    FileMenu* fileMenu() const { return mFileMenu; }
    MapPicture* picMap() const { return mPicMap; }
    SceneLabel* Label1() const { return mLabel1; }
    SceneLabel* lblNode() const { return mLblNode; }
    MapPlace mapPlace() const;
    void setMapPlace(const MapPlace& place);
    // The window's outer size (frame, caption and menu bar included), twips.
    QSizeF outerSizeTwips() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // The category's form, read with context: an icon's open context, or an empty one.
    void showCategoryForm(const Category& category, const OpenContext& context);
    void buildBoard();
    void buildMenus();
    void buildEditMenu();
    void showIconContextMenu(const QPoint& viewPos);
    [[noreturn]] void failStart(const QString& reason);
    void showSkippedKeys();
    void fitRestoredOuterSize();

    QGraphicsScene* mScene = nullptr;
    QGraphicsView* mView = nullptr;
    MapPicture* mPicMap = nullptr;
    SceneLabel* mLabel1 = nullptr;
    SceneLabel* mLblNode = nullptr;
    Board* mBoard = nullptr;
    MapControl* mMapControl = nullptr;
    DatabaseIndicator* mDatabaseIndicator = nullptr;
    EditCommands* mEdit = nullptr;
    QPointer<frmHistory> mHistory;
    FileMenu* mFileMenu = nullptr;
    // Set when the window comes back from maximised (or minimised) to its restored state: the
    // client area is then sized, in a few tries, until the outer size is the design size.
    int mOuterSizeTries = 0;
    bool mCloseAfterWait = false;
};
