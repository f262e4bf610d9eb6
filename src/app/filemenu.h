// The 文件 menu of the main window: import, export and printing of the tables, the icons, the printed map
// and its PDF, and the backups (立即备份, 从备份恢复…); and, once the map is loaded, the desk
// lock on a database file and its first backup of the day.
#pragma once

#include "mapprintdialog.h"

#include "store/exchange/sheetimport.h"

#include <QObject>
#include <memory>

class DeskLock;
class frmMain;
class QMenu;

class FileMenu : public QObject {
    Q_OBJECT
public:
    // Puts the menu in front of window's menu bar.
    explicit FileMenu(frmMain& window);
    ~FileMenu() override;

    QMenu* menu() const { return mMenu; }

    // After the map is loaded: on a database file, takes the desk lock and, when the day has no
    // backup yet, makes one on a thread of its own (its log in the backup folder says how it went).
    void databaseOpened();

    // The file of the shared database; empty on a server.
    static QString databaseFile();

    // The commands behind the entries, without their file choosers (what a test calls). Each
    // says its outcome in a message box.
    ImportReport importSheet(const Sheet& sheet, const ImportPlan& plan);
    bool exportTables(const QString& path, const Category* category);
    bool writeMapPdf(const QString& path, MapSheetExtent extent, const MapSheetPage& page, const QString& title);
    bool backupNow();
    bool restoreFrom(const QString& backupPath);

private:
    void onImport();
    void onExportTables();
    void onPrintTable();
    void onPrintMap();
    void onMapPdf();
    void onRestore();
    int backupsKept() const;

    frmMain& mWindow;
    QMenu* mMenu = nullptr;
    std::unique_ptr<DeskLock> mDeskLock;
};
