// The office's own map picture, kept in the database beside the data (so every desk, backup and
// copy has the same map), with its scale and georeference; a database without one shows the
// built-in picture.
#pragma once

#include <QPointF>
#include <QString>
#include <array>
#include <optional>

class QIODevice;

// Where the picture lies in the world, as far as it is known.
struct MapGeoreference {
    // Ground metres one picture pixel covers; 0 when not known.
    double metresPerPixel = 0.0;
    // GDAL's six coefficients, pixel (column, row) of the top-left corner to world (x, y):
    // x = t[0] + column*t[1] + row*t[2], y = t[3] + column*t[4] + row*t[5]. Only when known.
    bool hasTransform = false;
    std::array<double, 6> transform{0.0, 1.0, 0.0, 0.0, 0.0, 1.0};
    // The coordinate system of the transform (WKT, as GDAL gives it); empty when not known.
    QString crs;

    bool operator==(const MapGeoreference&) const = default;
};

// What the store keeps about the office's picture beside its bytes.
struct MapPictureInfo {
    QString fileName; // the file it was read from, without its folder
    QString format;   // "PNG", "JPEG", "TIFF", "SVG"
    int width = 0;    // pixels
    int height = 0;
    qint64 byteCount = 0;
    // Changes whenever the picture is set: what a desk compares to see another desk changed it.
    QString stamp;
    MapGeoreference georeference;
};

// Every picture lies on the map with its top-left corner where the built-in one starts, one
// picture pixel per 15 twips (one pixel per screen pixel at 96 dpi, the default view).
inline constexpr double kMapOriginLeft = 1095.0;
inline constexpr double kMapOriginTop = 100.0;
inline constexpr double kMapTwipsPerPixel = 15.0;
// The built-in town is drawn at ten metres to the pixel (its own scale bar: 100 pixels, 1 km).
inline constexpr double kBuiltInMetresPerPixel = 10.0;
// The built-in picture's size, pixels.
inline constexpr int kBuiltInWidth = 940;
inline constexpr int kBuiltInHeight = 660;

// Picture pixel of a point of the map in twips (Left/Top as stored) and back.
QPointF MapPixelOfTwips(const QPointF& twips);
QPointF MapTwipsOfPixel(const QPointF& pixel);
// World coordinates of a point of the map in twips, through the picture's transform; nullopt
// when the picture has none.
std::optional<QPointF> WorldPointOfTwips(const MapGeoreference& georeference, const QPointF& twips);

namespace MapPictureStore {

// The format of the tables this program writes; a database holding a later one is read as if
// it had no picture of its own (an older copy cannot know how to read it) and is never written.
inline constexpr int kFormatVersion = 1;

// Each function works on an open connection of either engine and throws StoreError.

// The office's picture, or nullopt when the database shows the built-in one.
std::optional<MapPictureInfo> readInfo(const QString& connectionName);
// Only the stamp (empty for the built-in picture): a cheap look, made every few seconds.
QString readStamp(const QString& connectionName);
// The georeference of the picture the database shows; for the built-in one its scale only.
MapGeoreference readGeoreference(const QString& connectionName);
// Writes the stored picture's bytes to out, piece by piece (a large scan is never held whole).
// Returns false when the database has no picture of its own.
bool readBytes(const QString& connectionName, QIODevice* out);

// Stores the picture read from in (to its end) with info (its stamp is made here and returned)
// in one transaction, replacing any picture before. Icons keep their stored places.
QString write(const QString& connectionName, MapPictureInfo info, QIODevice* in);
// Back to the built-in picture (the tables stay, empty).
void remove(const QString& connectionName);

} // namespace MapPictureStore
