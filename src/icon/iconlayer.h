// The icon layer: paints every icon it has taken as part of two scene items, finds the topmost
// icon under the mouse and hands it its mouse events, and raises all the icons' events and
// property notices through one notifier.
#pragma once

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <memory>
#include <vector>

class QGraphicsItem;
class QGraphicsScene;
class QPainter;
class usrItem;

class IconLayer : public QObject {
    Q_OBJECT
public:
    // The z-values of the two scene items the icons are painted on: icons of negative z
    // behind z 0 (where the main window puts picMap), all others in front of it.
    static constexpr qreal kBackBandZ = -0.5;
    static constexpr qreal kFrontBandZ = 0.5;

    // Puts the two bands on scene (none without a scene: the icons keep their properties and
    // events, but nothing is painted or hit).
    explicit IconLayer(QGraphicsScene* scene, QObject* parent = nullptr);
    // Lets go of its icons (they stay usable on their own) and takes its bands off the scene.
    ~IconLayer() override;

    // From now on icon is painted and hit here and raises its events here. An icon belongs to
    // one layer for its life.
    void attach(usrItem* icon);

    // The topmost shown icon whose box holds the scene point, of either band; nullptr if none.
    usrItem* iconAt(const QPointF& scenePos) const;
    // What a press at the scene point would reach when it lands on an icon: the topmost of
    // the scene's items there is a band of a layer, and this is that band's icon there.
    static usrItem* topmostIconAt(const QGraphicsScene* scene, const QPointF& scenePos);

    QGraphicsItem* backBand() const;
    QGraphicsItem* frontBand() const;

    // The map's zoom and pan: an icon on the map (usrItem::onMap) whose Left/Top are (x, y) map
    // twips shows with its top-left corner at (x*scale + shift.x, y*scale + shift.y) of the
    // scene, at its own size; an icon off the map shows at its Left/Top. Scale 1, shift 0 (the
    // default) shows every icon at its Left/Top.
    void setMapTransform(double scale, const QPointF& shift);
    double mapScale() const { return mMapScale; }
    QPointF mapShift() const { return mMapShift; }
    // The scene point an icon's top-left corner shows at, and the map point under a scene point.
    QPointF shownCorner(const usrItem* icon) const;
    QPointF mapPointOf(const QPointF& scenePos) const;

    // Hides (false) or shows the icons on the map of one icon array ("usrHotel" ...); a hidden
    // one still shows while it flashes. Icons off the map (the toolbox) always show.
    void setArrayShown(const QString& arrayName, bool shown);
    bool arrayShown(const QString& arrayName) const;
    // With false, captions that would cover a caption painted in front of them are left out
    // (true, the default, paints every caption).
    void setCrowdedCaptionsShown(bool shown);

    // Icons painted by the last paint of either band, and icons it left out as covered by
    // icons in front of them; and icons painted by every paint so far (for measuring).
    struct PaintCount {
        qsizetype painted = 0;
        qsizetype covered = 0;
    };
    PaintCount lastPaint() const { return mLastPaint; }
    qint64 paintedSoFar() const { return mPaintedSoFar; }
    // With false, every icon meeting the painted area is painted, covered or not (to compare
    // with); true is the default.
    void setLeavingOutCovered(bool leaveOut) { mLeaveOutCovered = leaveOut; }

    enum class Event { Click, DblClick, MouseDown, MouseUp };

    // While a batch is open the layer keeps no index and paints and hits nothing; when the
    // last one closes it files every shown icon at once and paints its bands again. For
    // loading many icons in one go (filing each as it changes would cost more).
    class Batch {
    public:
        explicit Batch(IconLayer* layer);
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

    private:
        IconLayer* mLayer;
    };

signals:
    void Click(usrItem* icon);
    void DblClick(usrItem* icon);
    void MouseDown(usrItem* icon);
    void MouseUp(usrItem* icon);
    // A property setter of icon ran (Enabled, Picture, MoveStop, Text).
    void propertyChanged(usrItem* icon, const QString& propertyName);

protected:
    void connectNotify(const QMetaMethod& signal) override;
    void disconnectNotify(const QMetaMethod& signal) override;

private:
    friend class usrItem;
    class Band;

    // Called by the icons.
    void detach(usrItem* icon);
    void iconChanged(usrItem* icon);
    void iconMoving(usrItem* icon, float left, float top);
    void iconShownOrHidden(usrItem* icon);
    void iconRestacked(usrItem* icon, qreal oldZ);
    void iconOnMapChanging(usrItem* icon, bool onMap);
    void raise(usrItem* icon, Event event);
    void notifyProperty(usrItem* icon, const char* propertyName);

    Band* bandFor(qreal z) const;
    void openBatch();
    void closeBatch();
    void index(usrItem* icon, Band* band);
    void unindex(usrItem* icon, Band* band);
    void dirty(Band* band, const usrItem* icon);
    QPointF shownCorner(const usrItem* icon, float left, float top) const;
    bool hiddenOnMap(const usrItem* icon) const;
    void file(Band* band, usrItem* icon);
    void unfile(Band* band, usrItem* icon);
    void flushDirty();
    usrItem* iconIn(const Band* band, const QPointF& scenePos) const;
    void paintBand(Band* band, QPainter* painter, const QRectF& exposed);
    void paintShown(QPainter* painter, const QTransform& world, bool pixelSteps,
                    const std::vector<std::pair<usrItem*, QPointF>>& frontToBack);

    // The scene owns the bands; one that goes with its scene is gone here too.
    QPointer<Band> mBack;
    QPointer<Band> mFront;
    std::vector<usrItem*> mIcons; // every icon taken, at its mLayerSlot
    std::uint32_t mNextSequence = 1;
    int mBatches = 0;
    bool mFlushPending = false;
    bool mPropertyListeners = false;
    bool mPropertyListenersKnown = true; // false: to be asked before the next notice
    bool mLeaveOutCovered = true;
    bool mCrowdedCaptionsShown = true;
    double mMapScale = 1.0;
    QPointF mMapShift;
    std::vector<bool> mHiddenNames; // by the icons' name number
    PaintCount mLastPaint;
    qint64 mPaintedSoFar = 0;
};
