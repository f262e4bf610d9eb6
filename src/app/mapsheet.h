// The printed map: one page with the title, the map picture with its icons, the captions as
// text, the legend of the categories shown, a scale bar, a north arrow, the date and the
// database's name. Painted on any paged device (a printer, its preview, a PDF writer).
#pragma once

#include <QDate>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <memory>
#include <vector>

class PictureTiles;
class QPagedPaintDevice;
class QPainter;

struct MapSheetIcon {
    int category = 0;   // catalogue position
    QRectF box;         // the icon's box, twips, in the same coordinates as MapSheet::area
    QString caption;
};

struct MapSheet {
    QString title;
    QString databaseName;
    QDate date = QDate::currentDate();
    // The map picture (the built-in one or the office's own), drawn from its tiles at the
    // device's resolution, only the part printed; none: a blank map.
    std::shared_ptr<PictureTiles> picture;
    QRectF pictureBox;  // where the picture lies, twips
    QRectF area;        // the part printed (the whole map or the view), twips
    std::vector<MapSheetIcon> icons;
    double metresPerTwip = 0; // 0 while the map is not georeferenced
    double northDegrees = 0;  // where north points, clockwise from up
};

struct MapSheetPage {
    QPageSize::PageSizeId size = QPageSize::A4;
    QPageLayout::Orientation orientation = QPageLayout::Landscape;
};

// Paints sheet on the painter's device, whose page rectangle (device pixels) and resolution
// are given. The map goes in as one picture at the device's resolution; every other word
// (title, captions, legend, scale, date, name) as text.
void PaintMapSheet(QPainter& painter, const QRectF& page, int dpi, const MapSheet& sheet);

// Sets the device's page size and orientation, then paints sheet on its one page. False when
// the device cannot be painted on.
bool PrintMapSheet(QPagedPaintDevice& device, const MapSheetPage& page, const MapSheet& sheet);

// The smallest caption height on paper, points: a caption is never printed smaller.
inline constexpr double kMinCaptionPoints = 6.0;
