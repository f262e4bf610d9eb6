// The icons written as GeoJSON, GeoPackage and KML, read back with OGR: world coordinates and
// the picture's coordinate system where the stored map is georeferenced, the map's own twips
// where it is not.
#include "geotiff.h"
#include "tempdatabase.h"

#include "map/picturefile.h"
#include "store/currentdb.h"
#include "store/exchange/gisexport.h"
#include "store/mappicturestore.h"
#include "store/storeerror.h"

#include <QFile>
#include <QTest>
#include <gdal.h>
#include <ogr_api.h>
#include <ogr_srs_api.h>

namespace {

// A point as read back: its caption, x, y.
struct ReadPoint {
    QString caption;
    QString key;
    double x = 0;
    double y = 0;
};

struct ReadLayer {
    QString authority; // the layer's EPSG code, empty when it has no spatial reference
    std::vector<ReadPoint> points;
};

ReadLayer readWithOgr(const QString& path)
{
    ReadLayer out;
    GDALDatasetH dataset = GDALOpenEx(QFile::encodeName(path).constData(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr);
    if (!dataset)
        return out;
    OGRLayerH layer = GDALDatasetGetLayer(dataset, 0);
    if (OGRSpatialReferenceH srs = OGR_L_GetSpatialRef(layer)) {
        OSRAutoIdentifyEPSG(srs);
        if (const char* code = OSRGetAuthorityCode(srs, nullptr))
            out.authority = QString::fromLatin1(code);
    }
    OGR_L_ResetReading(layer);
    while (OGRFeatureH feature = OGR_L_GetNextFeature(layer)) {
        // KML keeps the caption as the placemark's name.
        int nameField = OGR_F_GetFieldIndex(feature, "名称");
        if (nameField < 0)
            nameField = OGR_F_GetFieldIndex(feature, "Name");
        OGRGeometryH point = OGR_F_GetGeometryRef(feature);
        const int keyField = OGR_F_GetFieldIndex(feature, "图标");
        out.points.push_back({QString::fromUtf8(OGR_F_GetFieldAsString(feature, nameField)),
                              QString::fromUtf8(OGR_F_GetFieldAsString(feature, keyField)),
                              OGR_G_GetX(point, 0), OGR_G_GetY(point, 0)});
        OGR_F_Destroy(feature);
    }
    GDALClose(dataset);
    return out;
}

// Icons 30 twips square whose centres lie on picture pixels (10, 20) and (60, 20).
const std::vector<IconPlace> kIcons{{QStringLiteral("usrHotel1"), QStringLiteral("锦江饭店"), 1230, 385, 30, 30},
                                    {QStringLiteral("usrHotel2"), QStringLiteral("和平饭店"), 1980, 385, 30, 30}};

} // namespace

class TestGisExport : public QObject {
    Q_OBJECT
private slots:
    void initTestCase_data() { addEngineRows(); }
    void init() { mDb.open(); }
    void cleanup() { mDb.close(); }

