// SceneLabel's drawing.
#include "scenelabel.h"

#include <QApplication>
#include <QPainter>
#include <QPalette>

namespace {
// 9 points is 9/72 inch, 180 twips: the font is sized in the scene's own units.
constexpr int kCaptionTwips = 180;
} // namespace

SceneLabel::SceneLabel(float width, float height, QGraphicsItem* parent)
    : QGraphicsItem(parent),
      mBackColor(QApplication::palette().color(QPalette::Button)),
      mFont(QApplication::font()),
      mWidth(width),
      mHeight(height)
{
    mFont.setPixelSize(kCaptionTwips);
    setAcceptedMouseButtons(Qt::NoButton);
}

void SceneLabel::setCaption(const QString& caption)
{
    mCaption = caption;
    update();
}

void SceneLabel::setOpaque(bool opaque)
{
    mOpaque = opaque;
    update();
}

void SceneLabel::setBackColor(const QColor& color)
{
    mBackColor = color;
    update();
}

QRectF SceneLabel::boundingRect() const
{
    return QRectF(0, 0, mWidth, mHeight);
}

void SceneLabel::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    const QRectF box = boundingRect();
    if (mOpaque)
        painter->fillRect(box, mBackColor);
    if (mCaption.isEmpty())
        return;
    painter->setFont(mFont);
    painter->setPen(QApplication::palette().color(QPalette::WindowText));
    painter->drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, mCaption);
}
