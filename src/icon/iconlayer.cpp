// The icon layer: the icons it has taken, filed by band as they change, and their mouse events
// raised the way the scene raises those of items of their own. Painting is iconlayerpaint.cpp's,
// hit testing iconlayerhit.cpp's.
#include "iconband_p.h"

#include <QGraphicsScene>
#include <QMetaMethod>

#include <algorithm>

// Keeps two scene items, one for negative z and one for the rest, supplied with the icons they
// paint and hit. An icon notifies the layer when it changes; the layer looks up the band from its
// z-value, files it in that band's grid (on the map) or still list (off it), enters it in the
// stacking order, and gathers the area to repaint until a queued flush. mIndexed tells whether an
// icon is filed at present, and filing and taking out must see the same band, side and corner. An
// open batch suspends the filing, and its close rebuilds it from mIcons. Clicks and property
// notices leave through the layer's own signals.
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
    // Icons outlive the layer, so their pointers to it are cleared before the bands go.
    for (usrItem* icon : mIcons) {
        icon->mLayer = nullptr;
        icon->mIndexed = false;
    }
    // A band already deleted with its scene reads as null here, and deleting null does nothing.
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
    // The slot lets detach() find the icon in mIcons without a search, so it must be kept equal to
    // the icon's position there.
    icon->mLayerSlot = std::uint32_t(mIcons.size());
    mIcons.push_back(icon);
    index(icon, bandFor(icon->mZ));
}

// Expects an icon this layer holds. It is unindexed first, while its z-value, side and corner
// still say where it was filed.
void IconLayer::detach(usrItem* icon)
{
    unindex(icon, bandFor(icon->mZ));
    // A band still holding the icon as its pressed one would be left with a pointer to an icon
    // that has gone its own way.
    for (Band* band : {mBack.data(), mFront.data()}) {
        if (band && band->pressed == icon)
            band->pressed = nullptr;
    }
    // The last icon fills the gap, so removal costs the same however many there are, but joining
    // order is lost: detaching A from A, B, C leaves C, B. When the icon is itself the last, the
    // assignments change nothing and pop_back() removes it.
    usrItem* last = mIcons.back();
    mIcons[icon->mLayerSlot] = last;
    last->mLayerSlot = icon->mLayerSlot;
    mIcons.pop_back();
    icon->mLayer = nullptr;
}

// Zero counts as front. The result is null when the layer was made without a scene or the scene
// has taken its bands with it, so callers must test it.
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
    // Batches nest: the count before the increment is nonzero for an inner one, and only the
    // outermost empties the index.
    if (mBatches++)
        return;
    for (Band* band : {mBack.data(), mFront.data()}) {
        if (band) {
            band->grid.clear();
            band->still.clear();
            band->order.clear();
        }
    }
    // With the flag cleared, hiding, restacking or detaching an icon during the batch finds
    // nothing to take out, and closeBatch() files it by its values at that time.
    for (usrItem* icon : mIcons)
        icon->mIndexed = false;
}

void IconLayer::closeBatch()
{
    // Only the close that brings the count to zero goes on; until then index() refuses too.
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
        // Checking first spares the sort when the order already holds. It may not, after a z-value
        // change or after detach() has moved the last icon into a gap.
        if (!std::is_sorted(icons->begin(), icons->end(), StackingOrder::behind))
            std::sort(icons->begin(), icons->end(), StackingOrder::behind);
        band->order.assign(*icons);
        band->update();
    }
}

void IconLayer::index(usrItem* icon, Band* band)
{
    // A second call for an indexed icon does nothing, so it can't be filed twice. During a batch
    // the icon is left for closeBatch().
    if (!band || !icon->mVisible || icon->mIndexed || mBatches)
        return;
    file(band, icon);
    band->order.add(icon);
    icon->mIndexed = true;
    dirty(band, icon);
}

