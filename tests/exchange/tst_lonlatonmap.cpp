// Longitude and latitude placed on a georeferenced map, on the file and on the server: through
// a projected and a geographic picture (values worked out here from the projection's own
// formulas), imported from a sheet with each point outside the picture named by its line,
// refused in Chinese on a map without a georeference or coordinate system, and the GIS
// export's KML imported back to where the icons stood; the CSV and workbook exports carry each
// building's longitude and latitude, read back to where it stood.
#include "geotiff.h"
#include "tempdatabase.h"

#include "board/currentdbmapstore.h"
#include "board/importplacer.h"
#include "store/catalogue.h"
#include "store/exchange/categorytable.h"
#include "store/exchange/csvexport.h"
#include "store/exchange/gisexport.h"
#include "store/exchange/lonlatonmap.h"
#include "store/exchange/sheetimport.h"
#include "store/exchange/xlsxexport.h"
#include "store/storeerror.h"

#include <QHash>
#include <QImage>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <functional>
#include <ogr_api.h>

namespace {

// The catalogue's first category, whose records are in 酒店宾馆.
const Category& hotels() { return Catalogue().at(0); }

// UTM on WGS 84 near its central meridian and the equator, to first order (the next terms
// are below a millionth of a metre this close): easting 500000 + k0·a·Δλ, northing
// k0·a·(1 − e²)·φ, angles in radians.
constexpr double kK0 = 0.9996;
// WGS 84's equatorial radius in metres.
constexpr double kA = 6378137.0;
// The square of the ellipsoid's first eccentricity; it shortens a degree of latitude at the
// equator against one of longitude.
constexpr double kE2 = 0.00669437999014;
// A degree here is about 111,275 m, so 117.0009 gives 500000 + 100.15 = 500100.15.
double utmEasting(double longitude) { return 500000.0 + kK0 * kA * (longitude - 117.0) * M_PI / 180.0; }
// A degree here is about 110,530 m, so -0.0005 gives -55.27, south of the equator. No false
// northing is added, as in the northern zone.
double utmNorthing(double latitude) { return kK0 * kA * (1 - kE2) * latitude * M_PI / 180.0; }

// The map twips of a pixel of the stored picture (origin 1095, 100; 15 twips a pixel).
QPointF twipsOfPixel(double column, double row) { return {1095.0 + column * 15.0, 100.0 + row * 15.0}; }

// The UTM picture's pixel of an easting and northing (2 m pixels, top-left at 499980, 40).
QPointF utmTwips(double easting, double northing)
{
    // Rows count downward while northings grow upward, hence 40 minus the northing. Easting 500000
    // and northing 0 give column 10 and row 20, and so twips 1245, 400.
    return twipsOfPixel((easting - 499980.0) / 2.0, (40.0 - northing) / 2.0);
}

// An existing file is replaced, so a test may write its sheet twice under one name. The file
// closes on return, before ReadSheet opens it.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Goes through the program's own connection, so it serves whichever engine the test runs on. The
// table is spliced in as given: the caller brings the brackets a Chinese name has.
qint64 count(const QString& table)
{
    return gCurrentDb().OpenRecordset(QStringLiteral("Select count(*) From ") + table, 1, 3)->Fields(0).toLongLong();
}

} // namespace

// Each test stores a picture, or leaves the built-in map, then sends points through the code and
// compares map twips. An icon's place is its top-left corner while a longitude and latitude mark
// its centre, so with icons 30 twips square the two differ by 15 each way.
class TestLonLatOnMap : public QObject {
    Q_OBJECT
private slots:
    // Rows added here are global data: Qt runs the whole set of tests once for each engine.
    void initTestCase_data() { addEngineRows(); }
    void init() { mDb.open(); }
    void cleanup() { mDb.close(); }

