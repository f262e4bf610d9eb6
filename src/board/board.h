// The map board: the ten icon arrays on the main window's scene, spawning from the toolbox,
// saving every release, and rebuilding the map from tblMap at start.
#pragma once

#include "iconarray.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <array>
#include <memory>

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
    // puts picMap; toolbox icons in front) on scene.
    explicit Board(QGraphicsScene* scene, QObject* parent = nullptr);
    ~Board() override;

    IconArray& array(int categoryPosition);
    IconArray* arrayByName(const QString& arrayName);

    // Every icon control in the main window's control order: the arrays in catalogue
    // order, each by index.
    std::vector<usrItem*> iconControls() const;
    // The first icon control whose Name equals arrayName and whose Index equals index.
    usrItem* findIcon(const QString& arrayName, int index) const;

    void SpawnIcon(int categoryPosition, int index);
    void SaveIconPosition(const QString& ctlName, const QString& itemName, float top,
                          float left, float height, float width);
    void EnsureCategoryRecord(const QString& table, const QString& bracketedColumn,
                              const QString& itemName);
    void LoadMap();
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
    usrItem* loadElement(int categoryPosition, int index);
    void handOnToolbox(int categoryPosition, int from, int to);
    struct Impl;
    std::unique_ptr<Impl> d;
};

// The main window's board (set by the main window; tests set their own).
Board* gBoard();
void setBoard(Board* board);