// The band must be the one the icon was filed in, which after a z-value change is that of the old
// z.
void IconLayer::unindex(usrItem* icon, Band* band)
{
    if (!icon->mIndexed)
        return;
    // Cleared even when the band is gone, since the index went with it.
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

// Looks where file() put the icon, so mOnMap, mLeft and mTop must not have changed in between.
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
    // With cells of 1024 twips, a move of Left from 1000 to 1030 goes from cell 0 to cell 1 and is
    // refiled; one from 1030 to 2000 stays in cell 1 and just updates the corner kept there.
    const bool refile = icon->mOnMap && !IconGrid::sameCell(icon->mLeft, icon->mTop, left, top);
    if (refile)
        band->grid.remove(icon, icon->mLeft, icon->mTop);
    // Written between removal and insertion: the grid needs the old corner to find the icon, and
    // the dirty() above had to see it to repaint the place being left.
    icon->mLeft = left;
    icon->mTop = top;
    if (refile)
        band->grid.insert(icon, left, top);
    else if (icon->mOnMap)
        band->grid.movedInCell(icon, left, top);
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

// Runs after mZ has its new value, so the old one is passed in to find the band the icon is filed
// in.
void IconLayer::iconRestacked(usrItem* icon, qreal oldZ)
{
    if (!icon->mIndexed)
        return;
    Band* from = bandFor(oldZ);
    Band* to = bandFor(icon->mZ);
    // A change from 1 to 3 stays in the front band and only renews the icon's place in the order;
    // one from -1 to 2 moves it from the back band to the front.
    if (from == to) {
        if (to) {
            to->order.remove(icon);
            to->order.add(icon);
            if (icon->mOnMap)
                to->grid.restacked(icon);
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
    // Worked out before mOnMap flips, as shownCorner() reads it. At scale 2 and shift (100, 50),
    // an icon at map point (300, 200) shows at (700, 450), which becomes its Left/Top off the map;
    // going back gives (300, 200) again.
    const QPointF corner = onMap ? mapPointOf(shown) : shown;
    Band* band = bandFor(icon->mZ);
    const bool indexed = icon->mIndexed && band;
    if (indexed) {
        // Must come before the new side and corner are stored, or the icon would be sought in the
        // wrong place.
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
    // The negated test also refuses NaN. A scale above zero is what lets mapPointOf() divide by
    // it.
    if (!(scale > 0) || (scale == mMapScale && shift == mMapShift))
        return;
    mMapScale = scale;
    mMapShift = shift;
    // The grid holds map positions, which zoom and pan leave alone, so a repaint is enough and
    // nothing is refiled.
    for (Band* band : {mBack.data(), mFront.data()}) {
        if (band)
            band->update();
    }
}

bool IconLayer::hiddenOnMap(const usrItem* icon) const
{
    // Hidden icons stay filed and are passed over when hit. A name number past the end of the list
    // has never been hidden.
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
    // One queued call serves all changes until it runs; later ones just widen the band's dirty
    // area.
    if (!mFlushPending) {
        // The icons changed by one event are painted once, after it.
        mFlushPending = true;
        QMetaObject::invokeMethod(this, &IconLayer::flushDirty, Qt::QueuedConnection);
    }
}

void IconLayer::flushDirty()
{
    // Reset so that the next change queues a new flush.
    mFlushPending = false;
    for (Band* band : {mBack.data(), mFront.data()}) {
        if (band && band->hasDirty) {
            // One rectangle per band spans everything gathered, so two icons far apart repaint the
            // area between them as well.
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
        // The answer is kept until a disconnection puts it in doubt, so a setter's notice usually
        // costs two flag tests and builds no string.
        mPropertyListeners = isSignalConnected(QMetaMethod::fromSignal(&IconLayer::propertyChanged));
        mPropertyListenersKnown = true;
    }
    if (mPropertyListeners)
        emit propertyChanged(icon, QString::fromLatin1(propertyName));
}

void IconLayer::connectNotify(const QMetaMethod& signal)
{
    // Called for connections to other signals too, which say nothing about property listeners.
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

QGraphicsItem* IconLayer::backBand() const { return mBack.data(); }
QGraphicsItem* IconLayer::frontBand() const { return mFront.data(); }

