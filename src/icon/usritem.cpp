// usrItem: the map icon control, its layout, dragging, flashing, properties and events.
#include "usritem.h"

#include "opencontext.h"

#include <QFont>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QRawFont>
#include <QStaticText>
#include <QTimer>

#include <map>
#include <tuple>

namespace {

constexpr int kFlashIntervalMs = 200;
// About 9 pt on a 96 dpi screen once the view maps 15 twips to a pixel; a font sized in
// pixels would otherwise be drawn at a fifteenth of its size.
constexpr int kCaptionPixelSize = 165;

qreal sFrontZ = 0.0;

// Built once and never destroyed: pixmaps and fonts must not outlive the application.
const QFont& captionFont()
{
    static const QFont* font = [] {
        auto* f = new QFont;
        f->setPixelSize(kCaptionPixelSize);
        return f;
    }();
    return *font;
}

// The font that holds the captions' Chinese characters and digits, at a size in device
// pixels, for captions laid out glyph by glyph.
const QRawFont& captionRawFont(int pixelSize)
{
    static auto* fonts = new std::map<int, QRawFont>;
    auto it = fonts->find(pixelSize);
    if (it == fonts->end()) {
        QFont font = captionFont();
        font.setPixelSize(pixelSize);
        it = fonts->emplace(pixelSize, QRawFont::fromFont(font, QFontDatabase::SimplifiedChinese)).first;
    }
    return it->second;
}

// A picture at a device size, shared by every icon that shows it (the ten category
// pictures in practice); drawing it unscaled is much cheaper than stretching it per paint.
const QPixmap& scaledPicture(const QPixmap& picture, const QSize& size)
{
    static auto* cache = new std::map<std::tuple<qint64, int, int>, QPixmap>;
    const auto key = std::make_tuple(picture.cacheKey(), size.width(), size.height());
    auto it = cache->find(key);
    if (it == cache->end()) {
        if (cache->size() >= 64)
            cache->clear();
        it = cache->emplace(key, picture.scaled(size, Qt::IgnoreAspectRatio,
                                                Qt::SmoothTransformation)).first;
    }
    return it->second;
}

const QPixmap& defaultPicture()
{
    static const QPixmap* picture = [] {
        auto* pm = new QPixmap(32, 32);
        pm->fill(Qt::transparent);
        QPainter p(pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(60, 60, 60), 2));
        p.setBrush(QColor(230, 200, 90));
        p.drawRect(QRectF(6, 10, 20, 18));
        p.setBrush(QColor(170, 60, 50));
        p.drawPolygon(QPolygonF({QPointF(3, 12), QPointF(16, 3), QPointF(29, 12)}));
        return pm;
    }();
    return *picture;
}

const QString kDefaultText = QStringLiteral("Text1");

} // namespace

// A caption laid out once. Captions are Chinese names and digits: looking their glyphs up
// in one font at the screen's pixel size is many times cheaper than full text layout and
// draws from the glyph cache, which matters when thousands of icons are painted at start.
// Text that font cannot show, or a view that rotates, takes the full layout.
struct usrItem::Caption {
    QGlyphRun run; // positions in device pixels
    std::unique_ptr<QStaticText> fallback;
    QSizeF size;   // scene units
    qreal scale = 1.0;

    Caption(const QString& text, const QTransform& transform)
    {
        scale = transform.m11();
        const bool plainScale = transform.type() <= QTransform::TxScale && scale > 0
                                && qFuzzyCompare(scale, transform.m22());
        const int pixelSize = plainScale ? qMax(1, qRound(kCaptionPixelSize * scale)) : 0;
        const QRawFont raw = pixelSize ? captionRawFont(pixelSize) : QRawFont();
        const QList<quint32> glyphs = raw.isValid() ? raw.glyphIndexesForString(text) : QList<quint32>();
        if (glyphs.size() == text.size() && !glyphs.contains(0u)) {
            const QList<QPointF> advances = raw.advancesForGlyphIndexes(glyphs);
            QList<QPointF> positions;
            positions.reserve(glyphs.size());
            qreal x = 0;
            for (const QPointF& advance : advances) {
                positions.append(QPointF(x, raw.ascent()));
                x += advance.x();
            }
            run.setRawFont(raw);
            run.setGlyphIndexes(glyphs);
            run.setPositions(positions);
            size = QSizeF(x / scale, (raw.ascent() + raw.descent()) / scale);
        } else {
            fallback = std::make_unique<QStaticText>(text);
            fallback->setTextFormat(Qt::PlainText);
            fallback->prepare(transform, captionFont());
            size = fallback->size();
        }
    }
};

