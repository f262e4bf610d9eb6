// The coordinate systems of the exchange through OGR: the stored picture's, and longitude and
// latitude on WGS 84, with a transformation between them, each owned for one use.
#pragma once

#include "store/gdalapi.h"
#include "store/mappicturestore.h"

// A spatial reference, axes in the traditional (x, y) = (easting or longitude, northing or
// latitude) order.
class SpatialReference {
public:
    SpatialReference() = default;
    SpatialReference(const SpatialReference&) = delete;
    SpatialReference& operator=(const SpatialReference&) = delete;
    ~SpatialReference();

    // The picture's coordinate system, when the georeference has a transform and names one
    // GDAL understands (read as WKT only, never a file or a network name); none otherwise.
    static void ofPicture(const MapGeoreference& georeference, SpatialReference* srs);
    // Longitude and latitude, WGS 84.
    static void lonLat(SpatialReference* srs);

    OGRSpatialReferenceH handle() const { return mHandle; }

private:
    void make();
    OGRSpatialReferenceH mHandle = nullptr;
};

// A transformation from one reference to another; null when OGR cannot make it.
class CoordinateTransform {
public:
    CoordinateTransform(const SpatialReference& from, const SpatialReference& to);
    CoordinateTransform(const CoordinateTransform&) = delete;
    CoordinateTransform& operator=(const CoordinateTransform&) = delete;
    ~CoordinateTransform();

    bool isNull() const { return !mHandle; }
    // x, y transformed in place; false when the point cannot be.
    bool apply(double* x, double* y) const;

private:
    OGRCoordinateTransformationH mHandle = nullptr;
};