    // The expected twips come from the formulas above, not from the projection library, so an
    // error in the conversion can't hide in both sides.
    void pointsOnThePicture_data()
    {
        QTest::addColumn<int>("epsg");
        QTest::addColumn<QList<double>>("transform");
        QTest::addColumn<double>("longitude");
        QTest::addColumn<double>("latitude");
        QTest::addColumn<QPointF>("twips");
        QTest::addColumn<bool>("onPicture");
        // In GDAL's order: left edge, pixel width, rotation, top edge, rotation, pixel height. So
        // x = 499980 + 2·column and y = 40 − 2·row; the height is negative because rows go down.
        const QList<double> utm{499980.0, 2.0, 0.0, 40.0, 0.0, -2.0};
        // The central meridian has easting 500000, so this is pixel (10, 20).
        QTest::newRow("UTM: the zone's meridian on the equator") << 32650 << utm << 117.0 << 0.0 << utmTwips(500000, 0) << true;
        QTest::newRow("UTM: east and south of it") << 32650 << utm << 117.0009 << -0.0005
                                                   << utmTwips(utmEasting(117.0009), utmNorthing(-0.0005)) << true;
        // 0.001 degrees north is about 110.5 m, well above the top edge at 40 m: row -35.
        QTest::newRow("UTM: north of the picture") << 32650 << utm << 117.0 << 0.001 << QPointF() << false;
        // 0.0003 degrees west of the meridian is about 33 m, so the easting is 499966.6, left of
        // the edge at 499980.
        QTest::newRow("UTM: west of the picture") << 32650 << utm << 116.9997 << 0.0 << QPointF() << false;
        // The same layout in degrees: a thousandth of a degree a pixel, top-left corner at 116
        // east, 40 north.
        const QList<double> degrees{116.0, 0.001, 0.0, 40.0, 0.0, -0.001};
        // Half pixels show that places aren't rounded to whole ones: 0.0105 / 0.001 = 10.5 columns
        // and 0.0205 / 0.001 = 20.5 rows.
        QTest::newRow("WGS 84 degrees") << 4326 << degrees << 116.0105 << 39.9795 << twipsOfPixel(10.5, 20.5) << true;
        // 0.1 / 0.001 = 100 columns and 0.08 / 0.001 = 80 rows: the right and bottom edges still
        // count as on the picture.
        QTest::newRow("WGS 84: the far corner") << 4326 << degrees << 116.1 << 39.92 << twipsOfPixel(100, 80) << true;
        // Column 100.5, half a pixel past the right edge.
        QTest::newRow("WGS 84: beyond it") << 4326 << degrees << 116.1005 << 39.95 << QPointF() << false;
    }
    void pointsOnThePicture()
    {
        QFETCH(int, epsg);
        QFETCH(QList<double>, transform);
        QFETCH(double, longitude);
        QFETCH(double, latitude);
        QFETCH(QPointF, twips);
        QFETCH(bool, onPicture);
        std::array<double, 6> t{};
        // The array has room for six numbers, so a data row's list must hold no more than that.
        std::copy(transform.begin(), transform.end(), t.begin());
        const QString tiff = writeGeoTiff(mDb->filePath(QStringLiteral("地图.tif")), epsg, t);
        storePicture(ReadPictureFile(tiff), tiff);

        // Made after the picture is stored, since it takes the georeference through the
        // connection.
        const LonLatOnMap onMap(gCurrentDb().connectionName());
        const std::optional<QPointF> got = onMap.twipsOf(longitude, latitude);
        // A point outside gives no value at all rather than a place beyond the edge.
        QCOMPARE(got.has_value(), onPicture);
        if (onPicture) {
            // 0.01 twip is 1/1500 of a pixel, about 1.3 mm on the ground in the UTM picture; the
            // first-order formulas are far closer than that.
            QVERIFY2(std::abs(got->x() - twips.x()) < 0.01 && std::abs(got->y() - twips.y()) < 0.01,
                     qPrintable(QStringLiteral("%1, %2 for %3, %4").arg(got->x(), 0, 'f', 4).arg(got->y(), 0, 'f', 4)
                                    .arg(twips.x(), 0, 'f', 4).arg(twips.y(), 0, 'f', 4)));
        }
    }