usrItem::usrItem(QGraphicsItem* parent)
    : QGraphicsObject(parent), mText(kDefaultText), mPicture(defaultPicture())
{
    // Every button presses, moves and releases; the scene's grab keeps the pressed icon
    // receiving them until the last button goes up.
    setAcceptedMouseButtons(Qt::AllButtons);
}

usrItem::~usrItem() = default;

QString usrItem::Name() const { return mName; }
int usrItem::Index() const { return mIndex; }

void usrItem::setExtender(const QString& name, int index)
{
    mName = name;
    mIndex = index;
}

float usrItem::Left() const { return mLeft; }
float usrItem::Top() const { return mTop; }
float usrItem::Width() const { return float(layoutFor({kImageSize, kImageSize}, {kTextWidth, kTextHeight}).size.width()); }
float usrItem::Height() const { return float(layoutFor({kImageSize, kImageSize}, {kTextWidth, kTextHeight}).size.height()); }

void usrItem::setLeft(float left)
{
    mLeft = left;
    setPos(double(mLeft), double(mTop));
}

void usrItem::setTop(float top)
{
    mTop = top;
    setPos(double(mLeft), double(mTop));
}

void usrItem::setWidth(float) { layout(); }
void usrItem::setHeight(float) { layout(); }

bool usrItem::Visible() const { return isVisible(); }

void usrItem::ZOrder()
{
    sFrontZ += 1.0;
    setZValue(sFrontZ);
}

qreal usrItem::frontZ() { return sFrontZ + 1.0; }

bool usrItem::Enabled() const { return mEnabled; }

void usrItem::setEnabledValue(bool New_Enabled)
{
    mEnabled = New_Enabled;
    emit propertyChanged(QStringLiteral("Enabled"));
}

QPixmap usrItem::Picture() const { return mPicture; }

void usrItem::setPicture(const QPixmap& New_Picture)
{
    mPicture = New_Picture;
    update();
    emit propertyChanged(QStringLiteral("Picture"));
}

bool usrItem::MoveStop() const { return mMoveStop; }

void usrItem::setMoveStop(bool New_MoveStop)
{
    mMoveStop = New_MoveStop;
    emit propertyChanged(QStringLiteral("MoveStop"));
}

QString usrItem::Text() const { return mText; }

void usrItem::setText(const QString& New_Text)
{
    if (mText != New_Text) {
        mText = New_Text;
        mCaption.reset();
        update();
    }
    emit propertyChanged(QStringLiteral("Text"));
}

void usrItem::View(bool blnFlag)
{
    if (blnFlag) {
        if (!mTimer) {
            mTimer = new QTimer(this);
            mTimer->setInterval(kFlashIntervalMs);
            connect(mTimer, &QTimer::timeout, this, &usrItem::tick);
        }
        // An enabled timer is left alone, so its next tick keeps its time.
        if (!mTimer->isActive())
            mTimer->start();
    } else if (mTimer) {
        mTimer->stop();
    }
}

bool usrItem::isFlashing() const { return mTimer && mTimer->isActive(); }
bool usrItem::FlashPhase() const { return mFlashPhase; }
bool usrItem::isDragging() const { return mDragging; }

QColor usrItem::BackColor() const
{
    return mDesktopColourShown ? desktopColor() : activeBorderColor();
}

void usrItem::setDesktopColourShown(bool shown)
{
    if (mDesktopColourShown != shown) {
        mDesktopColourShown = shown;
        update();
    }
}

void usrItem::tick()
{
    mFlashPhase = !mFlashPhase;
    setDesktopColourShown(mFlashPhase);
}

void usrItem::ReadProperties(const PropertyBag& bag)
{
    mEnabled = bag.hasEnabled ? bag.enabled : true;
    setPicture(bag.hasPicture ? bag.picture : QPixmap());
    mMoveStop = bag.hasMoveStop ? bag.moveStop : false;
    const QString text = bag.hasText ? bag.text : kDefaultText;
    if (mText != text) {
        mText = text;
        mCaption.reset();
        update();
    }
}

