// The map board: the ten icon arrays on the main window's scene, spawning from the toolbox,
// saving every release, and rebuilding the map from tblMap at start.
#pragma once

#include "iconarray.h"
#include "mapstore.h"

#include "store/catalogue.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <array>
#include <memory>

class IconLayer;
class MapFollower;
class QGraphicsScene;
class usrItem;

// Design-time place of the template element (element 0) of each category, in catalogue order.
struct TemplatePlace {
    float left;
    float top;
    bool shown;
};
const std::array<TemplatePlace, kCategoryCount>& TemplatePlaces();

class Board : public QObject {
    Q_OBJECT
public:
    // Builds the twenty design-time elements (templates behind z 0, where the main window
    // puts picMap; toolbox icons in front) on scene, where the board's icon layer paints
    // them. The board stores through store (a CurrentDbMapStore on the shared database, as
    // the main window hands it).
    Board(QGraphicsScene* scene, std::unique_ptr<MapStore> store, QObject* parent = nullptr);
    ~Board() override;

    IconArray& array(int categoryPosition);
    IconArray* arrayByName(const QString& arrayName);
    // The layer that paints every element and raises their events and property notices.
    IconLayer* layer() const;
    // Where the board keeps tblMap: every other reader and writer of the table goes through it.
    MapStore& mapStore() const;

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
    // Places every readable stored row in the order the rows were added, whatever their
    // category, so that overlapping icons stack as they did when they were placed, reading
    // them as typed rows (MapStore::readTypedMapRows). Throws StoreError when tblMap cannot be read; rows it does not place are listed in skippedRows(). When
    // the store has a change feed, the board follows it from then on (follower()).
    void LoadMap();
    // Ends quietly at its first failing step; the steps done stay done.
    void PlaceIcon(int categoryPosition, int index, const QVariant& caption,
                   const QVariant& left, const QVariant& top, const QVariant& width,
                   const QVariant& height);

    // A stored row LoadMap did not place, and why; the main window lists them once it is
    // shown. Rows of index 0 (left by a shown template) are not placed and not listed.
    struct SkippedRow {
        enum class Why {
            Unreadable,  // its index (0 to 32767), caption or geometry could not be read
            RepeatedKey, // an earlier row of its key was placed
            LastIndex,   // index 32767, which has no successor to hand the toolbox to
        };
        QString key;
        Why why = Why::Unreadable;
        QString caption; // its caption, where it has one
    };
    std::vector<SkippedRow> skippedRows() const;
    // The keys of skippedRows(), in their order.
    QStringList skippedKeys() const;

    // What an element is to the store, as this copy knows it: Spare (the template, the
    // toolbox icon, an element loaded only to fill a gap, an icon whose row is gone or was
    // never written), Spawned (taken from the toolbox, its first release not stored yet) or
    // Stored (it shows the row of its key).
    enum class IconRole : quint8 { Spare, Spawned, Stored };
    IconRole iconRole(int categoryPosition, int index) const;
    void setIconRole(int categoryPosition, int index, IconRole role);
    // True for the element the user has pressed and not yet released.
    bool isInHand(int categoryPosition, int index) const;
    // Moves the toolbox icon of a category from element `from` up to element `to`, loading
    // the elements between as hidden spares. Ends quietly at its first failing step.
    void handOnToolbox(int categoryPosition, int from, int to);
    // What brings the map in step with other copies' changes; nullptr before LoadMap or when
    // the store has no change feed.
    MapFollower* follower() const;

signals:
    // What the user is to be told, as the board words it (a release that could not be
    // stored, an array that is full): the window shows it. The board shows no window.
    void message(const QString& text);
    // A release could not be stored, or only in part (message() has said so, with reason).
    void storeFailed(const QString& reason);
    // The board followed changes another connection committed to tblMap (the finder
    // follows too): the rows of keys may have changed, or any row when keys is empty.
    void mapFollowed(const QStringList& keys);

private:
    void onMouseDown(int categoryPosition, int index);
    void onMouseUp(int categoryPosition, int index);
    // The three kinds of release that write: the first of a spawned icon (its key claimed),
    // a later one of a stored icon, and that of a shown template.
    void storeFirstRelease(int categoryPosition, int index);
    // pressed: the release ends a press this board saw, whose place before the drag it knows.
    void storeMove(int categoryPosition, int index, bool pressed);
    void storeTemplate(int categoryPosition);
    // Makes element `to` the map icon the user dropped as element `from`, whose key another
    // copy took meanwhile: to shows the stored row and from gives way to the other copy's.
    void renumberDropped(int categoryPosition, int from, int to, const MapRow& row);
    // Ensures the record of every category whose array name occurs in ctlName; throws the
    // first failure with the table it concerns.
    void ensureRecordsOf(const QString& ctlName, const QString& itemName);
    // The same after a release whose row is stored; a failure is said as only that.
    void ensureRecordsSaying(const QString& ctlName, const QString& itemName);
    void sayRecordNotEnsured(const QString& ctlName, const QString& itemName,
                             const QString& table, const QString& reason);
    // The category and index of an element of this board; false for any other icon.
    bool elementOf(const usrItem* icon, int* categoryPosition, int* index) const;
    usrItem* loadElement(int categoryPosition, int index);
    // A stored row whose element stands hidden below the toolbox icon (loaded for a gap):
    // shown with the row's caption and geometry, in front. Ends quietly at its first failure.
    void showInGap(int categoryPosition, int index, const QString& caption, float left,
                   float top, float width, float height);
    // PlaceIcon of a row LoadMap has read as typed values.
    void placeStoredIcon(int categoryPosition, int index, const QString& caption, float left,
                         float top, float width, float height);
    struct Impl;
    std::unique_ptr<Impl> d;
};
