// Test fixture for the board: the seam doubles, a fresh database in a temporary folder, the
// main window's scene with picMap and a twips view, and a map store of the test's own.
#pragma once

#include "scenemouse.h"
#include "seamdoubles.h"
#include "tempdatabase.h"

#include "base/banner.h"
#include "base/seams.h"
#include "board/board.h"
#include "board/currentdbmapstore.h"
#include "board/mapstore.h"
#include "icon/iconlayer.h"
#include "icon/usritem.h"
#include "store/catalogue.h"

#include <QGraphicsRectItem>
#include <QSemaphore>
#include <QTest>
#include <QThread>
#include <memory>

// One icon's state, to tell whether a press changed anything.
struct IconState {
    QString name;
    int index;
    QString text;
    float left, top;
    bool visible;
    qreal z;
    bool operator==(const IconState&) const = default;
};

// A map store that writes nothing anywhere: it records the board's calls and hands back the
// rows it was given.
class RecordingMapStore : public MapStore {
public:
    void upsertMapRow(const MapRow& row) override { upserts.push_back(row); }
    // Every key is free: the first candidate is taken.
    int claimMapRow(int first, int, const std::function<bool(int)>&,
                    const std::function<MapRow(int)>& rowFor) override
    {
        upserts.push_back(rowFor(first));
        return first;
    }
    // Every stored row still holds what was read: the move is recorded as the row it leaves.
    MoveResult moveMapRow(const MapRow& read, float top, float left,
                          const std::function<void()>& alongside) override
    {
        MapRow moved = read;
        moved.top = top;
        moved.left = left;
        upserts.push_back(moved);
        if (alongside)
            alongside();
        return MoveResult::Moved;
    }
    std::vector<StoredMapRow> readMapRows(const QStringList& keys) override
    {
        std::vector<StoredMapRow> rows;
        for (const StoredMapRow& row : stored) {
            if (keys.contains(row.ctlName))
                rows.push_back(row);
        }
        return rows;
    }
    ChangeFeed* changeFeed() override { return nullptr; }
    void ensureCategoryRecord(const QString& table, const QString& nameColumn,
                              const QString& name) override
    {
        ensured.append(QStringList{table, nameColumn, name});
    }
    std::vector<StoredMapRow> readMapRows() override { return stored; }

    std::vector<MapRow> upserts;
    QList<QStringList> ensured;
    std::vector<StoredMapRow> stored;
};

// Another writer on a database (a file, or a server's): a connection of its own, on a thread of
// its own, holds the lock a claim takes (the file's write lock, the server's lock of claims) for
// holdMs and adds the row usrHotel1 (at 2500, 2000) meanwhile. start(), then acquire `locked`
// before acting while it holds the lock; wait() at the end.
class LockHolder : public QThread {
public:
    LockHolder(const QString& path, int holdMs) : mPath(path), mHoldMs(holdMs) {}
    QSemaphore locked;

protected:
    void run() override
    {
        holdMapKeysLock(mPath,
                        QStringLiteral("INSERT INTO tblMap (CtlName, ItemName, \"Top\", \"Left\", \"Height\", \"Width\") "
                                       "VALUES ('usrHotel1', '另一副本的', 2000, 2500, 540, 1095)"),
                        mHoldMs, locked);
    }

private:
    QString mPath;
    int mHoldMs;
};

class BoardWorld : public InstalledDoubles {
public:
    // The shared database on the engine given: a file in the folder, or a server database.
    explicit BoardWorld(TestEngine engine = TestEngine::Sqlite)
        : mFolder(TempDatabase::Start::WithDatabase, engine)
    {
        scene = std::make_unique<QGraphicsScene>();
        view = std::make_unique<QGraphicsView>();
        setUpTwipsView(*view, *scene);
        // A small map, as in a small window: the shown templates at Left 4440/4560 stay
        // uncovered and can be pressed.
        picMap = scene->addRect(0, 0, 3000, 3000);
        picMap->setPos(1095, 100);
        picMap->setZValue(0);
        mouse = std::make_unique<SceneMouse>(scene.get());
    }

    ~BoardWorld()
    {
        board.reset();
        view.reset();
        scene.reset();
    }

    // The board on the shared database, or on the store given.
    void makeBoard(std::unique_ptr<MapStore> store = nullptr)
    {
        board = store ? std::make_unique<Board>(scene.get(), std::move(store))
                      : std::make_unique<Board>(scene.get(), std::make_unique<CurrentDbMapStore>(gCurrentDb));
        // As the main window shows what the board reports.
        QObject::connect(board.get(), &Board::message,
                         [](const QString& text) { MsgBox(text, MsgButtons::Ok, AppBanner()); });
    }

    QString databasePath() const { return mFolder.databasePath(); }

    // Statements on a connection of the test's own, apart from the program's.
    QList<QVariantList> query(const QString& sql, const QVariantList& params = {}) const
    {
        return runSql(databasePath(), sql, params);
    }
    void exec(const QString& sql, const QVariantList& params = {}) const { query(sql, params); }

    void insertMapRow(const QString& key, const QVariant& caption, const QVariant& left,
                      const QVariant& top, const QVariant& width = 1095, const QVariant& height = 540) const
    {
        exec(QStringLiteral("INSERT INTO tblMap (CtlName, ItemName, \"Top\", \"Left\", \"Height\", \"Width\") "
                            "VALUES (?, ?, ?, ?, ?, ?)"),
             {key, caption, top, left, height, width});
    }

    std::vector<IconState> snapshot() const
    {
        std::vector<IconState> states;
        for (usrItem* icon : board->iconControls())
            states.push_back({icon->Name(), icon->Index(), icon->Text(), icon->Left(), icon->Top(),
                              icon->Visible(), icon->zValue()});
        return states;
    }

    // The icon a press at a scene point would reach: the scene's own hit test finds the
    // topmost item there, and where that is a band of the icon layer, its icon there.
    usrItem* topmostIconAt(const QPointF& at) const { return IconLayer::topmostIconAt(scene.get(), at); }

    // A point on the image of an icon.
    static QPointF onImage(const usrItem* icon) { return QPointF(icon->Left() + 500.0, icon->Top() + 100.0); }
    static QPointF toolboxPoint(int category)
    {
        return QPointF(500.0, Catalogue()[size_t(category)].toolboxTop + 100.0);
    }

    std::unique_ptr<QGraphicsScene> scene;
    std::unique_ptr<QGraphicsView> view;
    QGraphicsRectItem* picMap = nullptr;
    std::unique_ptr<Board> board;
    std::unique_ptr<SceneMouse> mouse;

private:
    TempDatabase mFolder;
};
