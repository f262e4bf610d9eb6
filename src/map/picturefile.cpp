// Reading a picture file's kind, size and georeference: GDAL for the raster formats (GeoTIFF
// tags and world files included), Qt's SVG renderer for drawings.
#include "picturefile.h"

#include "store/gdalapi.h"
#include "store/storeerror.h"

#include <QFileInfo>
#include <QPointF>
#include <QSvgRenderer>

#include <cmath>
#include <optional>

namespace {

QString formatOfDriver(const char* driver)
{
    const QString name = QString::fromLatin1(driver);
    if (name == QLatin1String("PNG"))
        return QStringLiteral("PNG");
    if (name == QLatin1String("JPEG"))
        return QStringLiteral("JPEG");
    if (name == QLatin1String("GTiff") || name == QLatin1String("COG"))
        return QStringLiteral("TIFF");
    return QString();
}

// Ground metres of one pixel from the transform and its coordinate system: the pixel's size
// in a projected system's linear unit, or in degrees on a geographic one (at the picture's
// middle latitude); a transform without a system is taken as metres, as world files usually are.
double metresPerPixelOf(const std::array<double, 6>& t, const QString& wkt, int height)
{
    const double dx = std::hypot(t[1], t[4]);
    if (dx <= 0)
        return 0;
    if (wkt.isEmpty())
        return dx;
    OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
    const QByteArray text = wkt.toUtf8();
    const char* p = text.constData();
    double metres = 0;
    if (OSRImportFromWkt(srs, const_cast<char**>(&p)) == OGRERR_NONE) {
        if (OSRIsGeographic(srs)) {
            const double latitude = t[3] + t[5] * height / 2.0;
            metres = dx * 111320.0 * std::cos(latitude * M_PI / 180.0);
        } else {
            metres = dx * OSRGetLinearUnits(srs, nullptr);
        }
    }
    OSRDestroySpatialReference(srs);
    return metres;
}

// The world direction of true north at world point (x, y) of a projected system: a step north
// in its geographic system, brought back. Nothing when the system cannot say.
std::optional<QPointF> trueNorthAt(const QString& wkt, double x, double y)
{
    OGRSpatialReferenceH grid = OSRNewSpatialReference(nullptr);
    const QByteArray text = wkt.toUtf8();
    const char* p = text.constData();
    std::optional<QPointF> north;
    if (OSRImportFromWkt(grid, const_cast<char**>(&p)) == OGRERR_NONE && OSRIsProjected(grid)) {
        OGRSpatialReferenceH geographic = OSRCloneGeogCS(grid);
        // Longitude, latitude and easting, northing in that order, whatever the system's axes.
        OSRSetAxisMappingStrategy(grid, OAMS_TRADITIONAL_GIS_ORDER);
        OSRSetAxisMappingStrategy(geographic, OAMS_TRADITIONAL_GIS_ORDER);
        OGRCoordinateTransformationH toGeographic = OCTNewCoordinateTransformation(grid, geographic);
        OGRCoordinateTransformationH toGrid = OCTNewCoordinateTransformation(geographic, grid);
        double px[2] = {x, 0};
        double py[2] = {y, 0};
        if (toGeographic && toGrid && OCTTransform(toGeographic, 1, px, py, nullptr)) {
            // A thousandth of a degree (about 110 m) north: short enough to be straight.
            px[1] = px[0];
            py[1] = py[0] + 0.001;
            if (OCTTransform(toGrid, 2, px, py, nullptr))
                north = QPointF(px[1] - px[0], py[1] - py[0]);
        }
        if (toGeographic)
            OCTDestroyCoordinateTransformation(toGeographic);
        if (toGrid)
            OCTDestroyCoordinateTransformation(toGrid);
        OSRDestroySpatialReference(geographic);
    }
    OSRDestroySpatialReference(grid);
    return north;
}

MapPictureInfo readSvg(const QString& path)
{
    QSvgRenderer renderer(path);
    if (!renderer.isValid())
        throw StoreError(QStringLiteral("“%1”不是可以读取的 SVG 图片。").arg(path));
    const QSize size = renderer.defaultSize();
    if (size.isEmpty())
        throw StoreError(QStringLiteral("SVG 图片“%1”没有大小。").arg(path));
    MapPictureInfo info;
    info.format = QStringLiteral("SVG");
    info.width = size.width();
    info.height = size.height();
    return info;
}

MapPictureInfo readRaster(const QString& path)
{
    GDALAllRegister();
    CPLPushErrorHandler(CPLQuietErrorHandler);
    const GDALDatasetH ds = GDALOpen(QFile::encodeName(path).constData(), GA_ReadOnly);
    CPLPopErrorHandler();
    if (!ds)
        throw StoreError(QStringLiteral("“%1”不是可以读取的图片（PNG、JPEG、TIFF 或 SVG）。").arg(path));
    MapPictureInfo info;
    info.format = formatOfDriver(GDALGetDriverShortName(GDALGetDatasetDriver(ds)));
    info.width = GDALGetRasterXSize(ds);
    info.height = GDALGetRasterYSize(ds);
    const int bands = GDALGetRasterCount(ds);
    std::array<double, 6> t{};
    const bool hasTransform = GDALGetGeoTransform(ds, t.data()) == CE_None
                              && !(t[0] == 0 && t[1] == 1 && t[2] == 0 && t[3] == 0 && t[4] == 0 && t[5] == 1);
    const char* wkt = GDALGetProjectionRef(ds);
    info.georeference.crs = wkt ? QString::fromUtf8(wkt) : QString();
    GDALClose(ds);
    if (info.format.isEmpty())
        throw StoreError(QStringLiteral("“%1”不是 PNG、JPEG、TIFF 或 SVG 图片。").arg(path));
    if (info.width <= 0 || info.height <= 0 || bands <= 0)
        throw StoreError(QStringLiteral("图片“%1”是空的。").arg(path));
    if (hasTransform) {
        info.georeference.hasTransform = true;
        info.georeference.transform = t;
        info.georeference.metresPerPixel = metresPerPixelOf(t, info.georeference.crs, info.height);
    }
    return info;
}

} // namespace

