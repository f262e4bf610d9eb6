// Painting the printed map page.
#include "mapsheet.h"

#include "base/artwork.h"
#include "map/picturetiles.h"
#include "store/catalogue.h"

#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace {

// Lays out and paints one map page in device pixels, with lengths derived from the resolution so
// that it prints the same size on any device. PrintMapSheet() sets up the device and hands its
// page to PaintMapSheet(), which places the title, footer, map, captions, legend, north arrow and
// scale bar. The map itself is first rendered into an image by mapImage(). One scale, device
// pixels per twip, ties the image, the captions and the scale bar together.
constexpr double kPointsPerInch = 72.0;
// The design sizes of an icon's parts, twips: a 360-twip picture over a 180-twip caption.
constexpr double kImageTwips = 360.0;
constexpr double kCaptionTwips = 180.0;

QFont fontOfPoints(double points, int dpi, bool bold = false)
{
    QFont font(QStringLiteral("WenQuanYi Micro Hei"));
    // Points are 1/72 inch: 9 points at 600 dpi give 75 pixels. Qt rejects a pixel size of zero,
    // hence the minimum of 1.
    font.setPixelSize(std::max(1, int(std::lround(points * dpi / kPointsPerInch))));
    font.setBold(bold);
    return font;
}

// A round length for the scale bar not longer than most.
double roundLength(double most)
{
    // The power of ten at or below most, which must be above zero. For 340 it is 100; 500 is too
    // long, so the result is 200.
    const double power = std::pow(10.0, std::floor(std::log10(most)));
    for (const double step : {5.0, 2.0, 1.0}) {
        if (step * power <= most)
            return step * power;
    }
    // Reached only if rounding in the logarithm leaves the power just above most.
    return power;
}

// The arrow in the upper three quarters of box, turned about its middle to north.
void paintNorthArrow(QPainter& p, const QRectF& box, int dpi, double northDegrees)
{
    const double half = box.height() * 0.75 / 2;
    const double wide = box.width() * 0.3;
    QPainterPath arrow;
    arrow.moveTo(0, -half);
    arrow.lineTo(wide, half);
    arrow.lineTo(0, half * 0.6);
    arrow.lineTo(-wide, half);
    arrow.closeSubpath();
    p.setPen(QPen(Qt::black, dpi / 150.0));
    p.setBrush(Qt::black);
    p.save();
    // The arrow is drawn around the origin, so moving the origin to its middle makes it turn in
    // place. The restore afterwards keeps the label below upright.
    p.translate(box.center().x(), box.top() + half);
    p.rotate(northDegrees);
    p.drawPath(arrow);
    p.restore();
    p.setFont(fontOfPoints(10, dpi, true));
    p.drawText(QRectF(box.left(), box.bottom() - box.height() * 0.25, box.width(), box.height() * 0.25),
               Qt::AlignCenter, QStringLiteral("北 N"));
}

