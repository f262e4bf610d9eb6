// Drawing one icon at whole device pixels: the box, the picture and the caption, from caches
// made once per device size and shared by every icon.
#include "iconpainter.h"

#include "usritem.h"

#include <QFont>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QHash>
#include <QPainter>
#include <QRawFont>
#include <QStaticText>

#include <cmath>
#include <map>
#include <tuple>

namespace {

// About 9 pt on a 96 dpi screen once the view maps 15 twips to a pixel; a font sized in
// pixels would otherwise be drawn at a fifteenth of its size.
constexpr int kCaptionPixelSize = 165;
// Captions laid out by the full text layout are kept for their next paint, up to this many.
constexpr int kStaticTextsKept = 256;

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

// One character of the caption font at a size in device pixels: its glyph, how far it moves
// the pen, and where its outline lies about the pen on the baseline.
struct CharGlyph {
    quint32 glyph = 0;
    qreal advance = 0;
    QRectF bounds;
};

// The caption font at a size in device pixels, and its characters as they are first met.
// Captions are Chinese names and digits: looking glyphs up one character at a time is many
// times cheaper than full text layout, and gives the same glyphs and advances.
struct CaptionFont {
    QRawFont raw;
    QHash<char16_t, CharGlyph> chars;

    explicit CaptionFont(int pixelSize)
    {
        QFont font = captionFont();
        font.setPixelSize(pixelSize);
        raw = QRawFont::fromFont(font, QFontDatabase::SimplifiedChinese);
    }

