// Writing the icons as GeoJSON, KML or GeoPackage with OGR's C interface.
#include "gisexport.h"

#include "spatialreference_p.h"

#include "store/catalogue.h"
#include "store/gdalapi.h"
#include "store/storeerror.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <optional>

namespace {

[[noreturn]] void fail(const QString& path, const QString& why)
{
    // Adds GDAL's last message to the reason. That message stays until it is reset, which is why
    // WriteGisFile clears it before its first step.
    QString detail = why;
    if (const char* gdal = CPLGetLastErrorMsg(); gdal && *gdal)
        detail += QStringLiteral("（%1）").arg(QString::fromUtf8(gdal));
    throw StoreError(QStringLiteral("无法写出“%1”：%2").arg(QDir::toNativeSeparators(path), detail));
}

void addField(OGRLayerH layer, const char* name, OGRFieldType type, const QString& path)
{
    OGRFieldDefnH field = OGR_Fld_Create(name, type);
    // The layer copies the definition, so ours is destroyed before the result is looked at and
    // does not leak when fail throws. TRUE lets the driver take a near type if it lacks the exact
    // one.
    const OGRErr error = OGR_L_CreateField(layer, field, TRUE);
    OGR_Fld_Destroy(field);
    if (error != OGRERR_NONE)
        fail(path, QStringLiteral("无法建立字段 %1").arg(QString::fromUtf8(name)));
}

// How the points reach the file: world coordinates through the picture's transform (and to
// longitude/latitude for KML), else the map's local twips with north up.
class PointMapping {
public:
    // Keeps a reference and a pointer, so both arguments must outlive the mapping. A null toLonLat
    // leaves world coordinates as they are.
    PointMapping(const MapGeoreference& georeference, const CoordinateTransform* toLonLat)
        : mGeoreference(georeference), mToLonLat(toLonLat)
    {
    }
    bool map(double left, double top, double* x, double* y) const
    {
        const std::optional<QPointF> world = WorldPointOfTwips(mGeoreference, QPointF(left, top));
        // Without a transform the place stays in twips. Top grows downwards and a map's y upwards,
        // so the sign turns: Top 300 becomes y -300.
        if (!world) {
            *x = left;
            *y = -top;
            return true;
        }
        *x = world->x();
        *y = world->y();
        // Only this conversion can make the mapping fail; x and y are changed in place.
        return !mToLonLat || mToLonLat->apply(x, y);
    }

private:
    const MapGeoreference& mGeoreference;
    const CoordinateTransform* mToLonLat;
};

} // namespace

QString GisDriverFor(const QString& path)
{
    // Only the last extension counts, in any case: "a.geo.JSON" is taken as json.
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("geojson") || suffix == QLatin1String("json"))
        return QStringLiteral("GeoJSON");
    if (suffix == QLatin1String("kml"))
        return QStringLiteral("KML");
    if (suffix == QLatin1String("gpkg"))
        return QStringLiteral("GPKG");
    return {};
}