    // The sheet's points: each icon centred where its building is; one point outside the
    // picture fails the import with its line named, nothing written.
    void importedByLonLat()
    {
        const QString tiff = writeGeoTiff(mDb->filePath(QStringLiteral("地图.tif")));
        storePicture(ReadPictureFile(tiff), tiff);
        const QString path = mDb->filePath(QStringLiteral("酒店.csv"));
        // The third hotel lies a whole degree east, some 111 km off a picture 200 m wide.
        writeFile(path, QByteArray("名称,经度,纬度\n锦江饭店,117,0\n和平饭店,117.0009,-0.0005\n远方饭店,118,0\n"));
        ImportPlan plan = GuessImportPlan(gCurrentDb().connectionName(), hotels(), ReadSheet(path).header);
        QCOMPARE(plan.longitudeColumn, 1);
        QCOMPARE(plan.latitudeColumn, 2);
        // -1 stands for a column the sheet doesn't have.
        QCOMPARE(plan.leftColumn, -1);
        plan.iconSize = QSizeF(30, 30);

        ImportReport report = import(ReadSheet(path), plan);
        QVERIFY(!report.ok);
        QCOMPARE(int(report.notTaken.size()), 1);
        QCOMPARE(report.notTaken.front().line, 4);
        QVERIFY2(report.notTaken.front().why.contains(QStringLiteral("不在地图图片的范围内")), qPrintable(report.text()));
        // The two hotels with good points aren't stored either: the import is all or nothing.
        QCOMPARE(count(QStringLiteral("[酒店宾馆]")), 0);
        QCOMPARE(count(QStringLiteral("tblMap")), 0);

        // The header is the same, so the plan made above still fits. The last hotel has neither
        // number: that is no error, it gets a record but no icon, hence three added and two
        // placed.
        writeFile(path, QByteArray("名称,经度,纬度\n锦江饭店,117,0\n和平饭店,117.0009,-0.0005\n无址饭店,,\n"));
        report = import(ReadSheet(path), plan);
        QVERIFY2(report.ok, qPrintable(report.text()));
        QCOMPARE(report.added, 3);
        QCOMPARE(report.placed, 2);
        // From the building's centre to the icon's corner: about 1996.1 − 15 = 1981.1 and 814.5 −
        // 15 = 799.5.
        const QPointF second = utmTwips(utmEasting(117.0009), utmNorthing(-0.0005)) - QPointF(15, 15);
        // The first hotel's centre is 1245, 400, so its corner is 1230, 385.
        const QList<QList<double>> expected{{1230.0, 385.0}, {second.x(), second.y()}};
        const std::vector<StoredMapRow> rows = CurrentDbMapStore(gCurrentDb).readMapRows();
        QCOMPARE(rows.size(), size_t(2));
        // Compared by position, so the map rows have to come back in the order of the sheet.
        for (size_t i = 0; i < rows.size(); ++i) {
            QVERIFY2(std::abs(rows[i].left.toDouble() - expected[int(i)][0]) < 0.01
                         && std::abs(rows[i].top.toDouble() - expected[int(i)][1]) < 0.01,
                     qPrintable(QStringLiteral("%1: %2, %3").arg(rows[i].ctlName).arg(rows[i].left.toDouble()).arg(rows[i].top.toDouble())));
        }
    }

    void refusedWithoutGeoreference_data()
    {
        QTest::addColumn<QString>("picture");
        QTest::addColumn<QString>("saying");
        // An empty picture name matches neither branch of the test, which leaves the built-in map
        // in place.
        QTest::newRow("the built-in map") << QString() << QStringLiteral("没有地理配准");
        QTest::newRow("a picture without a transform") << QStringLiteral("png") << QStringLiteral("没有地理配准");
        QTest::newRow("a transform without a coordinate system") << QStringLiteral("tif") << QStringLiteral("没有可用的坐标系");
    }
    void refusedWithoutGeoreference()
    {
        QFETCH(QString, picture);
        QFETCH(QString, saying);
        if (picture == QLatin1String("png")) {
            const QString png = mDb->filePath(QStringLiteral("地图.png"));
            QImage image(100, 80, QImage::Format_RGB32);
            image.fill(Qt::white);
            QVERIFY(image.save(png));
            storePicture(ReadPictureFile(png), png);
        } else if (picture == QLatin1String("tif")) {
            const QString tiff = writeGeoTiff(mDb->filePath(QStringLiteral("地图.tif")));
            MapPictureInfo info = ReadPictureFile(tiff);
            info.georeference.crs.clear(); // as a world file without .prj gives it
            storePicture(info, tiff);
        }
        const QString path = mDb->filePath(QStringLiteral("酒店.csv"));
        writeFile(path, QByteArray("名称,经度,纬度\n锦江饭店,117,0\n"));
        const Sheet sheet = ReadSheet(path);
        // The plan is used just as guessed, without an icon size, because the refusal comes before
        // anything is placed.
        const ImportReport report = import(sheet, GuessImportPlan(gCurrentDb().connectionName(), hotels(), sheet.header));
        QVERIFY(!report.ok);
        // The reason stands in the report's own message: the map is at fault, not a line of the
        // sheet.
        QVERIFY2(report.message.contains(saying), qPrintable(report.message));
        QCOMPARE(count(QStringLiteral("[酒店宾馆]")), 0);
        QCOMPARE(count(QStringLiteral("tblMap")), 0);
    }

