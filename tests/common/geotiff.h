// Test fixture: a small GeoTIFF written with GDAL in the test's folder, and a picture stored as
// the office's map.
#pragma once

#include "map/picturefile.h"
#include "store/currentdb.h"
#include "store/mappicturestore.h"

#include <QFile>
#include <QTest>
#include <array>
#include <gdal.h>
#include <ogr_srs_api.h>

// A 100 x 80 one-band GeoTIFF at path, placed by transform (GDAL's six coefficients) in the
// coordinate system of EPSG code epsg. The default: UTM zone 50N, 2 m pixels, pixel (10, 20)
// at easting 500000 (the zone's central meridian, 117° E), northing 0 (the equator).
inline QString writeGeoTiff(const QString& path, int epsg = 32650,
                            std::array<double, 6> transform = {499980.0, 2.0, 0.0, 40.0, 0.0, -2.0})
{
    GDALAllRegister();
    GDALDriverH driver = GDALGetDriverByName("GTiff");
    GDALDatasetH dataset = GDALCreate(driver, QFile::encodeName(path).constData(), 100, 80, 1, GDT_Byte, nullptr);
    GDALSetGeoTransform(dataset, transform.data());
    OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
    OSRImportFromEPSG(srs, epsg);
    GDALSetSpatialRef(dataset, srs);
    OSRDestroySpatialReference(srs);
    GDALClose(dataset);
    return path;
}

// Stores the picture file at path, described by info, as the map of the shared database.
inline void storePicture(const MapPictureInfo& info, const QString& path)
{
    QFile in(path);
    QVERIFY(in.open(QIODevice::ReadOnly));
    MapPictureStore::write(gCurrentDb().connectionName(), info, &in);
}
