// usrItem: a map icon, a picture over its caption, in scene twips. It is no scene item of its
// own: the icon layer it joins paints it, finds it under the mouse and hands it its mouse events.
// It drags itself while a button is held, flashes on request, and raises its events.
#pragma once

#include <QColor>
#include <QPixmap>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <cstdint>
#include <memory>

class IconLayer;
class QTimer;

class usrItem {
public:
    enum class Part { Surface, Image1, Text1 };

    // Design sizes of the parts, twips.
    static constexpr float kImageSize = 360.0f;
    static constexpr float kTextWidth = 1095.0f;
    static constexpr float kTextHeight = 180.0f;

    // A control on its own: it keeps its properties but is painted and raises its events
    // only once an icon layer has taken it (IconLayer::attach).
    usrItem();
    ~usrItem();
    usrItem(const usrItem&) = delete;
    usrItem& operator=(const usrItem&) = delete;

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
    bool Visible() const;
    void setVisible(bool visible);
    bool isVisible() const { return Visible(); }
    // Brings the control in front of every other element.
    void ZOrder();
    // The control's place in the stacking order: higher is in front. Elements of equal
    // z-value stack in the order they joined their layer, the later in front.
    qreal zValue() const { return mZ; }
    void setZValue(qreal z);
    // The scene position the layer paints the control at (its Left/Top through the map's
    // transform when it lies on the map), and its box in its own twips.
    QPointF pos() const;
    // Whether the control lies on the map (its Left/Top are map twips, shown through the map's
    // zoom and pan) or stands still on the window, as a toolbox icon does. Changing it keeps the
    // control where it shows: its Left/Top are converted.
    bool onMap() const { return mOnMap; }
    void setOnMap(bool onMap);
    QRectF boundingRect() const;

    // Properties; each setter notifies the layer's propertyChanged with the property's name.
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
    // The flash timer, made at the first View(true); nullptr before.
    QTimer* flashTimer() const;

    // Raise the control's events to its host, through the layer's notifier (nothing happens
    // for a control no layer has taken).
    void Click();
    void DblClick();
    void MouseDown();
    void MouseUp();

    // The inner mouse events, as the layer delivers them, at a point in the control's own
    // twips: the press, the drag steps, the release and the double-click.
    void mousePress(const QPointF& local);
    void mouseMove(const QPointF& local);
    void mouseRelease(const QPointF& local);
    void mouseDoubleClick(const QPointF& local);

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
    // A new array element's start: the property values of other, as ReadProperties of its
    // WriteProperties would give them, without building the bag.
    void copyPropertiesFrom(const usrItem& other);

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

    // The control's size with the design sizes of its parts: every control has it.
    static QSizeF designSize();

private:
    friend class IconLayer;
    friend class IconGrid;
    friend class StackingOrder;

    static const QPixmap& pictureById(std::uint16_t id);
    static std::uint16_t nameNumberOf(const QString& name);
    void layout();
    void tick();
    void setDesktopColourShown(bool shown);
    void notify(const char* propertyName);
    void changed(); // what the layer shows of the control changed
    void moveTo(float left, float top);
    QPointF partOrigin(Part part) const;

    // Members are kept small, since hundreds of thousands of icons exist: the name and the
    // picture are numbers in tables shared by every icon, the timer is made only when needed.
    IconLayer* mLayer = nullptr;
    QString mText;
    std::unique_ptr<QTimer> mTimer;
    qreal mZ = 0.0;
    float mLeft = 0.0f;
    float mTop = 0.0f;
    float mPressX = 0.0f;
    float mPressY = 0.0f;
    int mIndex = 0;
    // The layer's bookkeeping: the order the control joined it, its place in the layer's list,
    // in its cell of the layer's index and in its band's stacking order.
    std::uint32_t mSequence = 0;
    std::uint32_t mLayerSlot = 0;
    std::uint32_t mCellSlot = 0;
    std::uint32_t mOrderSlot = 0;
    std::uint16_t mNameId = 0;
    std::uint16_t mPictureId = 0;
    Part mPressedPart = Part::Surface;
    bool mVisible = true;
    bool mIndexed = false; // listed in the layer's index (shown and taken by a layer)
    bool mDragging = false;
    bool mMoveStop = false;
    bool mFlashPhase = false;
    bool mEnabled = true;
    bool mDesktopColourShown = false;
    bool mClickArmed = false; // a press on Image1 or Text1 whose release may be a click
    bool mOnMap = true;
};
