// The map's own scroll bars.
#include "mapscrollbars.h"

#include "mapnavigator.h"

#include <QGraphicsView>
#include <QScrollBar>
#include <QSignalBlocker>
#include <algorithm>
#include <cmath>

namespace {

// One bar's numbers, in view pixels: where the box's start lies from the picture's start.
struct Span {
    bool needed;
    // Positive when the picture starts before the box, negative when a gap shows between the box's
    // start and the picture.
    int value;
    int maximum;
    int minimum;
    int page;
};

Span spanOf(double pictureStart, double pictureLength, double boxStart, double boxLength, double pixels)
{
    Span s{};
    // At least one pixel, so a sliver of a box still gives the bar a usable page.
    s.page = std::max(1, int(std::lround(boxLength * pixels)));
    // Half a view pixel, turned into twips, is tolerated so that rounding does not bring up a bar
    // for a picture that just fits.
    s.needed = pictureLength > boxLength + 0.5 / pixels;
    s.value = int(std::lround((boxStart - pictureStart) * pixels));
    const int end = int(std::lround((pictureLength - boxLength) * pixels));
    // A map panned beyond the picture's edge keeps its place on the bar.
    s.minimum = std::min(0, s.value);
    // At 0.1 pixels per twip, a picture from -3000 of length 9000 in a box from 0 of length 4000
    // gives value 300, range 0 to 500 and page 400. Panned on to -6000, the value is 600 and the
    // maximum grows to 600 with it.
    s.maximum = std::max(end, s.value);
    return s;
}

} // namespace

MapScrollBars::MapScrollBars(QGraphicsView* view, MapNavigator* navigator, QObject* parent)
    : QObject(parent)
    , mView(view)
    , mNavigator(navigator)
    , mHorizontal(new QScrollBar(Qt::Horizontal, view))
    , mVertical(new QScrollBar(Qt::Vertical, view))
{
    // The bars are children of the view, not its viewport, so the view owns them and their
    // geometry is in view coordinates.
    for (QScrollBar* bar : {mHorizontal, mVertical}) {
        bar->setFocusPolicy(Qt::NoFocus);
        bar->hide();
    }
    mHorizontal->setObjectName(QStringLiteral("mapScrollH"));
    mVertical->setObjectName(QStringLiteral("mapScrollV"));
    connect(mHorizontal, &QScrollBar::valueChanged, this, [this](int v) { moved(Qt::Horizontal, v); });
    connect(mVertical, &QScrollBar::valueChanged, this, [this](int v) { moved(Qt::Vertical, v); });
}

void MapScrollBars::setBoxRect(const QRect& r)
{
    // Only the part of the box the window shows: a map reaching past the window's edge has its
    // bars where they can be seen, and scrolls to its far edge.
    mBoxRect = r & mView->viewport()->geometry();
    update();
}

QRectF MapScrollBars::shownBox() const
{
    if (mBoxRect.isEmpty())
        return QRectF();
    // mapToScene expects viewport coordinates, while mBoxRect is in the view's.
    const QRect inViewport = mBoxRect.translated(-mView->viewport()->pos());
    return mNavigator->box() & mView->mapToScene(inViewport).boundingRect();
}

void MapScrollBars::update()
{
    const double pixels = mView->transform().m11() != 0 ? mView->transform().m11() : 1.0;
    const QRectF box = shownBox();
    const QRectF extent = mNavigator->pictureExtent();
    if (box.isEmpty() || extent.isEmpty()) {
        mHorizontal->hide();
        mVertical->hide();
        return;
    }
    const QRectF picture(mNavigator->sceneOf(extent.topLeft()), extent.size() * mNavigator->scale());
    const Span h = spanOf(picture.left(), picture.width(), box.left(), box.width(), pixels);
    const Span v = spanOf(picture.top(), picture.height(), box.top(), box.height(), pixels);
    const std::pair<QScrollBar*, Span> bars[] = {{mHorizontal, h}, {mVertical, v}};
    for (const auto& [bar, span] : bars) {
        // setRange can push the old value into the new range and signal it; unblocked, that would
        // reach moved and shift the map in the middle of an update.
        const QSignalBlocker quiet(bar);
        bar->setRange(span.minimum, span.maximum);
        bar->setPageStep(span.page);
        bar->setSingleStep(std::max(1, span.page / 20));
        bar->setValue(span.value);
        bar->setVisible(span.needed);
    }
    // Comes after the visibility is set, because each bar's length depends on whether the other
    // shows.
    place();
}

void MapScrollBars::place()
{
    const int thick = mVertical->sizeHint().width();
    const int high = mHorizontal->sizeHint().height();
    // isHidden tells what update asked for; isVisible would also be false while the window itself
    // is not shown. The shorter length leaves the corner free when both bars are up.
    const int hLength = mBoxRect.width() - (!mVertical->isHidden() ? thick : 0);
    const int vLength = mBoxRect.height() - (!mHorizontal->isHidden() ? high : 0);
    // QRect::bottom() is the last row inside, hence the 1: for rows 0 to 299 and a bar 16 high,
    // the bar starts at 284.
    mHorizontal->setGeometry(mBoxRect.left(), mBoxRect.bottom() + 1 - high, std::max(0, hLength), high);
    mVertical->setGeometry(mBoxRect.right() + 1 - thick, mBoxRect.top(), thick, std::max(0, vLength));
}

void MapScrollBars::moved(Qt::Orientation orientation, int value)
{
    const double pixels = mView->transform().m11() != 0 ? mView->transform().m11() : 1.0;
    const QRectF box = shownBox();
    // The picture's start as it would be with no shift, so the lines below can solve for the
    // shift. For box start 0, value 300, 0.1 pixels per twip and origin 1000, the shift is -4000
    // and the picture starts at -3000.
    const QPointF origin = mNavigator->pictureExtent().topLeft() * mNavigator->scale();
    QPointF shift = mNavigator->shift();
    // The picture's start comes to value pixels before the box's start.
    if (orientation == Qt::Horizontal)
        shift.setX(box.left() - value / pixels - origin.x());
    else
        shift.setY(box.top() - value / pixels - origin.y());
    mNavigator->setView(mNavigator->scale(), shift);
}
