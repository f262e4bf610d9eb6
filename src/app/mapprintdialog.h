// 打印地图… / 导出地图为 PDF…: the choices of the printed map (the view or the whole map, A4
// or A3, portrait or landscape, the title), and the page of the board they give.
#pragma once

#include "mapsheet.h"

#include <QDialog>

class frmMain;
class QComboBox;
class QLineEdit;

// What the page shows of the board: the whole map picture or the part the window shows now.
enum class MapSheetExtent { WholeMap, View };

// The page of the main window's board: its map picture, every shown icon on it (the toolbox
// aside) with its caption, the title and the database's name.
MapSheet BoardMapSheet(const frmMain& window, MapSheetExtent extent, const QString& title,
                       const QString& databaseName);

// The title the office gave its maps (the setting MapTitle), else the program's banner head.
QString OfficeMapTitle();

class MapPrintDialog : public QDialog {
    Q_OBJECT
public:
    explicit MapPrintDialog(const QString& caption, QWidget* parent = nullptr);

    MapSheetExtent extent() const;
    MapSheetPage page() const;
    QString title() const;

    // Remembers the title as the office's (setting MapTitle) when it was changed.
    void accept() override;

private:
    QComboBox* mExtent = nullptr;
    QComboBox* mSize = nullptr;
    QComboBox* mOrientation = nullptr;
    QLineEdit* mTitle = nullptr;
};
