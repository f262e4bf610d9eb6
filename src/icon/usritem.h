// usrItem: a map icon, a picture over its caption, painted by itself in scene twips.
// It drags itself while a button is held, flashes on request, and raises its events.
#pragma once

#include <QColor>
#include <QGraphicsObject>
#include <QPixmap>
#include <QSizeF>
#include <QString>
#include <memory>

class QTimer;

class usrItem : public QGraphicsObject {
    Q_OBJECT
public:
    enum { Type = UserType + 1 };
    enum class Part { Surface, Image1, Text1 };

    // Design sizes of the parts, twips.
    static constexpr float kImageSize = 360.0f;
    static constexpr float kTextWidth = 1095.0f;
    static constexpr float kTextHeight = 180.0f;

    explicit usrItem(QGraphicsItem* parent = nullptr);
    ~usrItem() override;
    int type() const override { return Type; }

    // Extender: the array name and element index the host gives the control.
    QString Name() const;
    int Index() const;
    void setExtender(const QString& name, int index);

    // Geometry relative to the main window's client area, single-precision twips.
    float Left() const;
    float Top() const;
    float Width() const;
    float Height() const;
    void setLeft(float left);
    void setTop(float top);
    // A size given from outside is replaced by the layout (picture over caption).
    void setWidth(float width);
    void setHeight(float height);
    bool Visible() const; // shown; setVisible() is the item's own
    // Brings the control in front of every other element.
    void ZOrder();

    // Properties; each setter notifies propertyChanged with the property's name.
    bool Enabled() const; // enabled state of Image1 only
    void setEnabledValue(bool New_Enabled);
    QPixmap Picture() const;
    void setPicture(const QPixmap& New_Picture);
    bool MoveStop() const;
    void setMoveStop(bool New_MoveStop);
    QString Text() const;
    void setText(const QString& New_Text);

    // Starts (true) or stops (false) the 200 ms flash timer.
    void View(bool blnFlag);
    bool isFlashing() const;
    bool FlashPhase() const;
    bool isDragging() const;
    QColor BackColor() const;

    // Property persistence: the form data of a design-time element.
    struct PropertyBag {
        bool hasEnabled = false; bool enabled = true;
        bool hasPicture = false; QPixmap picture;
        bool hasMoveStop = false; bool moveStop = false;
        bool hasText = false; QString text;
    };
    void ReadProperties(const PropertyBag& bag);
    PropertyBag WriteProperties() const; // only values that differ from their defaults
    void InitProperties();

    // Colours the control uses (the platform's active-border and desktop colours).
    static QColor activeBorderColor();
    static QColor desktopColor();

    // The part at a point in the control's own twips. Where Image1 is disabled its area
    // belongs to the surface, as a disabled image passes the mouse to its container.
    Part partAt(const QPointF& local) const;
    QRectF partRect(Part part) const;

    // The layout for given part sizes: picture over caption, the narrower part centred
    // (the image only; a wider image leaves the text box at left 0 in its own width).
    struct Layout {
        QRectF image;
        QRectF text;
        QSizeF size;
    };
    static Layout layoutFor(const QSizeF& imageSize, const QSizeF& textSize);

    // The z-value the next ZOrder gives; every element brought to the front gets a higher one.
    static qreal frontZ();

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option,
               QWidget* widget) override;

signals:
    void Click();
    void DblClick();
    void MouseDown();
    void MouseUp();
    void propertyChanged(const QString& propertyName);

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) override;

private:
    void layout();
    void tick();
    void setDesktopColourShown(bool shown);
    QPointF partOrigin(Part part) const;
    QPointF localPos(const QGraphicsSceneMouseEvent* event) const;

    // Members are kept small, since tens of thousands of icons exist: the picture is shared,
    // the caption layout and the timer are made only when first needed.
    QString mName;
    QString mText;
    QPixmap mPicture;
    struct Caption;
    mutable std::unique_ptr<Caption> mCaption; // laid out at the first paint
    QTimer* mTimer = nullptr;
    float mLeft = 0.0f;
    float mTop = 0.0f;
    float mPressX = 0.0f;
    float mPressY = 0.0f;
    int mIndex = 0;
    Part mPressedPart = Part::Surface;
    bool mDragging = false;
    bool mMoveStop = false;
    bool mFlashPhase = false;
    bool mEnabled = true;
    bool mDesktopColourShown = false;
    bool mClickArmed = false; // a press on Image1 or Text1 whose release may be a click
};
