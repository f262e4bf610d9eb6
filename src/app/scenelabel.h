// A label on the board (Label1, lblNode): a caption wrapped within its box, opaque or not.
#pragma once

#include <QColor>
#include <QFont>
#include <QGraphicsItem>
#include <QString>

class SceneLabel : public QGraphicsItem {
public:
    enum { Type = UserType + 21 };

    // A box of width x height twips; the font is the application's, 9 pt in scene twips.
    SceneLabel(float width, float height, QGraphicsItem* parent = nullptr);
    int type() const override { return Type; }

    QString Caption() const { return mCaption; }
    void setCaption(const QString& caption);
    // An opaque label covers what lies behind its box with the back colour.
    bool isOpaque() const { return mOpaque; }
    void setOpaque(bool opaque);
    QColor BackColor() const { return mBackColor; }
    QFont font() const { return mFont; }

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option,
               QWidget* widget) override;

private:
    QString mCaption;
    bool mOpaque = false;
    QColor mBackColor;
    QFont mFont;
    float mWidth = 0.0f;
    float mHeight = 0.0f;
};
