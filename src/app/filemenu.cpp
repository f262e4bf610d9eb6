// The 文件 menu's entries and the commands behind them.
#include "filemenu.h"

#include "frmmain.h"
#include "importdialog.h"

#include "base/banner.h"
#include "base/modini.h"
#include "base/seams.h"
#include "board/board.h"
#include "board/currentdbmapstore.h"
#include "board/importplacer.h"
#include "board/mapfollower.h"
#include "records/tablesheet.h"
#include "store/catalogue.h"
#include "store/changehistory.h"
#include "store/connection.h"
#include "store/currentdb.h"
#include "store/exchange/backup.h"
#include "store/exchange/csvexport.h"
#include "store/exchange/desklock.h"
#include "store/exchange/gisexport.h"
#include "store/exchange/xlsxexport.h"
#include "store/engines.h"
#include "store/storeerror.h"

#include "storedmap.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QListWidget>
#include <QMenuBar>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPdfWriter>
#include <QProgressDialog>
#include <QThreadPool>
#include <functional>

namespace {

// At most this many rows not taken are listed in the message; the rest are counted.
constexpr int kRowsListed = 30;

// The object name is a handle for finding the entry that does not depend on its visible text.
QAction* addEntry(QMenu* menu, const QString& text, const char* name)
{
    QAction* action = menu->addAction(text);
    action->setObjectName(QLatin1String(name));
    return action;
}

// The file menu's messages, titled with the banner as the program's other boxes are.
void say(const QString& text)
{
    MsgBox(text, MsgButtons::Ok, AppBanner());
}

// Shortens a long report for a message box. The limit is kRowsListed + 2 = 32 lines: a report of
// 40 lines shows its first 32 and one more line counting the other 8, while 32 or fewer pass
// unchanged. The caller's report itself is not cut.
QString listed(const ImportReport& report)
{
    QStringList lines = report.text().split(QLatin1Char('\n'));
    if (lines.size() > kRowsListed + 2) {
        const qsizetype more = lines.size() - (kRowsListed + 2);
        lines = lines.mid(0, kRowsListed + 2);
        lines << QStringLiteral("……（另有 %1 行）").arg(more);
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace

FileMenu::FileMenu(frmMain& window) : QObject(&window), mWindow(window)
{
    QMenuBar* bar = window.menuBar();
    mMenu = new QMenu(QStringLiteral("文件"), bar);
    mMenu->setObjectName(QStringLiteral("mnuFile"));
    mMenu->menuAction()->setObjectName(QStringLiteral("mnuFile"));
    const QList<QAction*> existing = bar->actions();
    // Inserting before the first existing entry puts this menu at the front of the bar; with an
    // empty bar the null action makes Qt append it.
    bar->insertMenu(existing.isEmpty() ? nullptr : existing.first(), mMenu);

    connect(addEntry(mMenu, QStringLiteral("导入…"), "mnuImport"), &QAction::triggered, this, &FileMenu::onImport);
    connect(addEntry(mMenu, QStringLiteral("导出表格…"), "mnuExportTables"), &QAction::triggered, this, &FileMenu::onExportTables);
    connect(addEntry(mMenu, QStringLiteral("打印表格…"), "mnuPrintTable"), &QAction::triggered, this, &FileMenu::onPrintTable);
    mMenu->addSeparator();
    connect(addEntry(mMenu, QStringLiteral("打印地图…"), "mnuPrintMap"), &QAction::triggered, this, &FileMenu::onPrintMap);
    connect(addEntry(mMenu, QStringLiteral("导出地图为 PDF…"), "mnuMapPdf"), &QAction::triggered, this, &FileMenu::onMapPdf);
    mMenu->addSeparator();
    QMenu* backups = mMenu->addMenu(QStringLiteral("备份"));
    backups->setObjectName(QStringLiteral("mnuBackup"));
    connect(addEntry(backups, QStringLiteral("立即备份"), "mnuBackupNow"), &QAction::triggered, this, &FileMenu::backupNow);
    connect(addEntry(backups, QStringLiteral("从备份恢复…"), "mnuRestore"), &QAction::triggered, this, &FileMenu::onRestore);
}

FileMenu::~FileMenu()
{
    // current() only points at the lock, which mDeskLock owns and destroys after this body. It is
    // cleared here so that it does not dangle, but only if it is still this menu's lock, so that
    // one set by someone else stays.
    if (DeskLock::current() == mDeskLock.get())
        DeskLock::setCurrent(nullptr);
}

// An empty result means there is no local file to lock or back up: either no source is set or the
// source is a server address. Callers test for it before doing file work.
QString FileMenu::databaseFile()
{
    const QString source = DataSourceOf(gConnectionString);
    return source.isEmpty() || IsServerAddress(source) ? QString() : source;
}

int FileMenu::backupsKept() const
{
    bool ok = false;
    const int keep = ReadSetting(QStringLiteral("BackupsKept")).toInt(&ok);
    // Text that is not a number, a missing value, zero and negative numbers all fall back to the
    // default, so the result does not ask for fewer than one backup unless the default does.
    return ok && keep > 0 ? keep : kDefaultBackupsKept;
}

void FileMenu::databaseOpened()
{
    const QString path = databaseFile();
    if (path.isEmpty())
        return;
    mDeskLock = std::make_unique<DeskLock>(path);
    // Has to follow the assignment directly: replacing mDeskLock destroys an earlier lock that
    // current() may still point to.
    DeskLock::setCurrent(mDeskLock.get());
    if (!DailyBackupDue(path))
        return;
    // The backup's log says how it went; a failed one is made again at the next start.
    const int keep = backupsKept();
    // The task gets copies of path and keep and does not capture this, so it can outlive the menu.
    // The setting is read beforehand, on the calling thread.
    QThreadPool::globalInstance()->start([path, keep] { BackupDatabase(path, QStringLiteral("每日"), keep); });
}

// Backs up a file database, imports the rows with their icons, then brings the new icons onto the
// board. Each way out shows its message and also returns it in the report, so callers need not
// show it again.
ImportReport FileMenu::importSheet(const Sheet& sheet, const ImportPlan& plan)
{
    ImportReport report;
    const QString path = databaseFile();
    if (!path.isEmpty()) {
        const BackupOutcome backup = BackupDatabase(path, QStringLiteral("导入前"), backupsKept());
        // Without a backup nothing is imported; the return comes before any row is written. A
        // server database has no path and skips this step.
        if (!backup.ok) {
            report.message = QStringLiteral("导入前的备份没有做成，没有导入：%1").arg(backup.message);
            say(report.message);
            return report;
        }
    }
    Board* board = mWindow.board();
    try {
        CurrentDbMapStore store(gCurrentDb);
        std::array<int, kCategoryCount> firstFree{};
        // The placer gets each category's upper bound on the board as its firstFree entry, and a
        // test that calls an index free when the board's array has nothing there.
        for (int c = 0; c < kCategoryCount; ++c)
            firstFree[c] = board->array(c).upperBound();
        ImportIconPlacer placer(store, [board](int c, int i) { return !board->array(c).exists(i); }, firstFree);
        // The null button text leaves out the Cancel button, and wasCanceled() is not consulted,
        // so the dialog only reports and does not stop the import.
        QProgressDialog progress(QStringLiteral("正在导入……"), QString(), 0, int(sheet.rowCount()), &mWindow);
        progress.setWindowModality(Qt::WindowModal);
        progress.setMinimumDuration(300);
        // ImportSheet calls the placer while it works, so placer and store must outlive this call.
        // For a modal dialog setValue also processes events, which keeps the bar painted.
        report = ImportSheet(gCurrentDb().connectionName(), sheet, plan,
            std::bind_front(&ImportIconPlacer::place, &placer),
            [&](int done, int) { progress.setValue(done); });
        progress.reset();
        // The feed does not tell this copy of its own commit, so the board is given the keys of
        // the placed icons. A failed import has nothing to follow.
        if (report.ok && board->follower() && !placer.keys().isEmpty())
            board->follower()->followKeys(placer.keys());
    } catch (const StoreError& error) {
        // The error may come after the report was filled, so ok is cleared explicitly.
        report.ok = false;
        report.message = QStringLiteral("导入失败：%1").arg(error.message());
    }
    say(listed(report));
    return report;
}

void FileMenu::onImport()
{
    const QString path = dialogs().openFileName(QStringLiteral("导入"), QStringLiteral("表格 (*.csv *.xlsx *.ods);;所有文件 (*)"));
    if (path.isEmpty())
        return;
    try {
        // The sheet is read once and used for both the dialog and the import, so the plan the user
        // accepts applies to the same rows that are imported.
        const Sheet sheet = ReadSheet(path);
        ImportDialog dialog(QFileInfo(path).fileName(), sheet, gCurrentDb().connectionName(), &mWindow);
        if (dialogs().runDialog(dialog) == QDialog::Accepted)
            importSheet(sheet, dialog.plan());
    } catch (const StoreError& error) {
        say(error.message());
    }
}

// The suffix of path alone picks the format: a GIS format, PDF, CSV, or a workbook for everything
// else. A null category means all of them, which PDF and CSV refuse by throwing to the handler
// below. Returns false after showing the reason.
bool FileMenu::exportTables(const QString& path, const Category* category)
{
    try {
        const QString connection = gCurrentDb().connectionName();
        CurrentDbMapStore store(gCurrentDb);
        // Read once up front, because the GIS file and each category's table draw on the same
        // places.
        const std::vector<IconPlace> places = StoredIconPlaces(store);
        const QString suffix = QFileInfo(path).suffix().toLower();
        if (!GisDriverFor(path).isEmpty()) {
            WriteGisFile(path, places, MapPictureStore::readGeoreference(connection));
        } else if (suffix == QStringLiteral("pdf")) {
            if (!category)
                throw StoreError(QStringLiteral("PDF 表格只能放一个类别；请选一个类别。"));
            WriteTablePdf(path, ReadCategoryTable(connection, *category, &places), category->displayName);
        } else if (QFileInfo(path).suffix().compare(QStringLiteral("csv"), Qt::CaseInsensitive) == 0) {
            if (!category)
                throw StoreError(QStringLiteral("CSV 文件只能放一个类别；请选一个类别，或者导出为 Excel 工作簿。"));
            WriteCsv(path, ReadCategoryTable(connection, *category, &places));
        } else {
            std::vector<CategoryTable> tables;
            for (const Category& each : Catalogue()) {
                // Categories are compared by address, so category must point into Catalogue(); a
                // copy would match nothing and leave the workbook without tables.
                if (!category || category == &each)
                    tables.push_back(ReadCategoryTable(connection, each, &places));
            }
            // The pointers are gathered only once tables is complete. Taken while it was still
            // growing, they would dangle as soon as push_back moved the elements.
            std::vector<const CategoryTable*> sheets;
            for (const CategoryTable& table : tables)
                sheets.push_back(&table);
            WriteWorkbook(path, sheets);
        }
    } catch (const StoreError& error) {
        say(error.message());
        return false;
    }
    say(QStringLiteral("已导出到“%1”。").arg(QDir::toNativeSeparators(path)));
    return true;
}

void FileMenu::onExportTables()
{
    QStringList choices{QStringLiteral("全部类别（一个工作簿）")};
    for (const Category& category : Catalogue())
        choices << category.displayName;
    const int index = dialogs().chooseItem(QStringLiteral("导出哪个类别："), QStringLiteral("导出表格"), choices);
    // A cancelled choice arrives as an index outside the list and ends the command.
    if (index < 0 || index >= choices.size())
        return;
    // Entry 0 stands for all categories, so the others are shifted by one: index 3 is
    // Catalogue().at(2). The address is taken from the catalogue itself, as exportTables requires.
    const Category* category = index > 0 ? &Catalogue().at(index - 1) : nullptr;
    const QString path = QFileDialog::getSaveFileName(&mWindow, QStringLiteral("导出表格"),
        (category ? category->displayName : QStringLiteral("城市基本信息")) + QStringLiteral(".xlsx"),
        QStringLiteral("Excel 工作簿 (*.xlsx);;CSV（UTF-8） (*.csv);;PDF 表格 (*.pdf);;GeoJSON 图标 (*.geojson);;GeoPackage 图标 (*.gpkg);;KML 图标（经纬度） (*.kml)"));
    if (!path.isEmpty())
        exportTables(path, category);
}

// Returns false after showing the failure itself; success is left for the caller to announce.
bool FileMenu::writeMapPdf(const QString& path, MapSheetExtent extent, const MapSheetPage& page, const QString& title)
{
    QPdfWriter writer(path);
    writer.setResolution(300);
    writer.setTitle(title);
    writer.setCreator(AppBannerHead());
    const QString name = QFileInfo(DataSourceOf(gConnectionString)).fileName();
    if (!PrintMapSheet(writer, page, BoardMapSheet(mWindow, extent, title, name))) {
        say(QStringLiteral("无法写出“%1”。").arg(QDir::toNativeSeparators(path)));
        return false;
    }
    return true;
}

void FileMenu::onMapPdf()
{
    MapPrintDialog choices(QStringLiteral("导出地图为 PDF"), &mWindow);
    if (dialogs().runDialog(choices) != QDialog::Accepted)
        return;
    const QString path = QFileDialog::getSaveFileName(&mWindow, QStringLiteral("导出地图为 PDF"),
                                                      choices.title() + QStringLiteral(".pdf"), QStringLiteral("PDF (*.pdf)"));
    // The success message depends on writeMapPdf returning true, so a failed write shows one
    // message and not two.
    if (!path.isEmpty() && writeMapPdf(path, choices.extent(), choices.page(), choices.title()))
        say(QStringLiteral("地图已导出到“%1”。").arg(QDir::toNativeSeparators(path)));
}

void FileMenu::onPrintTable()
{
    QStringList choices;
    for (const Category& category : Catalogue())
        choices << category.displayName;
    const int index = dialogs().chooseItem(QStringLiteral("打印哪个类别："), QStringLiteral("打印表格"), choices);
    // This list has no entry for all categories, so the index is the catalogue position without a
    // shift.
    if (index < 0 || index >= int(Catalogue().size()))
        return;
    const Category& category = Catalogue().at(index);
    try {
        CurrentDbMapStore store(gCurrentDb);
        const std::vector<IconPlace> places = StoredIconPlaces(store);
        PreviewTable(ReadCategoryTable(gCurrentDb().connectionName(), category, &places), category.displayName);
    } catch (const StoreError& error) {
        say(error.message());
    }
}

void FileMenu::onPrintMap()
{
    MapPrintDialog choices(QStringLiteral("打印地图"), &mWindow);
    if (dialogs().runDialog(choices) != QDialog::Accepted)
        return;
    const MapSheetPage page = choices.page();
    const QString name = QFileInfo(DataSourceOf(gConnectionString)).fileName();
    // The sheet is built once, before the preview opens, and each drawing uses it. The callback
    // holds it by reference, so it must not be called after this method returns.
    const MapSheet sheet = BoardMapSheet(mWindow, choices.extent(), choices.title(), name);
    dialogs().printPreview(QStringLiteral("打印预览 - %1").arg(choices.title()), choices.title(),
                           QPageLayout(QPageSize(page.size), page.orientation, QMarginsF(0, 0, 0, 0)),
                           [&](QPagedPaintDevice& device) {
                               // Size and orientation come from the device and not from the
                               // choices made earlier, so a page layout changed on the device is
                               // the one drawn.
                               PrintMapSheet(device, MapSheetPage{device.pageLayout().pageSize().id(), device.pageLayout().orientation()}, sheet);
                           });
}

// Returns true only when the backup was made. Either way the user is told, including when there is
// no local file to back up.
bool FileMenu::backupNow()
{
    const QString path = databaseFile();
    if (path.isEmpty()) {
        say(QStringLiteral("服务器上的数据库由服务器备份：用 tolvarin-import 地址 文件 复制成文件（见 README）。"));
        return false;
    }
    const BackupOutcome outcome = BackupDatabase(path, QStringLiteral("手动"), backupsKept());
    say(outcome.ok ? QStringLiteral("已备份到“%1”（%2 KB，完整性检查通过）。")
                            .arg(QDir::toNativeSeparators(outcome.path)).arg(outcome.bytes / 1024)
                      : QStringLiteral("备份没有做成：%1").arg(outcome.message));
    return outcome.ok;
}

bool FileMenu::restoreFrom(const QString& backupPath)
{
    const QString path = databaseFile();
    // The desk lock in force is handed over with the two paths; it is null if none was set.
    const RestoreOutcome outcome = RestoreBackup(path, backupPath, DeskLock::current());
    if (!outcome.ok) {
        say(outcome.message);
        return false;
    }
    // The restore is one entry of the restored file's history.
    const QString connection = gCurrentDb().connectionName();
    // The connection name is the same but the file behind it has been replaced, so the history
    // must drop what it holds for that connection before the summary is recorded.
    history::ForgetConnection(connection);
    try {
        history::RecordSummary(connection, history::ChangeKind::Restore,
                               QStringLiteral("从备份 %1 恢复").arg(QFileInfo(backupPath).fileName()));
    } catch (const StoreError&) {
        // The restore stands; only its line in the history is missing.
    }
    if (MapFollower* follower = mWindow.board()->follower())
        follower->followAll();
    say(QStringLiteral("已从备份“%1”恢复。恢复前的数据库留在“%2”。")
               .arg(QFileInfo(backupPath).fileName(), QDir::toNativeSeparators(outcome.asidePath)));
    return true;
}

void FileMenu::onRestore()
{
    const QString path = databaseFile();
    if (path.isEmpty()) {
        say(QStringLiteral("服务器上的数据库请按 README 的步骤从备份文件恢复。"));
        return;
    }
    const std::vector<BackupEntry> entries = ListBackups(path);
    if (entries.empty()) {
        say(QStringLiteral("“%1”里还没有备份。").arg(QDir::toNativeSeparators(BackupFolderFor(path))));
        return;
    }
    QStringList items;
    // Items are added in the order of entries, so the chosen index can be used on both lists.
    for (const BackupEntry& entry : entries)
        items << QStringLiteral("%1　%2 条记录，%3 个图标　%4")
                     .arg(entry.when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
                     .arg(entry.records).arg(entry.icons).arg(QFileInfo(entry.path).fileName());
    const int chosen = dialogs().chooseItem(QStringLiteral("恢复哪一个备份（现在的数据库会先留作副本）："),
                                            QStringLiteral("从备份恢复"), items);
    // A cancelled choice fails this range test and leaves the database as it is.
    if (chosen >= 0 && chosen < items.size())
        restoreFrom(entries.at(size_t(chosen)).path);
}