// The map picture at the device's resolution: the city map and the icons' pictures.
QImage mapImage(const MapSheet& sheet, const QSizeF& size, double scale)
{
    QImage image(size.toSize(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Points are shifted first and then scaled, so the top-left corner of the area falls on pixel
    // 0,0 and all drawing below can use twips.
    p.scale(scale, scale);
    p.translate(-sheet.area.topLeft());
    // The area can reach beyond the picture, where buildings lie outside it; that part stays
    // white.
    const QRectF printed = sheet.area & sheet.pictureBox;
    if (sheet.picture && !sheet.picture->size().isEmpty() && !printed.isEmpty()) {
        // Picture pixels onto the page: only the tiles of the part printed, at the level whose
        // pixels are nearest the device's.
        const QSizeF pixels(sheet.picture->size());
        // Twips covered by one picture pixel, taken for each axis from the box the picture fills.
        const double twipsX = sheet.pictureBox.width() / pixels.width();
        const double twipsY = sheet.pictureBox.height() / pixels.height();
        p.save();
        p.translate(sheet.pictureBox.topLeft());
        p.scale(twipsX, twipsY);
        const QPointF from = printed.topLeft() - sheet.pictureBox.topLeft();
        // The part to paint is given in picture pixels. The last argument is device pixels per
        // picture pixel: at 0.2 pixels per twip and 15 twips per picture pixel it is 3.
        sheet.picture->paint(&p, QRectF(from.x() / twipsX, from.y() / twipsY, printed.width() / twipsX,
                                        printed.height() / twipsY), scale * twipsX);
        p.restore();
    }
    for (const MapSheetIcon& icon : sheet.icons) {
        const QPixmap picture = CategoryIcon(Catalogue().at(icon.category).arrayName);
        // Centred across the icon's box and level with its top. The caption is left to
        // PaintMapSheet(), which draws it as text.
        const QRectF imageBox(icon.box.center().x() - kImageTwips / 2, icon.box.top(), kImageTwips, kImageTwips);
        p.drawPixmap(imageBox, picture, picture.rect());
    }
    return image;
}

} // namespace

void PaintMapSheet(QPainter& p, const QRectF& page, int dpi, const MapSheet& sheet)
{
    // The margin is 0.4 inch on each side.
    const double margin = dpi * 0.4;
    const QRectF inner = page.adjusted(margin, margin, -margin, -margin);
    const bool landscape = page.width() > page.height();

    p.setPen(Qt::black);
    p.setFont(fontOfPoints(18, dpi, true));
    const double titleHeight = QFontMetricsF(p.font()).height() * 1.3;
    p.drawText(QRectF(inner.left(), inner.top(), inner.width(), titleHeight), Qt::AlignCenter, sheet.title);
    p.setFont(fontOfPoints(9, dpi));
    const double lineHeight = QFontMetricsF(p.font()).height() * 1.2;
    const QRectF footer(inner.left(), inner.bottom() - lineHeight, inner.width(), lineHeight);
    p.drawText(footer, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("数据库：%1").arg(sheet.databaseName));
    p.drawText(footer, Qt::AlignRight | Qt::AlignVCenter,
               QStringLiteral("日期：%1").arg(sheet.date.toString(QStringLiteral("yyyy-MM-dd"))));

    // The map on the left (landscape) or above (portrait), the legend beside or under it.
    QRectF body(inner.left(), inner.top() + titleHeight, inner.width(), inner.height() - titleHeight - lineHeight * 1.5);
    QRectF side = body;
    if (landscape) {
        body.setWidth(body.width() * 0.76);
        side.setLeft(body.right() + margin / 2);
    } else {
        body.setHeight(body.height() * 0.78);
        side.setTop(body.bottom() + margin / 2);
    }
    // An empty area would mean dividing by zero below; the page then keeps only its title and
    // footer.
    if (sheet.area.isEmpty())
        return;
    // The smaller ratio fits both ways without distortion. A body of 4000 by 2000 pixels and an
    // area of 20000 by 8000 twips give 0.2 and 0.25, so 0.2 is used and the map is 4000 by 1600.
    const double scale = std::min(body.width() / sheet.area.width(), body.height() / sheet.area.height());
    const QRectF mapBox(body.left(), body.top(), sheet.area.width() * scale, sheet.area.height() * scale);
    p.drawImage(mapBox, mapImage(sheet, mapBox.size(), scale));
    p.setPen(QPen(Qt::black, dpi / 100.0));
    p.setBrush(Qt::NoBrush);
    p.drawRect(mapBox);

    // The captions as text, as large as on the screen, never below the smallest legible.
    const double captionPixels = std::max(kCaptionTwips * scale, kMinCaptionPoints * dpi / kPointsPerInch);
    QFont caption = fontOfPoints(9, dpi);
    // Letters take 80% of the caption's height, leaving room for the line's ascent and descent. At
    // scale 0.2 and 300 dpi the height is 36 pixels, above the 25-pixel minimum, so the letters
    // are 29.
    caption.setPixelSize(std::max(1, int(std::lround(captionPixels * 0.8))));
    p.setFont(caption);
    p.save();
    // Captions can be wider than their icons, so those near the edge are cut at the map's frame.
    p.setClipRect(mapBox);
    for (const MapSheetIcon& icon : sheet.icons) {
        const QPointF at = mapBox.topLeft() + (icon.box.topLeft() - sheet.area.topLeft()) * scale;
        // Allows a full caption height for each character, so a long caption spreads evenly to
        // both sides of its icon.
        const double width = std::max(icon.box.width() * scale, captionPixels * icon.caption.size());
        const QRectF box(at.x() + icon.box.width() * scale / 2 - width / 2, at.y() + kImageTwips * scale, width, captionPixels);
        p.drawText(box, Qt::AlignHCenter | Qt::AlignTop, icon.caption);
    }
    p.restore();

    // The legend: the categories shown, each with its picture and number of buildings.
    int counts[kCategoryCount] = {};
    // The category indexes the array unchecked, so it must be a catalogue position from 0 to
    // kCategoryCount - 1.
    for (const MapSheetIcon& icon : sheet.icons)
        ++counts[icon.category];
    p.setFont(fontOfPoints(12, dpi, true));
    double y = side.top();
    p.drawText(QRectF(side.left(), y, side.width(), lineHeight * 1.4), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("图例"));
    y += lineHeight * 1.6;
    p.setFont(fontOfPoints(10, dpi));
    const double entry = dpi * 0.28;
    double x = side.left();
    // Walking the catalogue keeps the legend in its order, whatever order the icons came in.
    for (const Category& category : Catalogue()) {
        if (counts[category.position] == 0)
            continue;
        // In portrait the list moves on to a new column, a third of the width along, before it
        // reaches the 0.9 inch kept for the arrow and the scale bar.
        if (!landscape && y + entry > side.bottom() - dpi * 0.9) {
            y = side.top() + lineHeight * 1.6;
            x += side.width() / 3;
        }
        const QPixmap picture = CategoryIcon(category.arrayName);
        p.drawPixmap(QRectF(x, y, entry, entry), picture, picture.rect());
        p.drawText(QRectF(x + entry * 1.3, y, side.width(), entry), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("%1（%2）").arg(category.displayName).arg(counts[category.position]));
        y += entry * 1.3;
    }

    // North arrow and scale bar at the bottom of the side.
    const double arrowSize = dpi * 0.6;
    const QRectF arrowBox(side.right() - arrowSize, side.bottom() - arrowSize * 1.6, arrowSize * 0.8, arrowSize);
    paintNorthArrow(p, arrowBox, dpi, sheet.northDegrees);
    const double barMost = std::min(side.width() * 0.6, dpi * 1.5);
    // Metres per device pixel, or twips per pixel when the map has no metre scale.
    const double unitsPerPixel = (sheet.metresPerTwip > 0 ? sheet.metresPerTwip : 1.0) / scale;
    // At 0.5 metres per pixel and at most 450 pixels, the bar could span 225 metres; that rounds
    // down to 200, drawn 400 pixels long.
    const double length = roundLength(barMost * unitsPerPixel);
    const double barPixels = length / unitsPerPixel;
    const QPointF barAt(side.left(), side.bottom() - arrowSize * 0.6);
    p.setPen(QPen(Qt::black, dpi / 100.0));
    p.setBrush(Qt::black);
    // Two halves, black then white, together make the full length, so their join marks the middle.
    p.drawRect(QRectF(barAt.x(), barAt.y(), barPixels / 2, dpi * 0.06));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(barAt.x() + barPixels / 2, barAt.y(), barPixels / 2, dpi * 0.06));
    p.setFont(fontOfPoints(8, dpi));
    const QString unit = sheet.metresPerTwip > 0
        ? (length >= 1000 ? QStringLiteral("%1 千米").arg(length / 1000) : QStringLiteral("%1 米").arg(length))
        : QStringLiteral("%1 缇（地图单位，1440 缇 = 1 英寸）").arg(length);
    p.drawText(QRectF(barAt.x(), barAt.y() + dpi * 0.08, side.width(), lineHeight), Qt::AlignLeft | Qt::AlignTop,
               QStringLiteral("比例尺：") + unit);
}

bool PrintMapSheet(QPagedPaintDevice& device, const MapSheetPage& page, const MapSheet& sheet)
{
    // Set before painting begins so that it applies to the first page, and before the width and
    // height are read. Margins are zero because PaintMapSheet() leaves its own.
    device.setPageLayout(QPageLayout(QPageSize(page.size), page.orientation, QMarginsF(0, 0, 0, 0)));
    QPainter painter;
    if (!painter.begin(&device))
        return false;
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const int dpi = device.logicalDpiX();
    const QRectF rect(0, 0, device.width(), device.height());
    PaintMapSheet(painter, rect, dpi, sheet);
    return painter.end();
}