    void georeferencedMapGivesWorldCoordinates_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("authority");
        QTest::addColumn<double>("x1");
        QTest::addColumn<double>("y1");
        QTest::addColumn<double>("x2");
        QTest::addColumn<double>("y2");
        QTest::addColumn<double>("tolerance");
        // 100 m east on the equator is 100 / 111319.49 degrees.
        QTest::newRow("GeoJSON") << "建筑物.geojson" << "32650" << 500000.0 << 0.0 << 500100.0 << 0.0 << 1e-6;
        QTest::newRow("GeoPackage") << "建筑物.gpkg" << "32650" << 500000.0 << 0.0 << 500100.0 << 0.0 << 1e-6;
        QTest::newRow("KML") << "建筑物.kml" << "4326" << 117.0 << 0.0 << 117.000898 << 0.0 << 2e-6;
    }
    void georeferencedMapGivesWorldCoordinates()
    {
        QFETCH(QString, file);
        QFETCH(QString, authority);
        QFETCH(double, x1);
        QFETCH(double, y1);
        QFETCH(double, x2);
        QFETCH(double, y2);
        QFETCH(double, tolerance);
        const QString tiff = writeGeoTiff(mDb->filePath(QStringLiteral("地图.tif")));
        storePicture(ReadPictureFile(tiff), tiff);
        const MapGeoreference georeference = MapPictureStore::readGeoreference(gCurrentDb().connectionName());
        QVERIFY(georeference.hasTransform);

        const QString path = mDb->filePath(file);
        WriteGisFile(path, kIcons, georeference);
        const ReadLayer layer = readWithOgr(path);
        QCOMPARE(layer.points.size(), size_t(2));
        if (!file.endsWith(QLatin1String(".kml")))
            QCOMPARE(layer.authority, authority); // KML is WGS 84 by definition, whatever OGR names
        QCOMPARE(layer.points[0].caption, QStringLiteral("锦江饭店"));
        QCOMPARE(layer.points[1].key, QStringLiteral("usrHotel2"));
        QVERIFY2(qAbs(layer.points[0].x - x1) < tolerance && qAbs(layer.points[0].y - y1) < tolerance,
                 qPrintable(QStringLiteral("%1 %2").arg(layer.points[0].x, 0, 'f', 8).arg(layer.points[0].y, 0, 'f', 8)));
        QVERIFY2(qAbs(layer.points[1].x - x2) < tolerance && qAbs(layer.points[1].y - y2) < tolerance,
                 qPrintable(QStringLiteral("%1 %2").arg(layer.points[1].x, 0, 'f', 8).arg(layer.points[1].y, 0, 'f', 8)));
    }

    // The built-in map: local twips, north up, no spatial reference; KML refused, nothing written.
    void mapWithoutGeoreferenceKeepsTwips()
    {
        const MapGeoreference georeference = MapPictureStore::readGeoreference(gCurrentDb().connectionName());
        QVERIFY(!georeference.hasTransform);
        // GeoPackage: a GeoJSON reader takes any file for WGS 84, so it cannot show "none".
        const QString path = mDb->filePath(QStringLiteral("建筑物.gpkg"));
        WriteGisFile(path, kIcons, georeference);
        const ReadLayer layer = readWithOgr(path);
        QCOMPARE(layer.points.size(), size_t(2));
        QCOMPARE(layer.authority, QString());
        QCOMPARE(layer.points[0].x, 1245.0);
        QCOMPARE(layer.points[0].y, -400.0);
        expectKmlRefused(georeference, QStringLiteral("还没有地理配准"));
    }

    // A transform without a coordinate system (a world file without .prj): world coordinates
    // with no spatial reference, and no KML (longitude/latitude cannot be worked out).
    void transformWithoutCrsRefusesKml()
    {
        const QString tiff = writeGeoTiff(mDb->filePath(QStringLiteral("地图.tif")));
        MapPictureInfo info = ReadPictureFile(tiff);
        info.georeference.crs.clear();
        storePicture(info, tiff);
        const MapGeoreference georeference = MapPictureStore::readGeoreference(gCurrentDb().connectionName());
        const QString path = mDb->filePath(QStringLiteral("建筑物.gpkg"));
        WriteGisFile(path, kIcons, georeference);
        const ReadLayer layer = readWithOgr(path);
        QCOMPARE(layer.points.size(), size_t(2));
        QCOMPARE(layer.authority, QString());
        QCOMPARE(layer.points[1].x, 500100.0);
        expectKmlRefused(georeference, QStringLiteral("没有可用的坐标系"));
    }

private:
    void expectKmlRefused(const MapGeoreference& georeference, const QString& saying)
    {
        const QString kml = mDb->filePath(QStringLiteral("建筑物.kml"));
        try {
            WriteGisFile(kml, kIcons, georeference);
            QFAIL("KML written without longitude and latitude");
        } catch (const StoreError& error) {
            QVERIFY2(error.message().contains(saying), qPrintable(error.message()));
        }
        QVERIFY(!QFile::exists(kml));
    }

    EngineDatabase mDb;
};

QTEST_GUILESS_MAIN(TestGisExport)
#include "tst_gisexport.moc"