usrItem::PropertyBag usrItem::WriteProperties() const
{
    PropertyBag bag;
    if (!mEnabled) {
        bag.hasEnabled = true;
        bag.enabled = false;
    }
    if (!mPicture.isNull()) {
        bag.hasPicture = true;
        bag.picture = mPicture;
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

void usrItem::InitProperties() { mMoveStop = false; }

QColor usrItem::activeBorderColor()
{
    // The platform keeps no active-border colour; this is the classic desktop's.
    return QColor(180, 180, 180);
}

QColor usrItem::desktopColor() { return QColor(58, 110, 165); }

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
    // is nothing to store and the bounding rectangle stays the same.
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

usrItem::Part usrItem::partAt(const QPointF& local) const
{
    if (mEnabled && partRect(Part::Image1).contains(local))
        return Part::Image1;
    if (partRect(Part::Text1).contains(local))
        return Part::Text1;
    return Part::Surface;
}

QRectF usrItem::boundingRect() const { return QRectF(0, 0, Width(), Height()); }

void usrItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    // Text1 carries the surface's back colour, so one fill covers both.
    painter->fillRect(boundingRect(), BackColor());
    const QTransform world = painter->worldTransform();
    // The view only scales twips to pixels; then picture and caption are drawn at whole
    // device pixels from caches made at that size.
    const bool plainScale = world.type() <= QTransform::TxScale;
    if (!mPicture.isNull()) {
        const QRectF image = partRect(Part::Image1);
        if (plainScale) {
            const QRect device = world.mapRect(image).toAlignedRect();
            painter->setWorldTransform(QTransform());
            painter->drawPixmap(device.topLeft(), scaledPicture(mPicture, device.size()));
            painter->setWorldTransform(world);
        } else {
            painter->drawPixmap(image, mPicture, QRectF(mPicture.rect()));
        }
    }
    if (mText.isEmpty())
        return;
    if (!mCaption || (!mCaption->fallback && mCaption->scale != world.m11()))
        mCaption = std::make_unique<Caption>(mText, world);
    const QRectF box = partRect(Part::Text1);
    const QSizeF size = mCaption->size;
    const QPointF at(box.left() + (box.width() - size.width()) / 2,
                     box.top() + (box.height() - size.height()) / 2);
    painter->setPen(Qt::black);
    if (mCaption->fallback) {
        painter->setFont(captionFont());
        painter->drawStaticText(at, *mCaption->fallback);
    } else {
        const QPointF device = world.map(at);
        painter->setWorldTransform(QTransform());
        painter->drawGlyphRun(QPointF(qRound(device.x()), qRound(device.y())), mCaption->run);
        painter->setWorldTransform(world);
    }
}

QPointF usrItem::localPos(const QGraphicsSceneMouseEvent* event) const
{
    // Mapped here from the scene position rather than taken from event->pos(), which was
    // seen to lag behind a position set in the previous move and doubled a drag's steps.
    return mapFromScene(event->scenePos());
}

void usrItem::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    event->accept();
    const Part part = partAt(localPos(event));
    View(false);
    setDesktopColourShown(false);
    mClickArmed = part != Part::Surface;
    mPressedPart = part;
    // The host's handler runs to completion before the press point is taken (it may bring
    // a new toolbox icon in front of this one; the grab keeps the drag here).
    emit MouseDown();
    if (!mMoveStop) {
        const QPointF p = localPos(event) - partOrigin(part);
        mPressX = float(p.x());
        mPressY = float(p.y());
        mDragging = true;
    }
}

void usrItem::mouseMoveEvent(QGraphicsSceneMouseEvent* event)
{
    event->accept();
    if (!mDragging)
        return;
    const QPointF p = localPos(event) - partOrigin(mPressedPart);
    const float x = float(p.x());
    const float y = float(p.y());
    setLeft(Left() - (mPressX - x));
    setTop(Top() - (mPressY - y));
}

void usrItem::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    event->accept();
    mDragging = false;
    const bool click = mClickArmed && partAt(localPos(event)) == mPressedPart;
    mClickArmed = false;
    emit MouseUp();
    if (click)
        emit Click();
}

void usrItem::mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event)
{
    // The second press of a double-click is the double-click itself: it arms no drag and
    // its release is no click.
    event->accept();
    mClickArmed = false;
    OpenIconRecord(this);
    emit DblClick();
}
