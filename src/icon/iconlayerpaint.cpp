// The icon layer's painting: a band's icons front to back with covered boxes left out, and
// captions that give way on a crowded map.
#include "iconband_p.h"

#include "coverage.h"
#include "coveredparts.h"
#include "iconpainter.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace {

// The walk goes on through the order while the cells not covered hold more than one icon in
// this many of the entries left.
constexpr qsizetype kFewOpen = 64;

// The icons near a small part a band keeps room for between paints.
constexpr size_t kKeptNear = 16384;

// The entries of a band's order from current (included) to the back whose icons do not stand
// in a covered part or cell (those of its grid there, and still, off the map), front to
// back, when they are few beside the entries left: each goes to take as the walk would give
// it, and the others are counted covered. false, with nothing taken, where they are too many.
template <typename Take>
bool walkOpenEntries(const CoveredParts& parts, const std::vector<StackingOrder::Entry>& order,
                     const std::vector<usrItem*>& still, size_t current, qsizetype left, const Take& take,
                     qsizetype* covered)
{
    qsizetype open = 0;
    if (!parts.forEachOpenCell([&open](const std::vector<usrItem*>& icons) { open += qsizetype(icons.size()); })
        || open * kFewOpen > left)
        return false;
    // By their places in the order, each with whether it stands off the map.
    std::vector<quint64> behind;
    behind.reserve(size_t(open) + still.size());
    const auto consider = [&behind, current](const usrItem* icon, bool offMap) {
        if (StackingOrder::slotOf(icon) <= current)
            behind.push_back(quint64(StackingOrder::slotOf(icon)) << 1 | quint64(offMap));
    };
    parts.forEachOpenCell([&consider](const std::vector<usrItem*>& icons) {
        for (const usrItem* icon : icons)
            consider(icon, false);
    });
    for (const usrItem* icon : still)
        consider(icon, true);
    std::sort(behind.begin(), behind.end(), std::greater<>());
    *covered += left - qsizetype(behind.size());
    for (const quint64 key : behind) {
        const StackingOrder::Entry& entry = order[size_t(key >> 1)];
        if (!take(entry, (key & 1) != 0))
            break;
    }
    return true;
}

} // namespace

void IconLayer::paintBand(Band* band, QPainter* painter, const QRectF& exposed)
{
    // Every box is opaque and nothing is painted outside it: a box whose pixels are all
    // covered by boxes in front of it shows nothing and is left out. The pixels are those the
    // raster engine fills, under the very transform it will use.
    const QTransform world = painter->worldTransform();
    QTransform redirection;
    QTransform ratio;
    const bool steps = IconPainter::deviceSteps(painter, &redirection, &ratio);
    QRectF area = exposed;
    if (painter->hasClipping())
        area &= painter->clipBoundingRect();
    const QRect deviceArea = painter->deviceTransform().mapRect(area).toAlignedRect();
    // (Too vast an area, as when a whole scene is rendered at once, is painted without the
    // count: its bits would cost more than they save.)
    constexpr qint64 kMostPixels = qint64(1) << 26;
    const bool counted = mLeaveOutCovered && steps
                         && qint64(deviceArea.width()) * deviceArea.height() <= kMostPixels;
    const IconPainter::BoxPixels pixelsOf(world, redirection, ratio);
    Coverage coverage(counted ? deviceArea : QRect());

    std::vector<std::pair<usrItem*, QPointF>> shown;
    qsizetype covered = 0;
    // Takes the icons meeting the area front to back, at the corner they show at; false once
    // nothing more can show.
    const auto take = [&](usrItem* icon, const QPointF& corner) {
        // The cover is looked at before the icon itself: most of a crowded map is covered, and
        // its icons are then never read from memory.
        QRect pixels;
        if (counted) {
            pixels = pixelsOf(float(corner.x()), float(corner.y()));
            if (coverage.covers(pixels)) {
                ++covered;
                return true;
            }
        }
        if (hiddenOnMap(icon))
            return true;
        if (counted)
            coverage.add(pixels);
        shown.emplace_back(icon, corner);
        return !(counted && coverage.full());
    };

    const QSizeF box = usrItem::designSize();
    // Only what the clip lets show is looked for (a whole scene rendered at once exposes all of
    // a band, of which the clip keeps the target's part).
    const QRectF& shows = area;
    const auto meets = [&shows, &box](const QPointF& corner) {
        return corner.x() < shows.right() && corner.x() + box.width() > shows.left()
               && corner.y() < shows.bottom() && corner.y() + box.height() > shows.top();
    };
    // The grid files map twips: the area and a box of the icon's size on screen, there.
    const QRectF mapArea(mapPointOf(shows.topLeft()), mapPointOf(shows.bottomRight()));
    const QSizeF mapBox = box / mMapScale;
    if (band->grid.countNear(mapArea, mapBox, band->order.size() / 4) * 4 > band->order.size()) {
        // Much of the band: its stacking order, walked from the front, needs no sorting.
        // Whether an entry stands off the map is told by the band's short list of such icons,
        // not by the icon, which would have to be read from memory.
        const std::vector<usrItem*>& still = band->still;
        // (Their addresses bound them: most icons are told apart from them by two comparisons.)
        const auto [stillFrom, stillTo] = still.empty() ? std::pair<usrItem*, usrItem*>(nullptr, nullptr)
                                                        : [&still] {
                                                              const auto [a, b] = std::minmax_element(still.begin(), still.end());
                                                              return std::pair(*a, *b);
                                                          }();
        const std::vector<StackingOrder::Entry>& order = band->order.entries();
        // From time to time, the parts of the map the boxes in front have covered whole: the
        // icons behind there need no look at their pixels (at a whole-map view, nearly all).
        // (A box's margin about the icons that can meet the area: none beyond them can.)
        const QPointF margin(mapBox.width(), mapBox.height());
        CoveredParts parts(band->grid, &band->partsKept,
                           QRectF(mapArea.topLeft() - 2 * margin, mapArea.bottomRight() + margin), mMapScale,
                           mMapShift, pixelsOf);
        // An entry as the walk gives it: false once nothing more can show.
        const auto takeEntry = [&](const StackingOrder::Entry& entry, bool offMap) {
            if (!offMap && parts.covers(entry.left, entry.top)) {
                ++covered;
                return true;
            }
            const QPointF corner = offMap ? QPointF(double(entry.left), double(entry.top))
                                          : QPointF(double(entry.left) * mMapScale + mMapShift.x(),
                                                    double(entry.top) * mMapScale + mMapShift.y());
            return !meets(corner) || take(entry.icon, corner);
        };
        qsizetype walked = 0;
        qsizetype nextLook = counted ? 4096 : -1;
        for (auto it = order.rbegin(); it != order.rend(); ++it) {
            if (!it->icon)
                continue;
            if (++walked == nextLook) {
                parts.look(coverage);
                nextLook *= 4;
                // Once the cells not covered hold few icons, the entries behind this one are
                // taken from there and sorted, the rest of the order left unread.
                if (walkOpenEntries(parts, order, still, size_t(order.rend() - it) - 1, band->order.size() - walked + 1,
                                    takeEntry, &covered))
                    break;
            }
            const bool offMap = it->icon >= stillFrom && it->icon <= stillTo
                                && std::find(still.begin(), still.end(), it->icon) != still.end();
            if (!takeEntry(*it, offMap))
                break;
        }
    } else {
        // A small part: the icons filed near it, sorted front to back by what the grid keeps
        // beside them. On a crowded map thousands lie near, scattered through memory, of which
        // a few show: reading each of them would sweep them through the processor's caches on
        // every move of a drag (and the release after it would find its own work gone).
        std::vector<Band::NearIcon>& near = band->near;
        near.clear();
        // (The grid's icons lie on the map: it keeps their map corners.)
        band->grid.forEachFiledNear(mapArea, mapBox, [&](usrItem* icon, const IconGrid::Filed& filed) {
            const QPointF corner(double(filed.left) * mMapScale + mMapShift.x(),
                                 double(filed.top) * mMapScale + mMapShift.y());
            if (meets(corner))
                near.push_back({filed.z, filed.sequence, icon, corner});
        });
        for (usrItem* icon : band->still) {
            const QPointF corner = shownCorner(icon);
            if (meets(corner))
                near.push_back({icon->mZ, icon->mSequence, icon, corner});
        }
        // In front: higher z, or equal z and joined later (StackingOrder::behind, reversed).
        std::sort(near.begin(), near.end(), [](const Band::NearIcon& a, const Band::NearIcon& b) {
            return a.z != b.z ? a.z > b.z : a.sequence > b.sequence;
        });
        for (const Band::NearIcon& n : near) {
            if (!take(n.icon, n.corner))
                break;
        }
        // A wide paint's list is not kept for the next, small one.
        if (near.capacity() > kKeptNear)
            std::vector<Band::NearIcon>().swap(near);
    }

    paintShown(painter, world, steps && ratio.isIdentity(), shown);
    mLastPaint = {qsizetype(shown.size()), covered};
    mPaintedSoFar += qint64(shown.size());
}