    // The icons exported as KML (longitude and latitude), their rows gone, imported from the
    // file's points: each icon back where it stood.
    void kmlExportImportedBack()
    {
        const QString tiff = writeGeoTiff(mDb->filePath(QStringLiteral("地图.tif")));
        storePicture(ReadPictureFile(tiff), tiff);
        // The second and third places fall between pixels. The second icon's centre is 1718.25,
        // 956.5, that is column 41.55 and row 57.1, so any rounding on the way out or back would
        // show.
        const std::vector<IconPlace> icons{{QStringLiteral("usrHotel1"), QStringLiteral("锦江饭店"), 1230, 385, 30, 30},
                                           {QStringLiteral("usrHotel2"), QStringLiteral("和平饭店"), 1703.25, 941.5, 30, 30},
                                           {QStringLiteral("usrHotel3"), QStringLiteral("东方饭店"), 2300.5, 1100, 30, 30}};
        const QString kml = mDb->filePath(QStringLiteral("建筑物.kml"));
        WriteGisFile(kml, icons, MapPictureStore::readGeoreference(gCurrentDb().connectionName()));

        QByteArray csv("名称,经度,纬度\n");
        GDALDatasetH dataset = GDALOpenEx(QFile::encodeName(kml).constData(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr);
        QVERIFY(dataset);
        OGRLayerH layer = GDALDatasetGetLayer(dataset, 0);
        while (OGRFeatureH feature = OGR_L_GetNextFeature(layer)) {
            OGRGeometryH point = OGR_F_GetGeometryRef(feature);
            // 17 significant digits bring a double back unchanged. The captions have no commas, so
            // the fields need no quotes.
            csv += QByteArray(OGR_F_GetFieldAsString(feature, OGR_F_GetFieldIndex(feature, "Name"))) + ','
                   + QByteArray::number(OGR_G_GetX(point, 0), 'g', 17) + ',' + QByteArray::number(OGR_G_GetY(point, 0), 'g', 17) + '\n';
            // The name and the geometry belong to the feature, so they have been copied into the
            // sheet before it is destroyed.
            OGR_F_Destroy(feature);
        }
        GDALClose(dataset);
        const QString path = mDb->filePath(QStringLiteral("回来.csv"));
        writeFile(path, csv);
        const Sheet sheet = ReadSheet(path);
        ImportPlan plan = GuessImportPlan(gCurrentDb().connectionName(), hotels(), sheet.header);
        // The size must be the one the icons were exported with: the file keeps centres alone, and
        // the corner is worked out again from half the size.
        plan.iconSize = QSizeF(30, 30);
        const ImportReport report = import(sheet, plan);
        QVERIFY2(report.ok, qPrintable(report.text()));
        QCOMPARE(report.placed, 3);
        const std::vector<StoredMapRow> rows = CurrentDbMapStore(gCurrentDb).readMapRows();
        QCOMPARE(rows.size(), icons.size());
        for (size_t i = 0; i < rows.size(); ++i) {
            QCOMPARE(rows[i].itemName.toString(), icons[i].caption);
            // The place has gone from twips to metres to degrees and back again; 0.01 twip is the
            // room left for what that costs.
            QVERIFY2(std::abs(rows[i].left.toDouble() - icons[i].left) < 0.01 && std::abs(rows[i].top.toDouble() - icons[i].top) < 0.01,
                     qPrintable(QStringLiteral("%1: %2, %3").arg(icons[i].caption).arg(rows[i].left.toDouble(), 0, 'f', 4)
                                    .arg(rows[i].top.toDouble(), 0, 'f', 4)));
        }
    }

    // The CSV and the workbooks (one category's, the whole database's) carry each building's
    // longitude and latitude beside Left and Top on a georeferenced map, where the KML export
    // puts it; imported by those two columns alone, every icon comes back where it stood.
    void tableExportsCarryLonLat_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("CSV") << QStringLiteral("酒店.csv");
        QTest::newRow("one category's workbook") << QStringLiteral("酒店.xlsx");
        QTest::newRow("the whole database's workbook") << QStringLiteral("全部.xlsx");
    }
    void tableExportsCarryLonLat()
    {
        QFETCH(QString, file);
        const QString tiff = writeGeoTiff(mDb->filePath(QStringLiteral("地图.tif")));
        storePicture(ReadPictureFile(tiff), tiff);
        const std::vector<IconPlace> icons{{QStringLiteral("usrHotel1"), QStringLiteral("锦江饭店"), 1230, 385, 30, 30},
                                           {QStringLiteral("usrHotel2"), QStringLiteral("和平饭店"), 1703.25, 941.5, 30, 30},
                                           {QStringLiteral("usrBank1"), QStringLiteral("工商银行"), 2000, 1000, 30, 30}};
        // The third hotel has no icon in the list, so it stands for a record without a place.
        for (const QString& name : {QStringLiteral("锦江饭店"), QStringLiteral("和平饭店"), QStringLiteral("无图饭店")})
            gCurrentDb().ExeSql(QStringLiteral("Insert Into [酒店宾馆] ([名称]) Values (?)"), {name});
        gCurrentDb().ExeSql(QStringLiteral("Insert Into [银行网点] ([名称]) Values (?)"), {QStringLiteral("工商银行")});
        // The icons are handed over as a list, not stored in tblMap, so the table takes its places
        // from there.
        const CategoryTable hotelTable = ReadCategoryTable(gCurrentDb().connectionName(), hotels(), &icons);
        const CategoryTable bankTable = ReadCategoryTable(gCurrentDb().connectionName(), Catalogue().at(5), &icons);
        const QString path = mDb->filePath(file);
        // The file's name picks the writer: .csv the text export, 全部 a workbook with both
        // categories, anything else a workbook with the hotels alone.
        if (file.endsWith(QLatin1String(".csv")))
            WriteCsv(path, hotelTable);
        else if (file.startsWith(QStringLiteral("全部")))
            WriteWorkbook(path, {&hotelTable, &bankTable});
        else
            WriteWorkbook(path, {&hotelTable});

        // Where the KML export puts each building.
        const QString kml = mDb->filePath(QStringLiteral("建筑物.kml"));
        // Written from the same icons, it is the measure for the columns: both exports have to
        // give one building the same point.
        WriteGisFile(kml, icons, MapPictureStore::readGeoreference(gCurrentDb().connectionName()));
        QHash<QString, QPointF> kmlPoints;
        GDALDatasetH dataset = GDALOpenEx(QFile::encodeName(kml).constData(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr);
        QVERIFY(dataset);
        OGRLayerH layer = GDALDatasetGetLayer(dataset, 0);
        while (OGRFeatureH feature = OGR_L_GetNextFeature(layer)) {
            OGRGeometryH point = OGR_F_GetGeometryRef(feature);
            kmlPoints.insert(QString::fromUtf8(OGR_F_GetFieldAsString(feature, OGR_F_GetFieldIndex(feature, "Name"))),
                             QPointF(OGR_G_GetX(point, 0), OGR_G_GetY(point, 0)));
            OGR_F_Destroy(feature);
        }
        GDALClose(dataset);

        // From the workbook with two sheets this takes the hotels, which were written first; that
        // is why three rows are expected in each case.
        const Sheet sheet = ReadSheet(path);
        const QStringList header = sheet.header;
        const int lon = int(header.indexOf(QStringLiteral("经度")));
        const int lat = int(header.indexOf(QStringLiteral("纬度")));
        // The two new columns follow Left and Top at the very end, longitude first.
        QCOMPARE(header.mid(header.size() - 4), QStringList({"Left", "Top", "经度", "纬度"}));
        QCOMPARE(sheet.rowCount(), 3);
        for (qsizetype r = 0; r < sheet.rowCount(); ++r) {
            const QString name = sheet.shown(r, int(header.indexOf(QStringLiteral("名称"))));
            if (!kmlPoints.contains(name)) {
                QCOMPARE(sheet.kind(r, lon), Sheet::Kind::Empty); // no building on the map
                QCOMPARE(sheet.kind(r, lat), Sheet::Kind::Empty);
                continue;
            }
            // 1e-9 degrees is about a tenth of a millimetre on the ground, so the exports must
            // write nearly all digits of the number.
            QVERIFY2(std::abs(sheet.shown(r, lon).toDouble() - kmlPoints.value(name).x()) < 1e-9
                         && std::abs(sheet.shown(r, lat).toDouble() - kmlPoints.value(name).y()) < 1e-9,
                     qPrintable(name));
        }
        if (file.startsWith(QStringLiteral("全部"))) {
            // The bank's sheet as well.
            GDALDatasetH book = GDALOpenEx(QFile::encodeName(path).constData(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr);
            QVERIFY(book);
            // Opened by its layer name through OGR, since the sheet read above holds the hotels.
            OGRLayerH banks = GDALDatasetGetLayerByName(book, "银行网点");
            QVERIFY(banks);
            OGRFeatureH bank = OGR_L_GetNextFeature(banks);
            QVERIFY(bank);
            const double bankLon = OGR_F_GetFieldAsDouble(bank, OGR_F_GetFieldIndex(bank, "经度"));
            const double bankLat = OGR_F_GetFieldAsDouble(bank, OGR_F_GetFieldIndex(bank, "纬度"));
            OGR_F_Destroy(bank);
            GDALClose(book);
            QVERIFY(std::abs(bankLon - kmlPoints.value(QStringLiteral("工商银行")).x()) < 1e-9);
            QVERIFY(std::abs(bankLat - kmlPoints.value(QStringLiteral("工商银行")).y()) < 1e-9);
        }

        // Read back by longitude and latitude alone, into a map without those records.
        gCurrentDb().ExeSql(QStringLiteral("Delete From [酒店宾馆]"));
        gCurrentDb().ExeSql(QStringLiteral("Delete From tblMap"));
        ImportPlan plan = GuessImportPlan(gCurrentDb().connectionName(), hotels(), header);
        QVERIFY(plan.leftColumn >= 0); // Left/Top are what the guess takes on the same map
        // Both places are taken out of the plan, so that nothing but longitude and latitude can
        // put the icons back.
        plan.leftColumn = plan.topColumn = -1;
        plan.longitudeColumn = lon;
        plan.latitudeColumn = lat;
        plan.iconSize = QSizeF(30, 30);
        const ImportReport report = import(sheet, plan);
        QVERIFY2(report.ok, qPrintable(report.text()));
        // All three hotels return, while the one with empty cells gets no icon.
        QCOMPARE(report.added, 3);
        QCOMPARE(report.placed, 2);
        const std::vector<StoredMapRow> rows = CurrentDbMapStore(gCurrentDb).readMapRows();
        QCOMPARE(rows.size(), size_t(2));
        for (const StoredMapRow& row : rows) {
            // Looked up by caption because the list also has the bank, which isn't imported here.
            const auto icon = std::find_if(icons.begin(), icons.end(), [&](const IconPlace& i) { return i.caption == row.itemName.toString(); });
            QVERIFY(icon != icons.end());
            QVERIFY2(std::abs(row.left.toDouble() - icon->left) < 0.01 && std::abs(row.top.toDouble() - icon->top) < 0.01,
                     qPrintable(QStringLiteral("%1: %2, %3").arg(icon->caption).arg(row.left.toDouble(), 0, 'f', 4)
                                    .arg(row.top.toDouble(), 0, 'f', 4)));
        }
    }

    // On the built-in map a table carries its places only.
    void noLonLatWithoutGeoreference()
    {
        const std::vector<IconPlace> icons{{QStringLiteral("usrHotel1"), QStringLiteral("锦江饭店"), 1230, 385, 30, 30}};
        gCurrentDb().ExeSql(QStringLiteral("Insert Into [酒店宾馆] ([名称]) Values (?)"), {QStringLiteral("锦江饭店")});
        const CategoryTable table = ReadCategoryTable(gCurrentDb().connectionName(), hotels(), &icons);
        // No picture was stored, so there is no georeference to work the columns out from, though
        // the hotel has an icon.
        QVERIFY(!table.hasLonLats);
        QCOMPARE(ExportHeader(table).last(), QStringLiteral("Top"));
        // A row must have as many cells as the header, or the columns after the missing one would
        // shift.
        QCOMPARE(ExportRow(table, 0).size(), ExportHeader(table).size());
    }

private:
    // The icons go through the same placer the program uses. The bound call keeps a pointer to the
    // placer, which lives until ImportSheet has returned.
    ImportReport import(const Sheet& sheet, const ImportPlan& plan)
    {
        CurrentDbMapStore store(gCurrentDb);
        ImportIconPlacer placer(store);
        return ImportSheet(gCurrentDb().connectionName(), sheet, plan, std::bind_front(&ImportIconPlacer::place, &placer));
    }

    EngineDatabase mDb;
};

// A core application is enough: QImage draws and saves without a window system.
QTEST_GUILESS_MAIN(TestLonLatOnMap)
#include "tst_lonlatonmap.moc"
