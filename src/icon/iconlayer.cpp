// The icon layer: two bands on the scene that paint their icons front to back with covered
// boxes left out, find the icon under the mouse, and route its mouse events the way the scene
// routes them to items of their own.
#include "iconlayer.h"

#include "coverage.h"
#include "icongrid.h"
#include "iconpainter.h"
#include "stackingorder.h"
#include "usritem.h"

#include <QGraphicsObject>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QGraphicsSceneMouseEvent>
#include <QMetaMethod>
#include <QPaintDevice>
#include <QPainter>
#include <QStyleOptionGraphicsItem>

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace {

// A band reaches as far as an icon can usefully stand: 2^30 twips, some 19 km, each way. Its
// bounds never change, since a change of an item's bounds has the view paint all of the old
// ones again at the next change, which for a band would mean every icon.
constexpr double kReach = 1073741824.0;

bool boxHolds(float left, float top, const QPointF& p)
{
    const QSizeF size = usrItem::designSize();
    return p.x() >= double(left) && p.x() < double(left) + size.width() && p.y() >= double(top)
           && p.y() < double(top) + size.height();
}

// The transform from the scene to the pixels of the view that shows it (the first view of
// the scene); false for a scene no view shows, whose boxes are hit as they stand.
bool pixelTransformOf(const QGraphicsScene* scene, QTransform* toPixels)
{
    if (!scene || scene->views().isEmpty())
        return false;
    *toPixels = scene->views().first()->viewportTransform();
    return toPixels->type() <= QTransform::TxScale;
}

// The pixel a scene point lies in. The view hands on a pixel's corner, which comes back here
// within rounding of a whole number: it counts as that pixel's.
QPoint pixelUnder(const QTransform& toPixels, const QPointF& scenePos)
{
    constexpr double kRounding = 1e-6;
    const QPointF p = toPixels.map(scenePos);
    return QPoint(int(std::floor(p.x() + kRounding)), int(std::floor(p.y() + kRounding)));
}

// Whether a point hits the box at (left, top): under a view, exactly where painting the box
// fills pixels (an edge at a fraction of a pixel rounds as the raster engine rounds it);
// without one, the box itself.
bool boxHit(float left, float top, const QPointF& scenePos, const QTransform* toPixels)
{
    if (!toPixels)
        return boxHolds(left, top, scenePos);
    const QTransform box = QTransform::fromTranslate(double(left), double(top)) * *toPixels;
    return IconPainter::boxPixels(box).contains(pixelUnder(*toPixels, scenePos));
}

// The scene area whose icons a point may hit: the point, and under a view a pixel around it,
// since a box fills pixels up to half a pixel beyond its edges.
QRectF hitArea(const QPointF& scenePos, const QTransform* toPixels)
{
    if (!toPixels)
        return QRectF(scenePos, QSizeF(0, 0));
    const QPointF pixel(1.0 / std::abs(toPixels->m11()), 1.0 / std::abs(toPixels->m22()));
    return QRectF(scenePos - pixel, scenePos + pixel);
}

} // namespace

// One scene item that paints the icons of one side of picMap.
class IconLayer::Band : public QGraphicsObject {
public:
    enum { Type = UserType + 2 };

    Band(IconLayer* layer, qreal z) : mLayer(layer)
    {
        setZValue(z);
        setFlag(ItemUsesExtendedStyleOption);
        // Every button presses, moves and releases; the scene's grab keeps this band, and the
        // band keeps the pressed icon, receiving them until the last button goes up.
        setAcceptedMouseButtons(Qt::AllButtons);
    }
    int type() const override { return Type; }
    IconLayer* layer() const { return mLayer; }

