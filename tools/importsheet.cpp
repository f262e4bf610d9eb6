// The spreadsheet import of tolvarin-import: backed up first (a file database), every row
// checked, then one transaction; the report says each row not taken.
#include "importsheet.h"

#include "base/modini.h"
#include "board/currentdbmapstore.h"
#include "board/importplacer.h"
#include "icon/usritem.h"
#include "store/catalogue.h"
#include "store/changehistory.h"
#include "store/connection.h"
#include "store/currentdb.h"
#include "store/engines.h"
#include "store/exchange/backup.h"
#include "store/exchange/sheetimport.h"
#include "store/storeerror.h"

#include <QFileInfo>
#include <functional>
#include <cstdio>

namespace {

void say(FILE* stream, const QString& text)
{
    std::fputs(text.toUtf8().constData(), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

} // namespace

int ImportSheetCommand(const QString& sheetPath, const QString& database, const QString& categoryName, bool update)
{
    const Category* category = nullptr;
    for (const Category& each : Catalogue()) {
        if (each.displayName == categoryName)
            category = &each;
    }
    if (!category) {
        say(stderr, QStringLiteral("tolvarin-import:导入表格要用 --category 给出类别(例如 --category 酒店宾馆);没有类别“%1”。").arg(categoryName));
        return 2;
    }
    const bool server = IsServerAddress(database);
    if (!server && !QFileInfo(database).isFile()) {
        say(stderr, QStringLiteral("tolvarin-import:找不到数据库“%1”。").arg(database));
        return 1;
    }
    try {
        const Sheet sheet = ReadSheet(sheetPath);
        if (!server) {
            bool ok = false;
            const int keep = ReadSetting(QStringLiteral("BackupsKept")).toInt(&ok);
            const BackupOutcome backup = BackupDatabase(database, QStringLiteral("导入前"), ok && keep > 0 ? keep : kDefaultBackupsKept);
            if (!backup.ok) {
                say(stderr, QStringLiteral("tolvarin-import:导入前的备份没有做成,没有导入:%1").arg(backup.message));
                return 1;
            }
            say(stdout, QStringLiteral("已备份到 %1").arg(backup.path));
        }
        setDatabaseLocator([database]() -> std::optional<QString> { return database; });
        const QString connection = gCurrentDb().connectionName();
        ImportPlan plan = GuessImportPlan(connection, *category, sheet.header);
        plan.existing = update ? ImportPlan::Existing::Update : ImportPlan::Existing::Skip;
        plan.iconSize = usrItem::designSize();
        QStringList mapped;
        for (qsizetype f = 0; f < plan.fields.size(); ++f) {
            if (plan.sources.at(f) >= 0)
                mapped << QStringLiteral("%1 ← %2").arg(plan.fields.at(f), sheet.header.at(plan.sources.at(f)));
        }
        if (plan.leftColumn >= 0)
            mapped << QStringLiteral("地图位置 ← %1、%2").arg(sheet.header.at(plan.leftColumn), sheet.header.at(plan.topColumn));
        if (plan.longitudeColumn >= 0)
            mapped << QStringLiteral("经度、纬度 ← %1、%2").arg(sheet.header.at(plan.longitudeColumn), sheet.header.at(plan.latitudeColumn));
        say(stdout, QStringLiteral("%1 行;列:%2").arg(sheet.rowCount()).arg(mapped.join(QStringLiteral(","))));
        // As the program keeps it from its first look at the map: a database no desk has opened
        // yet gets its history here, so the import is its one entry and can be undone. One that
        // cannot take it (read-only, say) is imported into without.
        try {
            history::EnsureChangeHistory(connection);
        } catch (const StoreError&) {
        }
        CurrentDbMapStore store(gCurrentDb);
        ImportIconPlacer placer(store);
        const ImportReport report = ImportSheet(connection, sheet, plan,
            std::bind_front(&ImportIconPlacer::place, &placer));
        say(report.ok ? stdout : stderr, report.text());
        return report.ok ? 0 : 1;
    } catch (const StoreError& error) {
        say(stderr, QStringLiteral("tolvarin-import:%1").arg(error.message()));
        return 1;
    }
}