void IconLayer::paintShown(QPainter* painter, const QTransform& world, bool pixelSteps,
                           const std::vector<std::pair<usrItem*, QPointF>>& frontToBack)
{
    // Captions that give way: walking from the front, a caption that would cover one already
    // kept is left out (it shows once zoomed in far enough for the two to part).
    std::vector<char> captionShown(frontToBack.size(), 1);
    if (!mCrowdedCaptionsShown) {
        const usrItem::Layout layout = usrItem::layoutFor(QSizeF(usrItem::kImageSize, usrItem::kImageSize),
                                                          QSizeF(usrItem::kTextWidth, usrItem::kTextHeight));
        // The kept captions by the cell of their corner; a caption meets only those of its own
        // and the neighbouring cells, cells being as large as a caption.
        const QSizeF size = layout.text.size();
        std::unordered_map<qint64, std::vector<QRectF>> kept;
        const auto keyOf = [&size](double x, double y) {
            return (qint64(std::floor(x / size.width())) << 32) ^ qint64(quint32(qint32(std::floor(y / size.height()))));
        };
        for (size_t i = 0; i < frontToBack.size(); ++i) {
            const QRectF caption = layout.text.translated(frontToBack[i].second);
            bool free = true;
            for (int dy = -1; dy <= 1 && free; ++dy) {
                for (int dx = -1; dx <= 1 && free; ++dx) {
                    const auto cell = kept.find(keyOf(caption.left() + dx * size.width(),
                                                      caption.top() + dy * size.height()));
                    if (cell == kept.end())
                        continue;
                    for (const QRectF& other : cell->second) {
                        if (other.intersects(caption)) {
                            free = false;
                            break;
                        }
                    }
                }
            }
            if (free)
                kept[keyOf(caption.left(), caption.top())].push_back(caption);
            else
                captionShown[i] = 0;
        }
    }
    for (size_t i = frontToBack.size(); i-- > 0;) {
        const auto& [icon, corner] = frontToBack[i];
        IconPainter::paint(painter, QTransform::fromTranslate(corner.x(), corner.y()) * world, pixelSteps,
                           icon->BackColor(), usrItem::pictureById(icon->mPictureId),
                           captionShown[i] ? icon->mText : QString());
    }
    painter->setWorldTransform(world);
}