    QRectF boundingRect() const override { return QRectF(-kReach, -kReach, 2 * kReach, 2 * kReach); }
    bool contains(const QPointF& point) const override
    {
        return mLayer->iconIn(this, point) != nullptr;
    }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget*) override
    {
        mLayer->paintBand(this, painter, option->exposedRect);
    }

    // Adds the box at (left, top) to the region to paint again.
    void addDirty(float left, float top)
    {
        const QSizeF size = usrItem::designSize();
        if (!hasDirty) {
            dirtyLeft = double(left);
            dirtyTop = double(top);
            dirtyRight = double(left) + size.width();
            dirtyBottom = double(top) + size.height();
            hasDirty = true;
            return;
        }
        dirtyLeft = std::min(dirtyLeft, double(left));
        dirtyTop = std::min(dirtyTop, double(top));
        dirtyRight = std::max(dirtyRight, double(left) + size.width());
        dirtyBottom = std::max(dirtyBottom, double(top) + size.height());
    }

    IconGrid grid;              // the icons on the map, by their Left/Top (map twips)
    std::vector<usrItem*> still; // the icons off the map (the toolbox: a handful)
    StackingOrder order;
    bool hasDirty = false;
    double dirtyLeft = 0, dirtyTop = 0, dirtyRight = 0, dirtyBottom = 0;
    usrItem* pressed = nullptr;     // receives the moves and releases while a button is held

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override
    {
        // A further button while one is held goes to the icon that has the mouse.
        usrItem* icon = pressed && (event->buttons() & ~event->button()) ? pressed
                                                                         : mLayer->iconIn(this, event->scenePos());
        if (!icon) {
            event->ignore();
            return;
        }
        event->accept();
        pressed = icon;
        icon->mousePress(event->scenePos() - icon->pos());
    }
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override
    {
        event->accept();
        if (pressed)
            pressed->mouseMove(event->scenePos() - pressed->pos());
    }
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override
    {
        event->accept();
        usrItem* icon = pressed;
        if (event->buttons() == Qt::NoButton)
            pressed = nullptr;
        if (icon)
            icon->mouseRelease(event->scenePos() - icon->pos());
    }
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) override
    {
        usrItem* icon = mLayer->iconIn(this, event->scenePos());
        if (!icon) {
            event->ignore();
            return;
        }
        // The toolkit sends a double-click only when the second press came within the
        // platform's double-click time and distance of the first: like a widget there, the
        // icon under the pointer receives it, whichever icon had the first press.
        event->accept();
        pressed = icon;
        icon->mouseDoubleClick(event->scenePos() - icon->pos());
    }

private:
    IconLayer* mLayer;
};

IconLayer::IconLayer(QGraphicsScene* scene, QObject* parent) : QObject(parent)
{
    // The signals carry the icon: spies and queued connections need its type known.
    qRegisterMetaType<usrItem*>();
    if (!scene)
        return;
    mBack = new Band(this, kBackBandZ);
    mFront = new Band(this, kFrontBandZ);
    scene->addItem(mBack);
    scene->addItem(mFront);
}

IconLayer::~IconLayer()
{
    for (usrItem* icon : mIcons) {
        icon->mLayer = nullptr;
        icon->mIndexed = false;
    }
    delete mBack.data();
    delete mFront.data();
}

void IconLayer::attach(usrItem* icon)
{
    if (!icon || icon->mLayer == this)
        return;
    Q_ASSERT(!icon->mLayer);
    icon->mLayer = this;
    icon->mSequence = mNextSequence++;
    icon->mLayerSlot = std::uint32_t(mIcons.size());
    mIcons.push_back(icon);
    index(icon, bandFor(icon->mZ));
}

void IconLayer::detach(usrItem* icon)
{
    unindex(icon, bandFor(icon->mZ));
    for (Band* band : {mBack.data(), mFront.data()}) {
        if (band && band->pressed == icon)
            band->pressed = nullptr;
    }
    usrItem* last = mIcons.back();
    mIcons[icon->mLayerSlot] = last;
    last->mLayerSlot = icon->mLayerSlot;
    mIcons.pop_back();
    icon->mLayer = nullptr;
}

IconLayer::Band* IconLayer::bandFor(qreal z) const
{
    return z < 0 ? mBack.data() : mFront.data();
}

IconLayer::Batch::Batch(IconLayer* layer) : mLayer(layer)
{
    if (mLayer)
        mLayer->openBatch();
}

