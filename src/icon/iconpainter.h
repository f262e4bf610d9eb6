// Drawing one icon: its box in its back colour, the picture, the caption under it; and the
// device pixels its box fills, which is all it ever paints.
#pragma once

#include <QColor>
#include <QRect>
#include <QTransform>

class QPainter;
class QPixmap;
class QString;

namespace IconPainter {

// Paints an icon whose box is (0, 0) to the design size under world, the transform from the
// icon's own twips to the painter's world (the view's scale after the icon's position). The
// picture and the caption are drawn at whole device pixels from caches shared by every icon.
// Nothing is painted outside the pixels the box fills. wholePixels: the painter's device
// pixels are its logical pixels moved by whole pixels (where they are not, the parts are
// always cut at the box, at some cost).
void paint(QPainter* painter, const QTransform& world, bool wholePixels, const QColor& backColor,
           const QPixmap& picture, const QString& text);

// The device pixels of icon boxes at scene corners, under a world and the two device steps
// after it: as boxPixels of ((corner * world) * redirection) * ratio, worked out with the very
// arithmetic QTransform does, a few multiplications instead of three matrix products.
class BoxPixels {
public:
    BoxPixels(const QTransform& world, const QTransform& redirection, const QTransform& ratio);
    QRect operator()(float left, float top) const
    {
        if (!mPlain)
            return slow(left, top);
        double x = double(left) * mScaleX + mDx;
        double y = double(top) * mScaleY + mDy;
        if (mRedirected) {
            x = x + mRedirectX;
            y = y + mRedirectY;
        }
        if (mRatioed) {
            x = x * mRatio;
            y = y * mRatio;
        }
        const int x1 = qRound(x);
        const int y1 = qRound(y);
        return QRect(x1, y1, qRound(x + mWidth) - x1, qRound(y + mHeight) - y1);
    }

    // Whether a box's pixels move right and down as its corner does (no rotation or mirror).
    bool growsWithCorner() const { return mPlain && mScaleX > 0 && mScaleY > 0 && (!mRatioed || mRatio > 0); }

private:
    QRect slow(float left, float top) const;

    QTransform mWorld, mRedirection, mRatioTransform;
    bool mPlain = false;
    bool mRedirected = false;
    bool mRatioed = false;
    double mScaleX = 1, mScaleY = 1, mDx = 0, mDy = 0, mRedirectX = 0, mRedirectY = 0, mRatio = 1;
    double mWidth = 0, mHeight = 0;
};

// Whether the painter maps its world to the device as world, then a translation, then a
// scale by the device's pixel ratio, as widgets and images do; and those two steps, which
// the painter gives only multiplied with its world. With them an icon's box pixels are found
// exactly as the raster engine will fill them.
bool deviceSteps(const QPainter* painter, QTransform* redirection, QTransform* ratio);

// The device pixels that filling the box fills under device, the transform from the icon's
// own twips to device pixels: the raster engine fills the pixels between its rounded edges.
QRect boxPixels(const QTransform& device);

} // namespace IconPainter
