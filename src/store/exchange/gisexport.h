// The map's icons with their places as GIS data: GeoJSON, KML or GeoPackage, through GDAL/OGR.
#pragma once

#include "categorytable.h"

#include <QPointF>
#include <QString>
#include <functional>
#include <vector>

// Where a point of the map (twips from picMap's top-left corner) lies in the world: longitude
// and latitude (WGS 84) of a georeferenced map. Without one the export uses the map's own
// local coordinates: x is Left, y is minus Top (north up), in twips.
using MapToWorld = std::function<QPointF(double left, double top)>;

// The kind of GIS file a path's extension names: "GeoJSON", "KML" or "GPKG" (OGR's driver
// names); empty for any other extension.
QString GisDriverFor(const QString& path);

// Writes one point per icon (at its centre) into a layer "建筑物" with the fields 类别 (the
// category), 名称 (the caption), 图标 (the key), Left and Top (twips); the driver from path's
// extension. With toWorld the points are in WGS 84, else in the map's local coordinates (no
// spatial reference). The file appears only once complete; an existing one is replaced.
// KML holds only longitude and latitude: without toWorld it is refused. Throws StoreError
// saying why.
void WriteGisFile(const QString& path, const std::vector<IconPlace>& icons,
                  const MapToWorld& toWorld = {});