IconLayer::Batch::~Batch()
{
    if (mLayer)
        mLayer->closeBatch();
}

void IconLayer::openBatch()
{
    if (mBatches++)
        return;
    for (Band* band : {mBack.data(), mFront.data()}) {
        if (band) {
            band->grid.clear();
            band->still.clear();
            band->order.clear();
        }
    }
    for (usrItem* icon : mIcons)
        icon->mIndexed = false;
}

void IconLayer::closeBatch()
{
    if (--mBatches)
        return;
    // Every shown icon filed, and each band's stacking order made at once: the icons come in
    // the order they joined, which is their stacking order unless some were brought forward.
    std::vector<usrItem*> back, front;
    for (usrItem* icon : mIcons) {
        Band* band = bandFor(icon->mZ);
        if (!band || !icon->mVisible)
            continue;
        file(band, icon);
        icon->mIndexed = true;
        (band == mBack.data() ? back : front).push_back(icon);
    }
    for (auto [band, icons] : {std::pair{mBack.data(), &back}, std::pair{mFront.data(), &front}}) {
        if (!band)
            continue;
        if (!std::is_sorted(icons->begin(), icons->end(), StackingOrder::behind))
            std::sort(icons->begin(), icons->end(), StackingOrder::behind);
        band->order.assign(*icons);
        band->update();
    }
}

void IconLayer::index(usrItem* icon, Band* band)
{
    if (!band || !icon->mVisible || icon->mIndexed || mBatches)
        return;
    file(band, icon);
    band->order.add(icon);
    icon->mIndexed = true;
    dirty(band, icon);
}

void IconLayer::unindex(usrItem* icon, Band* band)
{
    if (!icon->mIndexed)
        return;
    icon->mIndexed = false;
    if (!band)
        return;
    unfile(band, icon);
    band->order.remove(icon);
    dirty(band, icon);
}

void IconLayer::file(Band* band, usrItem* icon)
{
    if (icon->mOnMap)
        band->grid.insert(icon, icon->mLeft, icon->mTop);
    else
        band->still.push_back(icon);
}

void IconLayer::unfile(Band* band, usrItem* icon)
{
    if (icon->mOnMap)
        band->grid.remove(icon, icon->mLeft, icon->mTop);
    else
        band->still.erase(std::remove(band->still.begin(), band->still.end(), icon), band->still.end());
}

void IconLayer::iconChanged(usrItem* icon)
{
    dirty(bandFor(icon->mZ), icon);
}

void IconLayer::iconMoving(usrItem* icon, float left, float top)
{
    Band* band = bandFor(icon->mZ);
    if (!band) {
        icon->mLeft = left;
        icon->mTop = top;
        return;
    }
    // The region the icon leaves and the one it enters are painted again, nothing else.
    dirty(band, icon);
    const bool refile = icon->mOnMap && !IconGrid::sameCell(icon->mLeft, icon->mTop, left, top);
    if (refile)
        band->grid.remove(icon, icon->mLeft, icon->mTop);
    icon->mLeft = left;
    icon->mTop = top;
    if (refile)
        band->grid.insert(icon, left, top);
    band->order.moved(icon);
    dirty(band, icon);
}

void IconLayer::iconShownOrHidden(usrItem* icon)
{
    if (icon->mVisible)
        index(icon, bandFor(icon->mZ));
    else
        unindex(icon, bandFor(icon->mZ));
}

void IconLayer::iconRestacked(usrItem* icon, qreal oldZ)
{
    if (!icon->mIndexed)
        return;
    Band* from = bandFor(oldZ);
    Band* to = bandFor(icon->mZ);
    if (from == to) {
        if (to) {
            to->order.remove(icon);
            to->order.add(icon);
        }
        dirty(to, icon);
        return;
    }
    unindex(icon, from);
    index(icon, to);
}

