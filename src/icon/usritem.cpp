// usrItem: the map icon control, its layout, dragging, flashing, properties and events.
#include "usritem.h"

#include "iconlayer.h"
#include "icontables.h"
#include "opencontext.h"

#include <QTimer>

namespace {

constexpr int kFlashIntervalMs = 200;

// The last z that ZOrder gave out, shared by all icons; setZValue does not raise it.
qreal sFrontZ = 0.0;

// A bag without a text stands for this caption, in reading and in writing.
const QString kDefaultText = QStringLiteral("Text1");

} // namespace

const QPixmap& usrItem::pictureById(std::uint16_t id)
{
    return icontables::picture(id);
}

usrItem::usrItem() : mText(kDefaultText), mPictureId(icontables::defaultPictureId())
{
    // The icon's own hold on the picture, which setPicture passes on to the next one and the
    // destructor lets go.
    icontables::holdPicture(mPictureId);
}

usrItem::~usrItem()
{
    // The layer lets go of the icon first, while its members, the picture number among them, are
    // still whole.
    if (mLayer)
        mLayer->detach(this);
    icontables::releasePicture(mPictureId);
}

QString usrItem::Name() const { return icontables::nameOf(mNameId); }

std::uint16_t usrItem::nameNumberOf(const QString& name) { return icontables::nameId(name); }
int usrItem::Index() const { return mIndex; }

void usrItem::setExtender(const QString& name, int index)
{
    mNameId = icontables::nameId(name);
    mIndex = index;
}

float usrItem::Left() const { return mLeft; }
float usrItem::Top() const { return mTop; }
float usrItem::Width() const { return float(designSize().width()); }
float usrItem::Height() const { return float(designSize().height()); }

// Worked out once, as the part sizes are constants: the wider of 360 and 1095, by 360 + 180, so
// 1095 x 540 twips.
QSizeF usrItem::designSize()
{
    static const QSizeF size = layoutFor({kImageSize, kImageSize}, {kTextWidth, kTextHeight}).size;
    return size;
}

void usrItem::moveTo(float left, float top)
{
    // An icon in the index moves through the layer, which is called while mLeft and mTop still
    // hold the old corner. One outside the index just stores the new values.
    if (mLayer && mIndexed && (left != mLeft || top != mTop)) {
        mLayer->iconMoving(this, left, top);
        return; // the layer has moved it
    }
    mLeft = left;
    mTop = top;
}

QPointF usrItem::pos() const
{
    return mLayer ? mLayer->shownCorner(this) : QPointF(double(mLeft), double(mTop));
}

void usrItem::setOnMap(bool onMap)
{
    if (mOnMap == onMap)
        return;
    // Without a layer there is no map transform to convert Left and Top through, so only the flag
    // changes. Otherwise the layer is called with mOnMap still at its old value.
    if (!mLayer) {
        mOnMap = onMap;
        return;
    }
    mLayer->iconOnMapChanging(this, onMap);
}

void usrItem::setLeft(float left) { moveTo(left, mTop); }
void usrItem::setTop(float top) { moveTo(mLeft, top); }

void usrItem::setWidth(float) { layout(); }
void usrItem::setHeight(float) { layout(); }

bool usrItem::Visible() const { return mVisible; }

void usrItem::setVisible(bool visible)
{
    if (mVisible == visible)
        return;
    // Stored before the layer is told, so the layer reads the new state from the icon.
    mVisible = visible;
    if (mLayer)
        mLayer->iconShownOrHidden(this);
}

void usrItem::ZOrder()
{
    sFrontZ += 1.0;
    setZValue(sFrontZ);
}

void usrItem::setZValue(qreal z)
{
    if (mZ == z)
        return;
    // The layer gets the old z as an argument, since mZ already holds the new one by then.
    const qreal old = mZ;
    mZ = z;
    if (mLayer)
        mLayer->iconRestacked(this, old);
}

qreal usrItem::frontZ() { return sFrontZ + 1.0; }

QRectF usrItem::boundingRect() const { return QRectF(QPointF(0, 0), designSize()); }

// Unlike notify, this needs the icon to be in the index: a hidden icon shows nothing that could
// change.
void usrItem::changed()
{
    if (mLayer && mIndexed)
        mLayer->iconChanged(this);
}

void usrItem::notify(const char* propertyName)
{
    if (mLayer)
        mLayer->notifyProperty(this, propertyName);
}

bool usrItem::Enabled() const { return mEnabled; }

// Notifies even when the value stays the same, as the other property setters do. It does not call
// changed(): the flag matters to partAt, which decides where the mouse lands.
void usrItem::setEnabledValue(bool New_Enabled)
{
    mEnabled = New_Enabled;
    notify("Enabled");
}

