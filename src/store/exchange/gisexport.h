// The map's icons with their places as GIS data: GeoJSON, KML or GeoPackage, through GDAL/OGR.
#pragma once

#include "categorytable.h"
#include "store/mappicturestore.h"

#include <QString>
#include <vector>

// The kind of GIS file a path's extension names: "GeoJSON", "KML" or "GPKG" (OGR's driver
// names); empty for any other extension.
QString GisDriverFor(const QString& path);

// Writes one point per icon (at its centre) into a layer "建筑物" with the fields 类别 (the
// category), 名称 (the caption), 图标 (the key), Left and Top (twips); the driver from path's
// extension. Where the map picture has a transform the points are in its world coordinates,
// with its coordinate system when known (KML: longitude and latitude, WGS 84, transformed from
// it); without one, in the map's local coordinates: x is Left, y is minus Top (north up), in
// twips, no spatial reference. KML is refused unless the map is georeferenced with a known
// coordinate system. The file appears only once complete; an existing one is replaced. Throws
// StoreError saying why.
void WriteGisFile(const QString& path, const std::vector<IconPlace>& icons,
                  const MapGeoreference& georeference = {});