void IconLayer::iconOnMapChanging(usrItem* icon, bool onMap)
{
    // Where it shows now, it shows afterwards: its Left/Top become those of the other side.
    const QPointF shown = shownCorner(icon);
    const QPointF corner = onMap ? mapPointOf(shown) : shown;
    Band* band = bandFor(icon->mZ);
    const bool indexed = icon->mIndexed && band;
    if (indexed) {
        unfile(band, icon);
        dirty(band, icon);
    }
    icon->mOnMap = onMap;
    icon->mLeft = float(corner.x());
    icon->mTop = float(corner.y());
    if (indexed) {
        file(band, icon);
        band->order.moved(icon);
        dirty(band, icon);
    }
}

QPointF IconLayer::shownCorner(const usrItem* icon, float left, float top) const
{
    if (!icon->mOnMap)
        return QPointF(double(left), double(top));
    return QPointF(double(left) * mMapScale + mMapShift.x(), double(top) * mMapScale + mMapShift.y());
}

QPointF IconLayer::shownCorner(const usrItem* icon) const
{
    return shownCorner(icon, icon->mLeft, icon->mTop);
}

QPointF IconLayer::mapPointOf(const QPointF& scenePos) const
{
    return (scenePos - mMapShift) / mMapScale;
}

void IconLayer::setMapTransform(double scale, const QPointF& shift)
{
    if (!(scale > 0) || (scale == mMapScale && shift == mMapShift))
        return;
    mMapScale = scale;
    mMapShift = shift;
    for (Band* band : {mBack.data(), mFront.data()}) {
        if (band)
            band->update();
    }
}

bool IconLayer::hiddenOnMap(const usrItem* icon) const
{
    return icon->mOnMap && icon->mNameId < mHiddenNames.size() && mHiddenNames[icon->mNameId]
           && !icon->isFlashing();
}

void IconLayer::setArrayShown(const QString& arrayName, bool shown)
{
    const std::uint16_t id = usrItem::nameNumberOf(arrayName);
    if (mHiddenNames.size() <= id)
        mHiddenNames.resize(size_t(id) + 1, false);
    if (mHiddenNames[id] == !shown)
        return;
    mHiddenNames[id] = !shown;
    for (Band* band : {mBack.data(), mFront.data()}) {
        if (band)
            band->update();
    }
}

bool IconLayer::arrayShown(const QString& arrayName) const
{
    const std::uint16_t id = usrItem::nameNumberOf(arrayName);
    return id >= mHiddenNames.size() || !mHiddenNames[id];
}

void IconLayer::setCrowdedCaptionsShown(bool shown)
{
    if (mCrowdedCaptionsShown == shown)
        return;
    mCrowdedCaptionsShown = shown;
    for (Band* band : {mBack.data(), mFront.data()}) {
        if (band)
            band->update();
    }
}

void IconLayer::dirty(Band* band, const usrItem* icon)
{
    if (!band)
        return;
    const QPointF corner = shownCorner(icon);
    band->addDirty(float(corner.x()), float(corner.y()));
    if (!mFlushPending) {
        // The icons changed by one event are painted once, after it.
        mFlushPending = true;
        QMetaObject::invokeMethod(this, &IconLayer::flushDirty, Qt::QueuedConnection);
    }
}

void IconLayer::flushDirty()
{
    mFlushPending = false;
    for (Band* band : {mBack.data(), mFront.data()}) {
        if (band && band->hasDirty) {
            band->update(QRectF(QPointF(band->dirtyLeft, band->dirtyTop),
                                QPointF(band->dirtyRight, band->dirtyBottom)));
            band->hasDirty = false;
        }
    }
}

void IconLayer::raise(usrItem* icon, Event event)
{
    switch (event) {
    case Event::Click:
        emit Click(icon);
        break;
    case Event::DblClick:
        emit DblClick(icon);
        break;
    case Event::MouseDown:
        emit MouseDown(icon);
        break;
    case Event::MouseUp:
        emit MouseUp(icon);
        break;
    }
}

void IconLayer::notifyProperty(usrItem* icon, const char* propertyName)
{
    // Nobody listens at run time; a notice nobody hears costs nothing.
    if (!mPropertyListenersKnown) {
        mPropertyListeners = isSignalConnected(QMetaMethod::fromSignal(&IconLayer::propertyChanged));
        mPropertyListenersKnown = true;
    }
    if (mPropertyListeners)
        emit propertyChanged(icon, QString::fromLatin1(propertyName));
}