QPixmap usrItem::Picture() const { return pictureById(mPictureId); }

void usrItem::setPicture(const QPixmap& New_Picture)
{
    // The picture it already shows (a new element given its array's picture) changes nothing.
    if (New_Picture.isNull() || New_Picture.cacheKey() != pictureById(mPictureId).cacheKey()) {
        // The new hold comes before the release. Were both the same number with this icon as its
        // last holder, releasing first would free the number about to be used.
        const std::uint16_t id = icontables::holdPicture(New_Picture);
        icontables::releasePicture(mPictureId);
        mPictureId = id;
        changed();
    }
    notify("Picture");
}

bool usrItem::MoveStop() const { return mMoveStop; }

void usrItem::setMoveStop(bool New_MoveStop)
{
    mMoveStop = New_MoveStop;
    notify("MoveStop");
}

QString usrItem::Text() const { return mText; }

void usrItem::setText(const QString& New_Text)
{
    if (mText != New_Text) {
        mText = New_Text;
        changed();
    }
    notify("Text");
}

void usrItem::View(bool blnFlag)
{
    if (blnFlag) {
        if (!mTimer) {
            mTimer = std::make_unique<QTimer>();
            mTimer->setInterval(kFlashIntervalMs);
            // The timer is both sender and context of the connection, and the icon owns it, so no
            // tick can reach an icon that is gone.
            QObject::connect(mTimer.get(), &QTimer::timeout, mTimer.get(), [this] { tick(); });
        }
        // An enabled timer is left alone, so its next tick keeps its time.
        if (!mTimer->isActive())
            mTimer->start();
    } else if (mTimer) {
        // Stopping leaves the phase and the colour as the last tick set them; mousePress puts the
        // colour back itself.
        mTimer->stop();
    }
}

bool usrItem::isFlashing() const { return mTimer && mTimer->isActive(); }
bool usrItem::FlashPhase() const { return mFlashPhase; }
bool usrItem::isDragging() const { return mDragging; }
QTimer* usrItem::flashTimer() const { return mTimer.get(); }

QColor usrItem::BackColor() const
{
    return mDesktopColourShown ? desktopColor() : activeBorderColor();
}

void usrItem::setDesktopColourShown(bool shown)
{
    if (mDesktopColourShown != shown) {
        mDesktopColourShown = shown;
        changed();
    }
}

// Each tick flips the phase, so the desktop colour shows for 200 ms in every 400.
void usrItem::tick()
{
    mFlashPhase = !mFlashPhase;
    setDesktopColourShown(mFlashPhase);
}

void usrItem::Click()
{
    if (mLayer)
        mLayer->raise(this, IconLayer::Event::Click);
}

void usrItem::DblClick()
{
    if (mLayer)
        mLayer->raise(this, IconLayer::Event::DblClick);
}

void usrItem::MouseDown()
{
    if (mLayer)
        mLayer->raise(this, IconLayer::Event::MouseDown);
}

void usrItem::MouseUp()
{
    if (mLayer)
        mLayer->raise(this, IconLayer::Event::MouseUp);
}

// Values the bag lacks go back to their defaults, not to what the icon had. Only the picture goes
// through its setter, so only "Picture" is notified.
void usrItem::ReadProperties(const PropertyBag& bag)
{
    mEnabled = bag.hasEnabled ? bag.enabled : true;
    // A bag without a picture gives the null picture, number 0, and not the default picture of a
    // new icon.
    setPicture(bag.hasPicture ? bag.picture : QPixmap());
    mMoveStop = bag.hasMoveStop ? bag.moveStop : false;
    const QString text = bag.hasText ? bag.text : kDefaultText;
    if (mText != text) {
        mText = text;
        changed();
    }
}

usrItem::PropertyBag usrItem::WriteProperties() const
{
    PropertyBag bag;
    if (!mEnabled) {
        bag.hasEnabled = true;
        bag.enabled = false;
    }
    // Number 0 is the null pixmap, which ReadProperties restores from a bag without a picture.
    if (mPictureId) {
        bag.hasPicture = true;
        bag.picture = Picture();
    }
    if (mMoveStop) {
        bag.hasMoveStop = true;
        bag.moveStop = true;
    }
    if (mText != kDefaultText) {
        bag.hasText = true;
        bag.text = mText;
    }
    return bag;
}

void usrItem::copyPropertiesFrom(const usrItem& other)
{
    mEnabled = other.mEnabled;
    // Held before the old one is released, so the count cannot touch zero when both icons show the
    // same picture.
    icontables::holdPicture(other.mPictureId);
    icontables::releasePicture(mPictureId);
    mPictureId = other.mPictureId;
    changed();
    notify("Picture"); // as the Picture setter that reading the bag goes through
    mMoveStop = other.mMoveStop;
    if (mText != other.mText) {
        mText = other.mText;
        changed();
    }
}