MapPictureInfo ReadPictureFile(const QString& path)
{
    const QFileInfo file(path);
    if (!file.isFile() || !file.isReadable())
        throw StoreError(QStringLiteral("图片文件“%1”不存在或无法读取。").arg(path));
    MapPictureInfo info = file.suffix().compare(QLatin1String("svg"), Qt::CaseInsensitive) == 0
                              ? readSvg(path)
                              : readRaster(path);
    info.fileName = file.fileName();
    info.byteCount = file.size();
    return info;
}

void SetPictureScale(MapPictureInfo* info, double metresPerPixel)
{
    if (metresPerPixel > 0)
        info->georeference.metresPerPixel = metresPerPixel;
}

double NorthDegrees(const MapGeoreference& georeference, QSize size)
{
    if (!georeference.hasTransform)
        return 0;
    const std::array<double, 6>& t = georeference.transform;
    const double det = t[1] * t[5] - t[2] * t[4];
    if (det == 0)
        return 0;
    // The grid's north is its y axis; a projected system's true north leans from it.
    const double column = size.width() / 2.0;
    const double row = size.height() / 2.0;
    QPointF north(0, 1);
    if (!georeference.crs.isEmpty()) {
        CPLPushErrorHandler(CPLQuietErrorHandler);
        if (const std::optional<QPointF> lean =
                trueNorthAt(georeference.crs, t[0] + column * t[1] + row * t[2], t[3] + column * t[4] + row * t[5]))
            north = *lean;
        CPLPopErrorHandler();
    }
    // That world direction as a step on the picture (columns right, rows down).
    const double dc = (t[5] * north.x() - t[2] * north.y()) / det;
    const double dr = (-t[4] * north.x() + t[1] * north.y()) / det;
    if (dc == 0 && dr == 0)
        return 0;
    return std::atan2(dc, -dr) * 180.0 / M_PI;
}
