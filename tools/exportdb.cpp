// tolvarin-export DATABASE OUT [--category 名称] [--title 标题]: writes what the program's
// menus write, the kind taken from OUT's extension: .xlsx (the whole database, a sheet per
// category with each building's map position, or one category), .csv (one category), .pdf (the
// whole map with title and legend), .geojson, .kml or .gpkg (the icons with their places).
#include "app/storedmap.h"
#include "base/banner.h"
#include "base/modini.h"
#include "board/currentdbmapstore.h"
#include "records/tablesheet.h"
#include "store/exchange/csvexport.h"
#include "store/exchange/gisexport.h"
#include "store/exchange/xlsxexport.h"
#include "store/catalogue.h"
#include "store/engines.h"
#include "store/currentdb.h"
#include "store/storeerror.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QPdfWriter>
#include <cstdio>
#include <cstdlib>

namespace {

// Takes the text out as UTF-8 bytes, whatever the locale. The line may stay in the stream's
// buffer: the fflush in main gets it out, because _Exit need not write buffered output.
void print(FILE* stream, const QString& text)
{
    std::fputs(text.toUtf8().constData(), stream);
    std::fputc('\n', stream);
}

// Returns the exit code for wrong use, so a caller can simply return usage(). Failures of the
// database or of writing give 1 instead.
int usage()
{
    print(stderr, QStringLiteral(
        "用法:tolvarin-export DATABASE OUT [--category 名称] [--title 标题]\n"
        "  DATABASE 是数据库文件(Data.mdb)或服务器地址 postgresql://...;OUT 的扩展名决定写出什么:\n"
        "  .xlsx  整个数据库一个工作簿(每个类别一张工作表,带每个建筑物在地图上的位置),或 --category 的一个类别\n"
        "  .csv   --category 的一个类别(UTF-8,带 BOM)\n"
        "  .pdf   整张地图,带标题、图例、比例尺、指北针、日期和数据库名称;有 --category 时是这个类别的表格\n"
        "  .geojson .kml .gpkg  地图上的图标和位置"));
    return 2;
}

// The match is exact, and null means no such category. The pointer is to the entry in Catalogue()
// itself, which run relies on when it picks the category by comparing addresses.
const Category* categoryNamed(const QString& name)
{
    for (const Category& category : Catalogue()) {
        if (category.displayName == name)
            return &category;
    }
    return nullptr;
}

} // namespace

int run(int argc, char* argv[]);

// The shared connection lives until the process ends, as in the program: the process ends
// without running static destructors, after the output is flushed.
int main(int argc, char* argv[])
{
    // By the time run returns, its locals are destroyed, the application object and any PDF writer
    // among them, so _Exit skips only the static ones.
    const int rc = run(argc, argv);
    std::fflush(nullptr);
    std::_Exit(rc);
}

