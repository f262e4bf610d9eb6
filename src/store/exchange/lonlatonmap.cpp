// Longitude and latitude to the map's twips through the stored picture's georeference.
#include "lonlatonmap.h"

#include "spatialreference_p.h"

#include "store/storeerror.h"

#include <cmath>

// Defined here so that the header needs no OGR types. The transforms are declared after the two
// reference systems and are therefore destroyed before them.
struct LonLatOnMap::Transform {
    SpatialReference lonLat;
    SpatialReference picture;
    std::unique_ptr<CoordinateTransform> toPicture;
    std::unique_ptr<CoordinateTransform> toLonLat;
};

namespace {

MapGeoreference storedGeoreference(const QString& connectionName, QSize* pixels)
{
    // The size is handed back along with the georeference because twipsOf needs it to tell whether
    // a point lies on the picture.
    const std::optional<MapPictureInfo> info = MapPictureStore::readInfo(connectionName);
    if (!info)
        throw StoreError(QStringLiteral("地图用的是程序自带的示意图，没有地理配准，不能按经度、纬度放置图标；请先换上有地理配准的地图图片，或改用 Left、Top 列。"));
    *pixels = QSize(info->width, info->height);
    return info->georeference;
}

} // namespace

LonLatOnMap::LonLatOnMap(const QString& connectionName) : mTransform(std::make_unique<Transform>())
{
    QSize pixels;
    const MapGeoreference georeference = storedGeoreference(connectionName, &pixels);
    init(georeference, pixels);
}

LonLatOnMap::LonLatOnMap(const MapGeoreference& georeference, QSize pixels)
    : mTransform(std::make_unique<Transform>())
{
    init(georeference, pixels);
}

void LonLatOnMap::init(const MapGeoreference& georeference, QSize pixels)
{
    mGeoreference = georeference;
    mPixels = pixels;
    const auto& t = georeference.transform;
    // The expression is the determinant that twipsOf divides by. At 0 the transform squeezes the
    // picture into a line or a point and cannot be inverted, so it counts as no georeference.
    if (!georeference.hasTransform || t[1] * t[5] - t[2] * t[4] == 0.0)
        throw StoreError(QStringLiteral("地图图片没有地理配准，不能按经度、纬度放置图标；请先给图片配上坐标（GeoTIFF 或带 .prj 的世界文件），或改用 Left、Top 列。"));
    SpatialReference::ofPicture(georeference, &mTransform->picture);
    if (!mTransform->picture.handle())
        throw StoreError(QStringLiteral("地图图片的地理配准没有可用的坐标系，换算不出经度、纬度对应的位置；请给图片配上坐标系（如世界文件旁的 .prj），或改用 Left、Top 列。"));
    SpatialReference::lonLat(&mTransform->lonLat);
    // Both directions are built at once, so an object that has been constructed can serve both
    // twipsOf and lonLatOf.
    mTransform->toPicture = std::make_unique<CoordinateTransform>(mTransform->lonLat, mTransform->picture);
    mTransform->toLonLat = std::make_unique<CoordinateTransform>(mTransform->picture, mTransform->lonLat);
    if (mTransform->toPicture->isNull() || mTransform->toLonLat->isNull())
        throw StoreError(QStringLiteral("无法把经度、纬度换算到地图图片的坐标系。"));
}

std::unique_ptr<LonLatOnMap> LonLatOnMap::ofStoredPicture(const QString& connectionName)
{
    // Read outside the try, so an unreadable description still throws; only a georeference the
    // constructor refuses becomes null.
    const std::optional<MapPictureInfo> info = MapPictureStore::readInfo(connectionName);
    if (!info)
        return nullptr;
    try {
        return std::make_unique<LonLatOnMap>(info->georeference, QSize(info->width, info->height));
    } catch (const StoreError&) {
        return nullptr; // not georeferenced, or not with a system OGR can take
    }
}

std::optional<QPointF> LonLatOnMap::lonLatOf(const QPointF& twips) const
{
    const std::optional<QPointF> world = WorldPointOfTwips(mGeoreference, twips);
    if (!world)
        return std::nullopt;
    double x = world->x();
    double y = world->y();
    if (!mTransform->toLonLat->apply(&x, &y) || !std::isfinite(x) || !std::isfinite(y))
        return std::nullopt;
    return QPointF(x, y);
}

// Defaulted here, where Transform is complete, as unique_ptr needs that to delete it.
LonLatOnMap::~LonLatOnMap() = default;

std::optional<QPointF> LonLatOnMap::twipsOf(double longitude, double latitude) const
{
    double x = longitude;
    double y = latitude;
    if (!std::isfinite(x) || !std::isfinite(y) || !mTransform->toPicture->apply(&x, &y))
        return std::nullopt;
    // The world point back to a pixel: the transform's inverse.
    const auto& t = mGeoreference.transform;
    // With t = {100, 2, 0, 500, 0, -2} the world point (120, 480) gives det -4, dx 20 and dy -20,
    // so column = -40 / -4 = 10 and row = -40 / -4 = 10.
    const double det = t[1] * t[5] - t[2] * t[4];
    const double dx = x - t[0];
    const double dy = y - t[3];
    const double column = (t[5] * dx - t[2] * dy) / det;
    const double row = (t[1] * dy - t[4] * dx) / det;
    // Written as a negated test so that NaN is turned away too. The right and bottom edges still
    // count as on the picture.
    if (!(column >= 0 && row >= 0 && column <= mPixels.width() && row <= mPixels.height()))
        return std::nullopt;
    return MapTwipsOfPixel(QPointF(column, row));
}