void IconLayer::connectNotify(const QMetaMethod& signal)
{
    if (signal == QMetaMethod::fromSignal(&IconLayer::propertyChanged)) {
        mPropertyListeners = true;
        mPropertyListenersKnown = true;
    }
}

void IconLayer::disconnectNotify(const QMetaMethod& signal)
{
    // Qt may call this holding a lock of its own that isSignalConnected takes too (when a
    // receiver goes): whether anyone still listens is asked at the next notice instead. An
    // invalid signal stands for all of them.
    if (!signal.isValid() || signal == QMetaMethod::fromSignal(&IconLayer::propertyChanged))
        mPropertyListenersKnown = false;
}

usrItem* IconLayer::iconIn(const Band* band, const QPointF& scenePos) const
{
    if (!band)
        return nullptr;
    usrItem* top = nullptr;
    QTransform pixels;
    const QTransform* toPixels = pixelTransformOf(band->scene(), &pixels) ? &pixels : nullptr;
    const auto consider = [&](usrItem* icon) {
        const QPointF corner = shownCorner(icon);
        if (hiddenOnMap(icon) || !boxHit(float(corner.x()), float(corner.y()), scenePos, toPixels))
            return;
        if (!top || StackingOrder::behind(top, icon))
            top = icon;
    };
    // The grid files map twips: a box of the icon's size on screen is larger there when zoomed out.
    const QRectF area = hitArea(scenePos, toPixels);
    band->grid.forEachNear(QRectF(mapPointOf(area.topLeft()), mapPointOf(area.bottomRight())),
                           usrItem::designSize() / mMapScale, consider);
    for (usrItem* icon : band->still)
        consider(icon);
    return top;
}

usrItem* IconLayer::iconAt(const QPointF& scenePos) const
{
    if (usrItem* icon = iconIn(mFront.data(), scenePos))
        return icon;
    return iconIn(mBack.data(), scenePos);
}

usrItem* IconLayer::topmostIconAt(const QGraphicsScene* scene, const QPointF& scenePos)
{
    const QList<QGraphicsItem*> items = scene->items(scenePos);
    if (items.isEmpty() || items.first()->type() != Band::Type)
        return nullptr;
    const auto* band = static_cast<const Band*>(items.first());
    return band->layer()->iconIn(band, scenePos);
}

QGraphicsItem* IconLayer::backBand() const { return mBack.data(); }
QGraphicsItem* IconLayer::frontBand() const { return mFront.data(); }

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
        if (hiddenOnMap(icon))
            return true;
        if (counted) {
            const QRect pixels = pixelsOf(float(corner.x()), float(corner.y()));
            if (coverage.covers(pixels)) {
                ++covered;
                return true;
            }
            coverage.add(pixels);
        }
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
    if (band->grid.countNear(mapArea, mapBox) * 4 > band->order.size()) {
        // Much of the band: its stacking order, walked from the front, needs no sorting.
        const std::vector<StackingOrder::Entry>& order = band->order.entries();
        for (auto it = order.rbegin(); it != order.rend(); ++it) {
            if (!it->icon)
                continue;
            const QPointF corner = shownCorner(it->icon, it->left, it->top);
            if (meets(corner) && !take(it->icon, corner))
                break;
        }
    } else {
        // A small part: the icons filed near it, sorted.
        std::vector<usrItem*> near;
        const auto consider = [&](usrItem* icon) {
            if (meets(shownCorner(icon)))
                near.push_back(icon);
        };
        band->grid.forEachNear(mapArea, mapBox, consider);
        for (usrItem* icon : band->still)
            consider(icon);
        std::sort(near.begin(), near.end(),
                  [](const usrItem* a, const usrItem* b) { return StackingOrder::behind(b, a); });
        for (usrItem* icon : near) {
            if (!take(icon, shownCorner(icon)))
                break;
        }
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