void WriteGisFile(const QString& path, const std::vector<IconPlace>& icons,
                  const MapGeoreference& georeference)
{
    const QString driverName = GisDriverFor(path);
    if (driverName.isEmpty())
        throw StoreError(QStringLiteral("“%1”不是 GeoJSON、KML 或 GeoPackage 文件（.geojson、.kml、.gpkg）。")
                             .arg(QDir::toNativeSeparators(path)));
    const bool kml = driverName == QLatin1String("KML");
    // KML is checked in two steps, with a message for each: here for the transform, further down
    // for a coordinate system that can be used. The other formats go on without either.
    if (kml && !georeference.hasTransform)
        throw StoreError(QStringLiteral("KML 只能写经纬度，而地图还没有地理配准；请写成 GeoJSON 或 GeoPackage（地图自己的坐标）。"));
    GDALAllRegister();
    CPLErrorReset();
    SpatialReference pictureSrs;
    SpatialReference::ofPicture(georeference, &pictureSrs);
    if (kml && !pictureSrs.handle())
        throw StoreError(QStringLiteral("KML 只能写经纬度，而地图的地理配准没有可用的坐标系，换算不出经纬度；请写成 GeoJSON 或 GeoPackage。"));
    SpatialReference lonLat;
    if (kml)
        SpatialReference::lonLat(&lonLat);
    // For the other formats lonLat is still empty here, so this transform is not looked at and the
    // mapping below is given a null pointer instead.
    const CoordinateTransform toLonLat(pictureSrs, lonLat);
    if (kml && toLonLat.isNull())
        fail(path, QStringLiteral("无法把地图的坐标系换算为经纬度"));
    const PointMapping mapping(georeference, kml ? &toLonLat : nullptr);
    // The layer must name the system its points are in: longitude and latitude for KML, else the
    // picture's own, which may be null.
    OGRSpatialReferenceH srs = kml ? lonLat.handle() : pictureSrs.handle();

    GDALDriverH driver = GDALGetDriverByName(driverName.toLatin1().constData());
    if (!driver)
        fail(path, QStringLiteral("GDAL 没有 %1 驱动").arg(driverName));

    // The file is built under a temporary name in the same folder, so the final rename stays on
    // one file system. For map.kml the name is like .map.1a2b3c4d.kml: a leading dot, eight random
    // hex digits against clashes, and the extension kept.
    const QFileInfo target(path);
    const QString partial = target.dir().filePath(QStringLiteral(".%1.%2.%3")
        .arg(target.completeBaseName(), QUuid::createUuid().toString(QUuid::Id128).left(8), target.suffix()));
    const QByteArray partialName = QFile::encodeName(partial);
    // A KML placemark's own name is what a globe shows beside it: the caption.
    const char* kmlOptions[] = {"NameField=名称", nullptr};
    GDALDatasetH dataset = GDALCreate(driver, partialName.constData(), 0, 0, 0, GDT_Unknown,
                                      kml ? const_cast<char**>(kmlOptions) : nullptr);
    if (!dataset)
        fail(path, QStringLiteral("无法建立文件"));

    // From here a failure must close the dataset and delete the partial file. Failures in the loop
    // set ok and why and are handled at the end; those thrown by addField go through the catch.
    bool ok = false;
    QString why;
    OGRLayerH layer = GDALDatasetCreateLayer(dataset, "建筑物", srs, wkbPoint, nullptr);
    if (layer) {
        try {
            addField(layer, "类别", OFTString, path);
            addField(layer, "名称", OFTString, path);
            addField(layer, "图标", OFTString, path);
            addField(layer, "Left", OFTReal, path);
            addField(layer, "Top", OFTReal, path);
            // FALSE asks for a transaction only where the driver handles it efficiently. Where it
            // refuses, the features are written without one and the commit below is skipped.
            const bool inTransaction = GDALDatasetStartTransaction(dataset, FALSE) == OGRERR_NONE;
            OGRFeatureDefnH definition = OGR_L_GetLayerDefn(layer);
            // By name: a KML layer has fields of its own (Name, Description) before ours.
            const int categoryField = OGR_FD_GetFieldIndex(definition, "类别");
            const int captionField = OGR_FD_GetFieldIndex(definition, "名称");
            const int keyField = OGR_FD_GetFieldIndex(definition, "图标");
            const int leftField = OGR_FD_GetFieldIndex(definition, "Left");
            const int topField = OGR_FD_GetFieldIndex(definition, "Top");
            ok = true;
            for (const IconPlace& icon : icons) {
                // A key that belongs to no category gives a null pointer, and the field is then
                // written as an empty text.
                const Category* category = CategoryOfKey(icon.ctlName);
                OGRFeatureH feature = OGR_F_Create(definition);
                OGR_F_SetFieldString(feature, categoryField, category ? category->displayName.toUtf8().constData() : "");
                OGR_F_SetFieldString(feature, captionField, icon.caption.toUtf8().constData());
                OGR_F_SetFieldString(feature, keyField, icon.ctlName.toUtf8().constData());
                OGR_F_SetFieldDouble(feature, leftField, icon.left);
                OGR_F_SetFieldDouble(feature, topField, icon.top);
                // The point is the icon's centre, while the fields Left and Top keep its corner:
                // Left 1000 with width 300 gives 1150.
                const double cx = icon.left + icon.width / 2;
                const double cy = icon.top + icon.height / 2;
                double x = 0;
                double y = 0;
                // The first icon that cannot be placed ends the whole export, so no file with
                // icons left out is put in place. The feature is ours until destroyed, so it is
                // freed before leaving the loop.
                if (!mapping.map(cx, cy, &x, &y)) {
                    OGR_F_Destroy(feature);
                    ok = false;
                    why = QStringLiteral("图标 %1 的位置换算不出经纬度").arg(icon.ctlName);
                    break;
                }
                OGRGeometryH point = OGR_G_CreateGeometry(wkbPoint);
                OGR_G_SetPoint_2D(point, 0, x, y);
                // The feature takes ownership of the point here, so destroying the feature frees
                // both.
                OGR_F_SetGeometryDirectly(feature, point);
                const OGRErr error = OGR_L_CreateFeature(layer, feature);
                OGR_F_Destroy(feature);
                if (error != OGRERR_NONE) {
                    ok = false;
                    why = QStringLiteral("无法写入图标 %1").arg(icon.ctlName);
                    break;
                }
            }
            if (ok && inTransaction && GDALDatasetCommitTransaction(dataset) != OGRERR_NONE) {
                ok = false;
                why = QStringLiteral("无法提交");
            }
        } catch (const StoreError&) {
            // The dataset is closed before its file is removed, since GDAL may still hold it open
            // or write to it on closing.
            GDALClose(dataset);
            QFile::remove(partial);
            throw;
        }
    } else {
        why = QStringLiteral("无法建立图层");
    }
    // Closing writes out what GDAL still buffers, so it has to come before the rename.
    GDALClose(dataset);
    if (!ok) {
        QFile::remove(partial);
        fail(path, why);
    }
    // QFile::rename does not overwrite, so an old file has to go first. This happens only after
    // the new one has been completely written.
    QFile::remove(path);
    if (!QFile::rename(partial, path)) {
        QFile::remove(partial);
        fail(path, QStringLiteral("无法把文件放到这个位置"));
    }
}
