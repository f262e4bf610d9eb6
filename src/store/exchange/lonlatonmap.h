// Where a longitude and latitude (WGS 84) stand on the map: through OGR into the coordinate
// system of the stored picture, through the inverse of its transform to a picture pixel, and
// so to the map's twips; the inverse of what the GIS export writes. And back: the longitude
// and latitude of a map point, as the table exports write them.
#pragma once

#include "store/mappicturestore.h"

#include <QPointF>
#include <QSize>
#include <memory>
#include <optional>

class LonLatOnMap {
public:
    // The picture stored in the database of connectionName. Throws StoreError, in Chinese,
    // when the map shows no picture of its own, its picture has no georeference, or its
    // georeference no coordinate system longitude and latitude can be taken into.
    explicit LonLatOnMap(const QString& connectionName);
    // A picture of pixels pixels placed as georeference says; throws as above.
    LonLatOnMap(const MapGeoreference& georeference, QSize pixels);
    ~LonLatOnMap();
    // The stored picture's, or null when the map is not georeferenced with a coordinate
    // system (the built-in picture, a picture without a transform or without a system).
    // Throws StoreError when the picture's description cannot be read.
    static std::unique_ptr<LonLatOnMap> ofStoredPicture(const QString& connectionName);
    LonLatOnMap(const LonLatOnMap&) = delete;
    LonLatOnMap& operator=(const LonLatOnMap&) = delete;

    // The map point (twips, as Left and Top are stored) at longitude, latitude (degrees);
    // nullopt when OGR cannot transform it or it lies outside the picture.
    std::optional<QPointF> twipsOf(double longitude, double latitude) const;
    // The longitude and latitude (x, y, degrees) of a map point (twips), wherever it lies;
    // nullopt when OGR cannot transform it.
    std::optional<QPointF> lonLatOf(const QPointF& twips) const;

private:
    void init(const MapGeoreference& georeference, QSize pixels);

    struct Transform;
    std::unique_ptr<Transform> mTransform;
    MapGeoreference mGeoreference;
    QSize mPixels;
};