    // false when the font has no glyph for c.
    bool lookUp(QChar c, CharGlyph* out)
    {
        auto it = chars.constFind(c.unicode());
        if (it == chars.constEnd()) {
            CharGlyph g;
            const QList<quint32> glyphs = raw.glyphIndexesForString(QString(c));
            if (glyphs.size() == 1 && glyphs.first() != 0u) {
                g.glyph = glyphs.first();
                g.advance = raw.advancesForGlyphIndexes(glyphs).first().x();
                g.bounds = raw.boundingRect(g.glyph);
            }
            it = chars.insert(c.unicode(), g);
        }
        *out = *it;
        return out->glyph != 0u;
    }
};

CaptionFont* captionRawFont(int pixelSize)
{
    static auto* fonts = new std::map<int, CaptionFont*>;
    auto it = fonts->find(pixelSize);
    if (it == fonts->end())
        it = fonts->emplace(pixelSize, new CaptionFont(pixelSize)).first;
    return it->second->raw.isValid() ? it->second : nullptr;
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

// A caption the caption font cannot show glyph by glyph, or under a view that rotates or
// stretches: the full text layout, prepared for the transform.
const QStaticText& staticCaption(const QString& text, const QTransform& transform)
{
    static auto* kept = new QHash<QString, QStaticText>;
    auto it = kept->find(text);
    if (it == kept->end()) {
        if (kept->size() >= kStaticTextsKept)
            kept->clear();
        QStaticText caption(text);
        caption.setTextFormat(Qt::PlainText);
        caption.prepare(transform, captionFont());
        it = kept->insert(text, caption);
    }
    return *it;
}

// A caption laid out glyph by glyph at the view's scale, in device pixels.
struct GlyphCaption {
    QGlyphRun run;
    QSizeF size; // scene units
    QRectF ink;  // device pixels about the run's origin
};

bool layOutGlyphs(const QString& text, const QTransform& transform, GlyphCaption* out)
{
    const qreal scale = transform.m11();
    const bool plainScale = transform.type() <= QTransform::TxScale && scale > 0
                            && qFuzzyCompare(scale, transform.m22());
    if (!plainScale)
        return false;
    CaptionFont* font = captionRawFont(qMax(1, qRound(kCaptionPixelSize * scale)));
    if (!font)
        return false;
    QList<quint32> glyphs;
    QList<QPointF> positions;
    glyphs.reserve(text.size());
    positions.reserve(text.size());
    const qreal ascent = font->raw.ascent();
    qreal x = 0;
    QRectF ink;
    for (QChar c : text) {
        CharGlyph g;
        if (c.isSurrogate() || !font->lookUp(c, &g))
            return false;
        glyphs.append(g.glyph);
        positions.append(QPointF(x, ascent));
        ink |= g.bounds.translated(x, ascent);
        x += g.advance;
    }
    out->run.setRawFont(font->raw);
    out->run.setGlyphIndexes(glyphs);
    out->run.setPositions(positions);
    out->size = QSizeF(x / scale, (ascent + font->raw.descent()) / scale);
    out->ink = ink;
    return true;
}

} // namespace

QRect IconPainter::boxPixels(const QTransform& device)
{
    const QRectF r = device.mapRect(QRectF(QPointF(0, 0), usrItem::designSize()));
    const int x1 = qRound(r.x());
    const int y1 = qRound(r.y());
    const int x2 = qRound(r.x() + r.width());
    const int y2 = qRound(r.y() + r.height());
    return QRect(x1, y1, x2 - x1, y2 - y1);
}

void IconPainter::paint(QPainter* painter, const QTransform& world, bool wholePixels,
                        const QColor& backColor, const QPixmap& picture, const QString& text)
{
    const usrItem::Layout layout = usrItem::layoutFor({usrItem::kImageSize, usrItem::kImageSize},
                                                      {usrItem::kTextWidth, usrItem::kTextHeight});
    const QRectF box(QPointF(0, 0), layout.size);
    // The view only scales twips to pixels; then picture and caption are drawn at whole
    // device pixels from caches made at that size.
    const bool plainScale = world.type() <= QTransform::TxScale;
    const QRect pictureRect = world.mapRect(layout.image).toAlignedRect();

    GlyphCaption glyphs;
    const QStaticText* fallback = nullptr;
    QPointF at;
    QPointF origin;
    if (!text.isEmpty()) {
        const bool byGlyphs = layOutGlyphs(text, world, &glyphs);
        if (!byGlyphs)
            fallback = &staticCaption(text, world);
        const QSizeF size = byGlyphs ? glyphs.size : fallback->size();
        at = QPointF(layout.text.left() + (layout.text.width() - size.width()) / 2,
                     layout.text.top() + (layout.text.height() - size.height()) / 2);
        const QPointF device = world.map(at);
        origin = QPointF(qRound(device.x()), qRound(device.y()));
    }

    // Nothing is painted outside the box, as a control's parts show only inside it: a picture
    // rounded out past the box's edge pixels loses what lies outside, and a caption wider
    // than its box is cut at the box. Every other icon is drawn whole, as it always was.
    // Where the tests cannot be made in whole pixels, everything is clipped to the box.
    const bool clipAll = !wholePixels || !plainScale;
    const QRect pixels = boxPixels(world);
    const bool cutCaption = !clipAll && !text.isEmpty()
                            && (fallback || !QRectF(pixels).contains(glyphs.ink.translated(origin)));

    painter->setWorldTransform(world);
    // Text1 carries the surface's back colour, so one fill covers both.
    painter->fillRect(box, backColor);
    if (clipAll) {
        // A rectangle clip under a scale clips to the very pixels the box fills.
        painter->save();
        painter->setClipRect(box, Qt::IntersectClip);
    }
    if (!picture.isNull()) {
        if (plainScale) {
            const QPixmap& scaled = scaledPicture(picture, pictureRect.size());
            const QRect shown = clipAll ? pictureRect : (pictureRect & pixels);
            if (!shown.isEmpty()) {
                painter->setWorldTransform(QTransform());
                painter->drawPixmap(shown.topLeft(), scaled,
                                    QRect(shown.topLeft() - pictureRect.topLeft(), shown.size()));
                painter->setWorldTransform(world);
            }
        } else {
            painter->drawPixmap(layout.image, picture, QRectF(picture.rect()));
        }
    }
    if (cutCaption) {
        painter->save();
        painter->setClipRect(box, Qt::IntersectClip);
    }
    if (!text.isEmpty()) {
        painter->setPen(Qt::black);
        if (fallback) {
            painter->setFont(captionFont());
            painter->drawStaticText(at, *fallback);
        } else {
            painter->setWorldTransform(QTransform());
            painter->drawGlyphRun(origin, glyphs.run);
            painter->setWorldTransform(world);
        }
    }
    if (cutCaption || clipAll)
        painter->restore();
}

bool IconPainter::deviceSteps(const QPainter* painter, QTransform* redirection, QTransform* ratio)
{
    const QTransform world = painter->worldTransform();
    const QTransform& device = painter->deviceTransform();
    if (painter->viewTransformEnabled() || device.type() > QTransform::TxScale)
        return false;
    const qreal dpr = painter->device()->devicePixelRatio();
    *ratio = dpr == 1.0 ? QTransform() : QTransform::fromScale(dpr, dpr);
    // The translation is by whole pixels: the place of a widget in its window.
    const double dx = std::round(device.dx() / dpr - world.dx());
    const double dy = std::round(device.dy() / dpr - world.dy());
    *redirection = QTransform::fromTranslate(dx, dy);
    QTransform product = world;
    product *= *redirection;
    product *= *ratio;
    return product == device;
}

IconPainter::BoxPixels::BoxPixels(const QTransform& world, const QTransform& redirection,
                                  const QTransform& ratio)
    : mWorld(world), mRedirection(redirection), mRatioTransform(ratio)
{
    // The shortcut holds for a world that scales and moves, a redirection that moves and a
    // ratio that scales, in the forms QTransform multiplies them in; it is checked against
    // the products themselves at two corners, and not taken where they differ.
    mPlain = world.type() <= QTransform::TxScale && redirection.type() <= QTransform::TxTranslate
             && ratio.type() <= QTransform::TxScale && ratio.dx() == 0 && ratio.dy() == 0
             && ratio.m11() == ratio.m22();
    if (!mPlain)
        return;
    mScaleX = world.m11();
    mScaleY = world.m22();
    mDx = world.dx();
    mDy = world.dy();
    mRedirected = redirection.type() != QTransform::TxNone;
    mRedirectX = redirection.dx();
    mRedirectY = redirection.dy();
    mRatioed = ratio.type() != QTransform::TxNone;
    mRatio = ratio.m11();
    const QSizeF size = usrItem::designSize();
    mWidth = (mRatioed ? mScaleX * mRatio : mScaleX) * size.width();
    mHeight = (mRatioed ? mScaleY * mRatio : mScaleY) * size.height();
    for (const QPointF& corner : {QPointF(1234.5, 777.25), QPointF(0.1, 98765.4321)}) {
        if ((*this)(float(corner.x()), float(corner.y())) != slow(float(corner.x()), float(corner.y()))) {
            mPlain = false;
            return;
        }
    }
}

QRect IconPainter::BoxPixels::slow(float left, float top) const
{
    QTransform device = QTransform::fromTranslate(double(left), double(top)) * mWorld;
    device *= mRedirection;
    device *= mRatioTransform;
    return boxPixels(device);
}
