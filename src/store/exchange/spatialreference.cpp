// Spatial references and transformations of the exchange, owned for one use.
#include "spatialreference_p.h"

// Ties OGR's handles to the objects that hold them; a reference that could not be made stays null,
// which leaves the transformation null and makes apply() return false.
SpatialReference::~SpatialReference()
{
    if (mHandle)
        OSRDestroySpatialReference(mHandle);
}

// Call it on an empty object only: a handle already held would be overwritten, not destroyed. The
// axis order is set because GDAL 3 otherwise takes latitude first for many systems.
void SpatialReference::make()
{
    mHandle = OSRNewSpatialReference(nullptr);
    OSRSetAxisMappingStrategy(mHandle, OAMS_TRADITIONAL_GIS_ORDER);
}

void SpatialReference::ofPicture(const MapGeoreference& georeference, SpatialReference* srs)
{
    if (!georeference.hasTransform || georeference.crs.isEmpty())
        return;
    srs->make();
    // Stored as GDAL gave it: read as WKT only.
    QByteArray wkt = georeference.crs.toUtf8();
    // OSRImportFromWkt moves the pointer it is given, so it gets a separate one.
    char* text = wkt.data();
    if (OSRImportFromWkt(srs->mHandle, &text) != OGRERR_NONE) {
        OSRDestroySpatialReference(srs->mHandle);
        srs->mHandle = nullptr;
    }
}

void SpatialReference::lonLat(SpatialReference* srs)
{
    srs->make();
    OSRSetWellKnownGeogCS(srs->mHandle, "WGS84");
}

CoordinateTransform::CoordinateTransform(const SpatialReference& from, const SpatialReference& to)
{
    if (from.handle() && to.handle())
        mHandle = OCTNewCoordinateTransformation(from.handle(), to.handle());
}

CoordinateTransform::~CoordinateTransform()
{
    if (mHandle)
        OCTDestroyCoordinateTransformation(mHandle);
}

bool CoordinateTransform::apply(double* x, double* y) const
{
    return mHandle && OCTTransform(mHandle, 1, x, y, nullptr);
}