int run(int argc, char* argv[])
{
    // The map is drawn without a screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The platform is chosen while this object is constructed, so the variable has to be set
    // before it. A platform the caller has already set is kept.
    QGuiApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QString categoryName;
    QString title;
    // Options are taken out in place and i moves only past the other arguments. With DATABASE OUT
    // --title X, i goes 0, 1, 2; removing two entries there leaves a size of 2 and ends the loop.
    // An option given twice keeps its last value.
    for (qsizetype i = 0; i < args.size();) {
        // An option with no value after it fails the size test, falls to the branch for unknown
        // options and ends in the usage text.
        if ((args.at(i) == QLatin1String("--category") || args.at(i) == QLatin1String("--title")) && i + 1 < args.size()) {
            (args.at(i) == QLatin1String("--category") ? categoryName : title) = args.at(i + 1);
            args.remove(i, 2);
        } else if (args.at(i).startsWith(QLatin1String("--"))) {
            return usage();
        } else {
            ++i;
        }
    }
    if (args.size() != 2)
        return usage();
    const QString database = args.at(0);
    const QString out = args.at(1);
    // Only what follows the last dot counts, in any case: Map.2.XLSX gives xlsx.
    const QString kind = QFileInfo(out).suffix().toLower();
    const Category* category = nullptr;
    // The assignment inside the condition is meant: category is looked up only when a name was
    // given, and an empty name counts as none.
    if (!categoryName.isEmpty() && !(category = categoryNamed(categoryName))) {
        print(stderr, QStringLiteral("tolvarin-export:没有类别“%1”。").arg(categoryName));
        return 2;
    }
    // This also guarantees that the tables.front() used for CSV exists, since a category found in
    // the catalogue yields exactly one table.
    if (kind == QLatin1String("csv") && !category) {
        print(stderr, QStringLiteral("tolvarin-export:CSV 只写一个类别,请用 --category 名称 给出。"));
        return 2;
    }
    if (!IsServerAddress(database) && !QFileInfo(database).isFile()) {
        print(stderr, QStringLiteral("tolvarin-export:找不到数据库“%1”。").arg(database));
        return 1;
    }
    // Has to come before the first gCurrentDb() call below. The lambda holds its own copy of the
    // path.
    setDatabaseLocator([database]() -> std::optional<QString> { return database; });
    try {
        const QString connection = gCurrentDb().connectionName();
        CurrentDbMapStore store(gCurrentDb);
        const std::vector<IconPlace> places = StoredIconPlaces(store);
        if (kind == QLatin1String("xlsx") || kind == QLatin1String("csv")) {
            std::vector<CategoryTable> tables;
            for (const Category& each : Catalogue()) {
                // Without --category each entry passes; with it, only the one at the same address
                // does.
                if (!category || category == &each)
                    tables.push_back(ReadCategoryTable(connection, each, &places));
            }
            if (kind == QLatin1String("csv")) {
                WriteCsv(out, tables.front());
            } else {
                // These point into tables, so tables must be complete before this loop and must
                // not grow until the workbook is written: growth could move its elements.
                std::vector<const CategoryTable*> sheets;
                for (const CategoryTable& table : tables)
                    sheets.push_back(&table);
                WriteWorkbook(out, sheets);
            }
            qsizetype rows = 0;
            for (const CategoryTable& table : tables)
                rows += table.rows.size();
            print(stdout, QStringLiteral("已写出 %1:%2 个类别,%3 条记录。").arg(out).arg(tables.size()).arg(rows));
        } else if (kind == QLatin1String("pdf") && category) {
            // The PDF of one category is tested for first, as the next branch takes any PDF that
            // is left.
            const CategoryTable table = ReadCategoryTable(connection, *category, &places);
            WriteTablePdf(out, table, category->displayName);
            print(stdout, QStringLiteral("已写出 %1:“%2”表格,%3 条记录。").arg(out, category->displayName).arg(table.rows.size()));
        } else if (kind == QLatin1String("pdf")) {
            // The title comes from --title, else from the MapTitle setting, else from the
            // program's banner.
            if (title.isEmpty())
                title = ReadSetting(QStringLiteral("MapTitle"));
            if (title.isEmpty())
                title = AppBannerHead();
            QPdfWriter writer(out);
            // Set before anything is painted, because the page's size in device pixels follows
            // from the resolution.
            writer.setResolution(300);
            writer.setTitle(title);
            writer.setCreator(QStringLiteral("Tolvarin"));
            const MapSheet sheet = StoredMapSheet(connection, places, title, QFileInfo(database).fileName());
            // A failure here comes back as false, not as a StoreError, so it needs its own message
            // and exit code.
            if (!PrintMapSheet(writer, MapSheetPage{}, sheet)) {
                print(stderr, QStringLiteral("tolvarin-export:无法写出“%1”。").arg(out));
                return 1;
            }
            print(stdout, QStringLiteral("已写出 %1:地图,%2 个图标。").arg(out).arg(sheet.icons.size()));
        } else if (!GisDriverFor(out).isEmpty()) {
            const MapGeoreference georeference = MapPictureStore::readGeoreference(connection);
            WriteGisFile(out, places, georeference);
            // Tells the user which coordinates the file holds: without a transform they are the
            // map's own, in twips, and not longitude and latitude.
            const QString coordinates = georeference.hasTransform ? QStringLiteral("地理坐标")
                                                           : QStringLiteral("地图自己的坐标,单位缇");
            print(stdout, QStringLiteral("已写出 %1:%2 个图标(%3)。").arg(out).arg(places.size()).arg(coordinates));
        } else {
            // Reached only after the database has been opened and the places read, so a database
            // that fails to open is reported before an unknown extension is.
            print(stderr, QStringLiteral("tolvarin-export:不认识“%1”的扩展名;请用 .xlsx .csv .pdf .geojson .kml 或 .gpkg。").arg(out));
            return 2;
        }
    } catch (const StoreError& error) {
        print(stderr, QStringLiteral("tolvarin-export:%1").arg(error.message()));
        return 1;
    }
    return 0;
}