void usrItem::InitProperties() { mMoveStop = false; }

QColor usrItem::activeBorderColor()
{
    // The platform keeps no active-border colour; this is the classic desktop's.
    return QColor(180, 180, 180);
}

QColor usrItem::desktopColor() { return QColor(58, 110, 165); }

// For 360 x 360 over 1095 x 180 the image moves to left (1095 - 360) / 2 = 367.5, the text starts
// at top 360 and the box is 1095 x 540. Equal widths take the second branch with a shift of 0.
usrItem::Layout usrItem::layoutFor(const QSizeF& imageSize, const QSizeF& textSize)
{
    Layout l;
    l.image = QRectF(QPointF(0, 0), imageSize);
    l.text = QRectF(QPointF(0, imageSize.height()), textSize);
    const qreal height = textSize.height() + imageSize.height();
    if (imageSize.width() > textSize.width()) {
        l.size = QSizeF(imageSize.width(), height);
    } else {
        l.size = QSizeF(textSize.width(), height);
        l.image.moveLeft((l.size.width() - imageSize.width()) / 2);
    }
    return l;
}

void usrItem::layout()
{
    // The parts never change size, so the layout always yields the design geometry; there
    // is nothing to store and the box stays the same.
}

QRectF usrItem::partRect(Part part) const
{
    const Layout l = layoutFor({kImageSize, kImageSize}, {kTextWidth, kTextHeight});
    switch (part) {
    case Part::Image1:
        return l.image;
    case Part::Text1:
        return l.text;
    case Part::Surface:
        break;
    }
    return QRectF(QPointF(0, 0), l.size);
}

QPointF usrItem::partOrigin(Part part) const { return partRect(part).topLeft(); }

// The image is asked first, so it wins on the edge it shares with the caption. (500, 100) is
// Image1, (100, 400) is Text1, and (100, 100), beside the image, is Surface, as is a point outside
// the box.
usrItem::Part usrItem::partAt(const QPointF& local) const
{
    if (mEnabled && partRect(Part::Image1).contains(local))
        return Part::Image1;
    if (partRect(Part::Text1).contains(local))
        return Part::Text1;
    return Part::Surface;
}

void usrItem::mousePress(const QPointF& local)
{
    const Part part = partAt(local);
    View(false);
    setDesktopColourShown(false);
    // A press on the surface can start a drag but never a click.
    mClickArmed = part != Part::Surface;
    mPressedPart = part;
    // The host's handler runs to completion before the press point is taken (it may bring
    // a new toolbox icon in front of this one; the layer keeps the drag here).
    MouseDown();
    // Read after MouseDown, so a host handler that sets MoveStop there decides about this very
    // press.
    if (!mMoveStop) {
        // Kept relative to the pressed part, as mouseMove measures: a press at x 500 on the image
        // gives 500 - 367.5 = 132.5.
        const QPointF p = local - partOrigin(part);
        mPressX = float(p.x());
        mPressY = float(p.y());
        mDragging = true;
    }
}

void usrItem::mouseMove(const QPointF& local)
{
    if (!mDragging)
        return;
    const QPointF p = local - partOrigin(mPressedPart);
    // The pointer moves in the window's twips; an icon on the map moves in the map's, which
    // the zoom makes larger or smaller.
    const double scale = mLayer && mOnMap ? mLayer->mapScale() : 1.0;
    const float x = float(p.x());
    const float y = float(p.y());
    // The point is in the icon's own twips, which travel with it, so each step adds only what the
    // pointer has moved since the last. Pressed at 132.5 and now at 192.5, Left grows by 60 at
    // scale 1 and by 30 at scale 2.
    moveTo(Left() - float((mPressX - x) / scale), Top() - float((mPressY - y) / scale));
}

void usrItem::mouseRelease(const QPointF& local)
{
    // Cleared before the host hears of the release, so its handler already finds isDragging()
    // false.
    mDragging = false;
    // Decided before MouseUp, whose handler may change the icon. A drag that ends on the part it
    // began on still counts as a click, which follows MouseUp.
    const bool click = mClickArmed && partAt(local) == mPressedPart;
    mClickArmed = false;
    MouseUp();
    if (click)
        Click();
}

void usrItem::mouseDoubleClick(const QPointF&)
{
    // The second press of a double-click is the double-click itself: it arms no drag and
    // its release is no click.
    mClickArmed = false;
    // The record opens before the host gets its DblClick, and the icon must still exist when this
    // call returns.
    OpenIconRecord(this);
    DblClick();
}
