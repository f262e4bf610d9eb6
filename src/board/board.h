// The map board: the ten icon arrays on the main window's scene, spawning from the toolbox,
// saving every release, and rebuilding the map from tblMap at start.
#pragma once

#include "iconarray.h"
#include "mapstore.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <array>
#include <memory>

class IconLayer;
class QGraphicsScene;
class usrItem;

// Design-time place of the template element (element 0) of each category, in catalogue order.
struct TemplatePlace {
    float left;
    float top;
    bool shown;
};
const std::array<TemplatePlace, 10>& TemplatePlaces();

class Board : public QObject {
    Q_OBJECT
public:
    // Builds the twenty design-time elements (templates behind z 0, where the main window
    // puts picMap; toolbox icons in front) on scene, where the board's icon layer paints
    // them. The board stores through store, or through an SqliteMapStore on gCurrentDb when
    // none is given.
    explicit Board(QGraphicsScene* scene, QObject* parent = nullptr);
    Board(QGraphicsScene* scene, std::unique_ptr<MapStore> store, QObject* parent = nullptr);
    ~Board() override;

    IconArray& array(int categoryPosition);
    IconArray* arrayByName(const QString& arrayName);
    // The layer that paints every element and raises their events and property notices.
    IconLayer* layer() const;

    // Every icon control in the main window's control order: the arrays in catalogue
    // order, each by index.
    std::vector<usrItem*> iconControls() const;
    // The first icon control whose Name equals arrayName and whose Index equals index.
    usrItem* findIcon(const QString& arrayName, int index) const;

    // Ends quietly at its first failing step (a press on any element but the toolbox icon).
    void SpawnIcon(int categoryPosition, int index);
    // Upserts the tblMap row of ctlName, then ensures the record of every category whose
    // array name occurs in ctlName. Throws StoreError; a failing record leaves the row stored.
    void SaveIconPosition(const QString& ctlName, const QString& itemName, float top,
                          float left, float height, float width);
    // bracketedColumn as the catalogue writes it, "[名称]". Throws StoreError.
    void EnsureCategoryRecord(const QString& table, const QString& bracketedColumn,
                              const QString& itemName);
    // Places every readable stored row, each category's in index order. Throws StoreError
    // when tblMap cannot be read; unreadable rows are skipped and listed in skippedKeys().
    void LoadMap();
    // Ends quietly at its first failing step; the steps done stay done.
    void PlaceIcon(int categoryPosition, int index, const QVariant& caption,
                   const QVariant& left, const QVariant& top, const QVariant& width,
                   const QVariant& height);

    // Keys LoadMap skipped because their index (1 to 32767), caption or geometry could not
    // be read; the main window lists them once it is shown. Keys of index 0 (left by a
    // shown template) are not placed and not listed.
    QStringList skippedKeys() const;

signals:
    // A release could not be stored. The board has already said so in a message box;
    // listeners must not show it again.
    void storeFailed(const QString& reason);

private:
    void onMouseDown(int categoryPosition, int index);
    void onMouseUp(int categoryPosition, int index);
    // The category and index of an element of this board; false for any other icon.
    bool elementOf(const usrItem* icon, int* categoryPosition, int* index) const;
    usrItem* loadElement(int categoryPosition, int index);
    void handOnToolbox(int categoryPosition, int from, int to);
    void placeStoredIcon(int categoryPosition, int index, const QString& caption, float left,
                         float top, float width, float height);
    struct Impl;
    std::unique_ptr<Impl> d;
};

// The main window's board (set by the main window; tests set their own).
Board* gBoard();
void setBoard(Board* board);
