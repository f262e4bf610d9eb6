// SceneLabel's drawing.
#include "scenelabel.h"

#include <QApplication>
#include <QPainter>
#include <QPalette>
#include <QTextLayout>
#include <algorithm>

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

    QTextLayout layout(mCaption, mFont);
    QTextOption option(Qt::AlignLeft | Qt::AlignTop);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QList<QTextLine> lines;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(mWidth);
        lines.append(line);
    }
    // The design boxes were made for a font whose lines are one em apart; a font with more
    // leading closes up to that rather than losing its last line at the box's edge.
    qreal step = lines.isEmpty() ? 0 : lines.first().height();
    if (!lines.isEmpty() && lines.size() * step > mHeight)
        step = std::max<qreal>(mFont.pixelSize(), mHeight / lines.size());
    for (int i = 0; i < lines.size(); ++i)
        lines[i].setPosition(QPointF(0, i * step));
    layout.endLayout();

    painter->save();
    painter->setClipRect(box);
    painter->setPen(QApplication::palette().color(QPalette::WindowText));
    layout.draw(painter, QPointF(0, 0));
    painter->restore();
}
