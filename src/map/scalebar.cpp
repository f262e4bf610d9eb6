// The scale bar and north arrow.
#include "scalebar.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {
// The bar is at most this long on screen, and a round length: 1, 2 or 5 times a power of ten.
constexpr double kMostBarPixels = 120.0;
}

ScaleBar::ScaleBar(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("scaleBar"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The 70 extra pixels leave room for the arrow beside the longest bar: that bar ends at x =
    // 126, and the arrow turns about x = 172.
    setFixedSize(int(kMostBarPixels) + 70, 54);
}

// Picks the longest round length that fits in kMostBarPixels. At 0.5 metres per pixel and 2 screen
// pixels per pixel, most is 30 and power 10; 50 is too long, 20 fits, and the bar is 20 / 0.5 * 2
// = 80 pixels. When either scale is not positive both lengths stay 0, and paintEvent leaves the
// bar out.
void ScaleBar::setScale(double metresPerPixel, double screenPixelsPerPixel)
{
    double metres = 0;
    double pixels = 0;
    if (metresPerPixel > 0 && screenPixelsPerPixel > 0) {
        const double most = kMostBarPixels / screenPixelsPerPixel * metresPerPixel;
        const double power = std::pow(10.0, std::floor(std::log10(most)));
        for (double step : {5.0, 2.0, 1.0}) {
            if (step * power <= most) {
                metres = step * power;
                break;
            }
        }
        pixels = metres / metresPerPixel * screenPixelsPerPixel;
    }
    // Both are compared because a small zoom can keep the round length while its length on screen
    // changes.
    if (metres == mBarMetres && pixels == mBarPixels)
        return;
    mBarMetres = metres;
    mBarPixels = pixels;
    update();
}

void ScaleBar::setNorthDegrees(double degrees)
{
    if (degrees == mNorthDegrees)
        return;
    mNorthDegrees = degrees;
    update();
}

void ScaleBar::setParts(bool bar, bool arrow)
{
    if (bar == mBarShown && arrow == mArrowShown)
        return;
    mBarShown = bar;
    mArrowShown = arrow;
    update();
}

QString ScaleBar::lengthText(double metres)
{
    if (metres >= 1000)
        return QStringLiteral("%1 公里").arg(metres / 1000, 0, 'g', 6);
    return QStringLiteral("%1 米").arg(metres, 0, 'g', 6);
}

std::optional<QPoint> ScaleBar::placeOver(const QRect& box, const QRect& shownPicture,
                                          const QList<QRect>& ownMarks, const QSize& size, int margin)
{
    // The empty check is needed: all_of is true for an empty list, so a picture without marks of
    // its own would get no bar.
    const bool ownShown = !ownMarks.isEmpty()
                          && std::all_of(ownMarks.begin(), ownMarks.end(),
                                         [&box](const QRect& mark) { return box.contains(mark); });
    if (ownShown)
        return std::nullopt;
    // Where picture and box do not overlap this is empty, so the box is used below.
    const QRect shown = shownPicture & box;
    const bool roomOnPicture = shown.width() >= size.width() + 2 * margin
                               && shown.height() >= size.height() + 2 * margin;
    const QRect within = roomOnPicture ? shown : box;
    const QPoint left(within.left() + margin, within.bottom() - size.height() - margin);
    const QPoint right(within.right() - size.width() - margin, left.y());
    // The right corner where the left one would cover a part of the picture's own that shows.
    const auto covers = [&ownMarks, &size](const QPoint& at) {
        return std::any_of(ownMarks.begin(), ownMarks.end(),
                           [&](const QRect& mark) { return mark.intersects(QRect(at, size)); });
    };
    // With marks under both corners the left one is kept.
    return covers(left) && !covers(right) ? right : left;
}

void ScaleBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The tips lie at most about 14.4 pixels from this point, so at 18 pixels from the edges the
    // arrow stays inside the widget at any angle.
    p.setRenderHint(QPainter::Antialiasing);
    // The north arrow at the right, turned about its middle to where north is on the picture.
    const QPointF middle(width() - 18.0, 18.0);
    QPainterPath arrow;
    arrow.moveTo(0, -12);
    arrow.lineTo(8, 12);
    arrow.lineTo(0, 6);
    arrow.lineTo(-8, 12);
    arrow.closeSubpath();
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::black);
    if (mArrowShown) {
        p.save();
        // Moved first, then turned: the path is drawn around (0, 0), so it spins in place. The
        // restore keeps the letter and the bar upright.
        p.translate(middle);
        p.rotate(mNorthDegrees);
        p.drawPath(arrow);
        p.restore();
        p.drawText(QRectF(middle.x() - 10, 32, 20, 18), Qt::AlignCenter, QStringLiteral("北"));
    }
    // Tested only after the arrow, which is drawn even when the scale is not known.
    if (mBarPixels <= 0 || !mBarShown)
        return;
    const double y = height() - 12.0;
    const QRectF bar(6, y - 5, mBarPixels, 5);
    p.setBrush(Qt::white);
    p.drawRect(bar);
    p.setBrush(Qt::black);
    p.drawRect(QRectF(bar.left(), bar.top(), bar.width() / 2, bar.height()));
    p.drawText(QRectF(6, y - 24, kMostBarPixels + 20, 18), Qt::AlignLeft | Qt::AlignVCenter, lengthText(mBarMetres));
}
