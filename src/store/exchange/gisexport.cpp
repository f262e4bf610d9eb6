// Writing the icons as GeoJSON, KML or GeoPackage with OGR's C interface.
#include "gisexport.h"

#include "store/catalogue.h"
#include "store/storeerror.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <cpl_error.h>
#include <gdal.h>
#include <ogr_api.h>
#include <ogr_srs_api.h>

namespace {

[[noreturn]] void fail(const QString& path, const QString& why)
{
    QString detail = why;
    if (const char* gdal = CPLGetLastErrorMsg(); gdal && *gdal)
        detail += QStringLiteral("（%1）").arg(QString::fromUtf8(gdal));
    throw StoreError(QStringLiteral("无法写出“%1”：%2").arg(QDir::toNativeSeparators(path), detail));
}

void addField(OGRLayerH layer, const char* name, OGRFieldType type, const QString& path)
{
    OGRFieldDefnH field = OGR_Fld_Create(name, type);
    const OGRErr error = OGR_L_CreateField(layer, field, TRUE);
    OGR_Fld_Destroy(field);
    if (error != OGRERR_NONE)
        fail(path, QStringLiteral("无法建立字段 %1").arg(QString::fromUtf8(name)));
}

} // namespace

QString GisDriverFor(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("geojson") || suffix == QLatin1String("json"))
        return QStringLiteral("GeoJSON");
    if (suffix == QLatin1String("kml"))
        return QStringLiteral("KML");
    if (suffix == QLatin1String("gpkg"))
        return QStringLiteral("GPKG");
    return {};
}

void WriteGisFile(const QString& path, const std::vector<IconPlace>& icons, const MapToWorld& toWorld)
{
    const QString driverName = GisDriverFor(path);
    if (driverName.isEmpty())
        throw StoreError(QStringLiteral("“%1”不是 GeoJSON、KML 或 GeoPackage 文件（.geojson、.kml、.gpkg）。")
                             .arg(QDir::toNativeSeparators(path)));
    if (driverName == QLatin1String("KML") && !toWorld)
        throw StoreError(QStringLiteral("KML 只能写经纬度，而地图还没有地理配准；请写成 GeoJSON 或 GeoPackage（地图自己的坐标）。"));
    GDALAllRegister();
    CPLErrorReset();
    GDALDriverH driver = GDALGetDriverByName(driverName.toLatin1().constData());
    if (!driver)
        fail(path, QStringLiteral("GDAL 没有 %1 驱动").arg(driverName));

    const QFileInfo target(path);
    const QString partial = target.dir().filePath(QStringLiteral(".%1.%2.%3")
        .arg(target.completeBaseName(), QUuid::createUuid().toString(QUuid::Id128).left(8), target.suffix()));
    const QByteArray partialName = QFile::encodeName(partial);
    GDALDatasetH dataset = GDALCreate(driver, partialName.constData(), 0, 0, 0, GDT_Unknown, nullptr);
    if (!dataset)
        fail(path, QStringLiteral("无法建立文件"));

    OGRSpatialReferenceH srs = nullptr;
    if (toWorld) {
        srs = OSRNewSpatialReference(nullptr);
        OSRSetWellKnownGeogCS(srs, "WGS84");
        OSRSetAxisMappingStrategy(srs, OAMS_TRADITIONAL_GIS_ORDER);
    }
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
            const bool inTransaction = GDALDatasetStartTransaction(dataset, FALSE) == OGRERR_NONE;
            OGRFeatureDefnH definition = OGR_L_GetLayerDefn(layer);
            ok = true;
            for (const IconPlace& icon : icons) {
                const Category* category = CategoryInKey(icon.ctlName);
                OGRFeatureH feature = OGR_F_Create(definition);
                OGR_F_SetFieldString(feature, 0, category ? category->displayName.toUtf8().constData() : "");
                OGR_F_SetFieldString(feature, 1, icon.caption.toUtf8().constData());
                OGR_F_SetFieldString(feature, 2, icon.ctlName.toUtf8().constData());
                OGR_F_SetFieldDouble(feature, 3, icon.left);
                OGR_F_SetFieldDouble(feature, 4, icon.top);
                const double cx = icon.left + icon.width / 2;
                const double cy = icon.top + icon.height / 2;
                const QPointF at = toWorld ? toWorld(cx, cy) : QPointF(cx, -cy);
                OGRGeometryH point = OGR_G_CreateGeometry(wkbPoint);
                OGR_G_SetPoint_2D(point, 0, at.x(), at.y());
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
            if (srs)
                OSRDestroySpatialReference(srs);
            GDALClose(dataset);
            QFile::remove(partial);
            throw;
        }
    } else {
        why = QStringLiteral("无法建立图层");
    }
    if (srs)
        OSRDestroySpatialReference(srs);
    GDALClose(dataset);
    if (!ok) {
        QFile::remove(partial);
        fail(path, why);
    }
    QFile::remove(path);
    if (!QFile::rename(partial, path)) {
        QFile::remove(partial);
        fail(path, QStringLiteral("无法把文件放到这个位置"));
    }
}
