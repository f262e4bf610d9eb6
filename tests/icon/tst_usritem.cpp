// Tests of the map icon control: layout, event routing, dragging, flashing and properties,
// with icons on an icon layer, as the board has them.
#include "icon/iconlayer.h"
#include "icon/opencontext.h"
#include "icon/usritem.h"
#include "scenemouse.h"
#include "store/catalogue.h"

#include <QGraphicsView>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <memory>
#include <vector>

namespace {

// Item-local points of the three parts with the design sizes.
const QPointF kOnImage(400.0, 100.0);   // Image1 spans 367.5..727.5 x 0..360
const QPointF kOnText(100.0, 450.0);    // Text1 spans 0..1095 x 360..540
// A press here meets neither the image nor the text box, so it goes to the surface, which raises
// no Click.
const QPointF kOnSurface(100.0, 100.0); // left of the image, above the text

} // namespace

// Each test gets its own scene, view and layer. Apart from dragThroughRealView, which shows the
// view and sends it real widget events, the mouse tests drive the scene directly through
// SceneMouse.
class tst_usrItem : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void designLayout();
    void layoutFor_data();
    void layoutFor();
    void sizeFromOutsideIsReplaced();
    void positionsStaySinglePrecision();

    void routing_data();
    void routing();
    void disabledImagePassesToSurface();
    void doubleClickOpensRecordBeforeDblClick_data();
    void doubleClickOpensRecordBeforeDblClick();

    void pressAndReleaseWithoutMoving();
    void pressStopsFlashingBeforeMouseDown();
    void dragFollowsPointerInPartCoordinates_data();
    void dragFollowsPointerInPartCoordinates();
    void dragThroughRealView();
    void moveStopNeverMoves();
    void movesWithoutArmedPressDoNothing();
    void anyButtonRaisesMouseDown_data();
    void anyButtonRaisesMouseDown();

    void timerMadeOnlyWhenFlashing();
    void viewTwiceAndViewFalse();
    void phaseSurvivesPress();

    void propertiesNotify_data();
    void propertiesNotify();
    void readPropertiesDefaults();
    void writePropertiesOnlyNonDefaults();
    void initPropertiesTouchesOnlyMoveStop();
    void zOrderBringsToFront();
    void listenerGoingAwayLeavesOthersListening();

private:
    // Several tests compare against the default place of 3000, 2000 as literal numbers, so
    // changing the defaults means changing those checks too.
    usrItem* addIcon(float left = 3000.0f, float top = 2000.0f);
    QPointF scenePoint(usrItem* icon, const QPointF& local) const
    {
        // Left and Top stand for the scene position because no test here sets a map transform. The
        // result follows the icon, so a drag test has to take its start point before the icon
        // moves.
        return QPointF(icon->Left(), icon->Top()) + local;
    }
    void logEvents(usrItem* icon);
    // Runs handler when the layer raises MouseDown for icon.
    template <typename Handler>
    void onMouseDown(usrItem* icon, Handler handler)
    {
        // The handler runs inside the press, while the layer is raising the event, so it sees the
        // icon's state at that moment. Handlers that capture test locals by reference must not be
        // triggered after the test returns.
        connect(mLayer, &IconLayer::MouseDown, this, [icon, handler](usrItem* raised) {
            if (raised == icon)
                handler();
        });
    }

    QGraphicsScene* mScene = nullptr;
    QGraphicsView* mView = nullptr;
    IconLayer* mLayer = nullptr;
    // The layer and the tests use plain pointers; holding each icon by unique_ptr keeps those
    // valid when the vector grows.
    std::vector<std::unique_ptr<usrItem>> mIcons;
    // Shared by the event listeners and by the category operation of the double-click test, so one
    // list shows the order among them.
    QStringList mLog;
};

void tst_usrItem::init()
{
    mScene = new QGraphicsScene;
    mView = new QGraphicsView;
    setUpTwipsView(*mView, *mScene);
    mLayer = new IconLayer(mScene);
    // One test object serves all the tests, so the log would otherwise carry over from the test
    // before.
    mLog.clear();
    setCategoryOperation(nullptr);
}

void tst_usrItem::cleanup()
{
    setCategoryOperation(nullptr);
    // Icons go first, while the layer they are attached to and the scene still exist. The layer
    // and the view then go before the scene they were built on.
    mIcons.clear();
    delete mLayer;
    delete mView;
    delete mScene;
    mLayer = nullptr;
    mView = nullptr;
    mScene = nullptr;
}

usrItem* tst_usrItem::addIcon(float left, float top)
{
    mIcons.push_back(std::make_unique<usrItem>());
    usrItem* icon = mIcons.back().get();
    // The array name matters to the double-click test: usrHotel makes the filter use the field 名称.
    icon->setExtender(QStringLiteral("usrHotel"), 3);
    icon->setLeft(left);
    icon->setTop(top);
    // Raises the new icon above those added before it; zOrderBringsToFront relies on this for its
    // starting order.
    icon->ZOrder();
    mLayer->attach(icon);
    return icon;
}

// Call it once per icon in a test: a second call would connect again and log each event twice.
void tst_usrItem::logEvents(usrItem* icon)
{
    // The layer raises every icon's events; those of this icon are logged.
    const auto log = [this, icon](const char* event) {
        return [this, icon, event](usrItem* raised) {
            if (raised == icon)
                mLog << QString::fromLatin1(event);
        };
    };
    connect(mLayer, &IconLayer::MouseDown, this, log("MouseDown"));
    connect(mLayer, &IconLayer::MouseUp, this, log("MouseUp"));
    connect(mLayer, &IconLayer::Click, this, log("Click"));
    connect(mLayer, &IconLayer::DblClick, this, log("DblClick"));
}

void tst_usrItem::designLayout()
{
    usrItem* icon = addIcon();
    QCOMPARE(icon->Width(), 1095.0f);
    QCOMPARE(icon->Height(), 540.0f);
    // The narrower image is centred over the text: (1095 - 360) / 2 = 367.5. The text box starts
    // at the image's bottom edge, so the height is 360 + 180 = 540.
    QCOMPARE(icon->partRect(usrItem::Part::Image1), QRectF(367.5, 0, 360, 360));
    QCOMPARE(icon->partRect(usrItem::Part::Text1), QRectF(0, 360, 1095, 180));
    QCOMPARE(icon->boundingRect(), QRectF(0, 0, 1095, 540));
}

void tst_usrItem::layoutFor_data()
{
    QTest::addColumn<QSizeF>("image");
    QTest::addColumn<QSizeF>("text");
    QTest::addColumn<QSizeF>("size");
    QTest::addColumn<qreal>("imageLeft");
    QTest::addColumn<qreal>("textLeft");

    QTest::newRow("design") << QSizeF(360, 360) << QSizeF(1095, 180) << QSizeF(1095, 540) << 367.5 << 0.0;
    // The width is the larger of the two, 1500, and the height is 400 + 180 = 580. The narrower
    // text box is not centred; it stays at left 0.
    QTest::newRow("wide image") << QSizeF(1500, 400) << QSizeF(1095, 180) << QSizeF(1500, 580) << 0.0 << 0.0;
    // The boundary between the two cases: with equal widths the centring offset is (1095 - 1095) /
    // 2 = 0.
    QTest::newRow("equal widths") << QSizeF(1095, 360) << QSizeF(1095, 180) << QSizeF(1095, 540) << 0.0 << 0.0;
}

void tst_usrItem::layoutFor()
{
    QFETCH(QSizeF, image);
    QFETCH(QSizeF, text);
    QFETCH(QSizeF, size);
    QFETCH(qreal, imageLeft);
    QFETCH(qreal, textLeft);

    const usrItem::Layout l = usrItem::layoutFor(image, text);
    QCOMPARE(l.size, size);
    QCOMPARE(l.image, QRectF(QPointF(imageLeft, 0), image));
    // The text box keeps its own width under the image.
    QCOMPARE(l.text, QRectF(QPointF(textLeft, image.height()), text));
}

void tst_usrItem::sizeFromOutsideIsReplaced()
{
    usrItem* icon = addIcon();
    // The size comes from the layout of the two parts, so 1575 x 1275 is given up for 1095 x 540
    // without an error.
    icon->setWidth(1575.0f);
    icon->setHeight(1275.0f);
    QCOMPARE(icon->Width(), 1095.0f);
    QCOMPARE(icon->Height(), 540.0f);
}

void tst_usrItem::positionsStaySinglePrecision()
{
    usrItem* icon = addIcon();
    const float left = 1234.5678f;
    // 0.1 has no exact float value: widened to double it is about 0.1000000015. The comparison
    // with pos() is fine enough to tell that from the double 0.1, so the item's position must come
    // from the stored float.
    const float top = 0.1f;
    icon->setLeft(left);
    icon->setTop(top);
    QCOMPARE(icon->Left(), left);
    QCOMPARE(icon->Top(), top);
    QCOMPARE(icon->pos(), QPointF(double(left), double(top)));
}

// Click comes after MouseUp and from the image and text parts alone; the bare surface stops at
// MouseUp.
void tst_usrItem::routing_data()
{
    QTest::addColumn<QPointF>("local");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("image") << kOnImage << QStringList{"MouseDown", "MouseUp", "Click"};
    QTest::newRow("text") << kOnText << QStringList{"MouseDown", "MouseUp", "Click"};
    QTest::newRow("bare surface") << kOnSurface << QStringList{"MouseDown", "MouseUp"};
    // x 1000 lies past the image's right edge at 727.5 and y 300 lies above the text at 360, so
    // the point belongs to the surface.
    QTest::newRow("surface right of image") << QPointF(1000, 300) << QStringList{"MouseDown", "MouseUp"};
}

void tst_usrItem::routing()
{
    QFETCH(QPointF, local);
    QFETCH(QStringList, expected);
    usrItem* icon = addIcon();
    logEvents(icon);
    SceneMouse mouse(mScene);
    mouse.click(scenePoint(icon, local));
    QCOMPARE(mLog, expected);
}

void tst_usrItem::disabledImagePassesToSurface()
{
    usrItem* icon = addIcon();
    icon->setEnabledValue(false);
    // Disabling takes the image out of hit testing but not the icon: the press falls through to
    // the surface, so the events still come but without Click.
    QCOMPARE(icon->partAt(kOnImage), usrItem::Part::Surface);
    QCOMPARE(icon->partAt(kOnText), usrItem::Part::Text1); // the text box is not affected
    logEvents(icon);
    SceneMouse mouse(mScene);
    mouse.click(scenePoint(icon, kOnImage));
    QCOMPARE(mLog, (QStringList{"MouseDown", "MouseUp"}));
}

// The second press raises DblClick in place of MouseDown, and the release after it raises MouseUp
// with no second Click. The record opens from all three parts, the surface included.
void tst_usrItem::doubleClickOpensRecordBeforeDblClick_data()
{
    QTest::addColumn<QPointF>("local");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("image") << kOnImage
                           << QStringList{"MouseDown", "MouseUp", "Click", "open", "DblClick", "MouseUp"};
    QTest::newRow("text") << kOnText
                          << QStringList{"MouseDown", "MouseUp", "Click", "open", "DblClick", "MouseUp"};
    QTest::newRow("surface") << kOnSurface
                             << QStringList{"MouseDown", "MouseUp", "open", "DblClick", "MouseUp"};
}

void tst_usrItem::doubleClickOpensRecordBeforeDblClick()
{
    QFETCH(QPointF, local);
    QFETCH(QStringList, expected);
    usrItem* icon = addIcon();
    icon->setText(QStringLiteral("酒店宾馆4"));
    logEvents(icon);
    QString filterSeen;
    // Logging from inside the operation places "open" among the mouse events. The filter has to be
    // read here, as it is empty again once the record call is over.
    setCategoryOperation([&](const Category&, const OpenContext&) {
        mLog << QStringLiteral("open");
        filterSeen = gOpenFilter;
    });
    const float left = icon->Left();
    const float top = icon->Top();

    SceneMouse mouse(mScene);
    mouse.doubleClickSequence(scenePoint(icon, local));

    QCOMPARE(mLog, expected);
    QCOMPARE(filterSeen, QStringLiteral("[名称]='酒店宾馆4'"));
    QVERIFY(gOpenFilter.isEmpty());
    // The presses of a double-click must not leave the icon shifted, even though a press can begin
    // a drag.
    QCOMPARE(icon->Left(), left);
    QCOMPARE(icon->Top(), top);
}

void tst_usrItem::pressAndReleaseWithoutMoving()
{
    // Quarters are exact in binary, so any drift from adding and subtracting coordinates would be
    // the code's and not the literals'.
    usrItem* icon = addIcon(2500.25f, 1700.75f);
    icon->View(true);
    // Runs the event loop until a tick turns the phase on. A new icon starts with the phase off,
    // so this is its first tick, after about 200 ms.
    QTRY_VERIFY(icon->FlashPhase()); // desktop colour shown
    QCOMPARE(icon->BackColor(), usrItem::desktopColor());
    logEvents(icon);

    SceneMouse mouse(mScene);
    const QPointF at = scenePoint(icon, kOnImage);
    mouse.press(at);
    // One press does three things: it stops the flashing, restores the border colour and arms the
    // drag.
    QVERIFY(!icon->isFlashing());
    QCOMPARE(icon->BackColor(), usrItem::activeBorderColor());
    QVERIFY(icon->isDragging());
    mouse.move(at); // a move reported at the press point sets left and top to themselves
    mouse.release(at);

    QVERIFY(!icon->isDragging());
    QCOMPARE(mLog, (QStringList{"MouseDown", "MouseUp", "Click"}));
    QCOMPARE(icon->Left(), 2500.25f);
    QCOMPARE(icon->Top(), 1700.75f);
}

void tst_usrItem::pressStopsFlashingBeforeMouseDown()
{
    usrItem* icon = addIcon();
    icon->View(true);
    QTRY_VERIFY(icon->FlashPhase());
    // Starts as true so that the test fails if the handler is never called.
    bool flashingInHandler = true;
    QColor colourInHandler;
    // The state is sampled inside the event: a check after press() could not tell whether the
    // flashing stopped before or after MouseDown was raised.
    onMouseDown(icon, [&] {
        flashingInHandler = icon->isFlashing();
        colourInHandler = icon->BackColor();
    });
    SceneMouse mouse(mScene);
    mouse.press(scenePoint(icon, kOnText));
    QVERIFY(!flashingInHandler);
    QCOMPARE(colourInHandler, usrItem::activeBorderColor());
    mouse.release(scenePoint(icon, kOnText));
}

void tst_usrItem::dragFollowsPointerInPartCoordinates_data()
{
    QTest::addColumn<QPointF>("local");
    QTest::addColumn<QPointF>("delta");
    // The distances and their halves are exact binary fractions, so the end position can be
    // compared without rounding.
    QTest::newRow("image") << kOnImage << QPointF(1000.25, 500.5);
    QTest::newRow("text") << kOnText << QPointF(-733.125, 4000.0);
    QTest::newRow("surface") << kOnSurface << QPointF(15.0, -15.0);
}

void tst_usrItem::dragFollowsPointerInPartCoordinates()
{
    QFETCH(QPointF, local);
    QFETCH(QPointF, delta);
    const float left = 3000.0f;
    const float top = 2000.0f;
    usrItem* icon = addIcon(left, top);
    // A second icon brought in front during the press must not take the drag away.
    usrItem* front = addIcon(left, top);
    // Hidden until MouseDown, as it would otherwise take the press itself: it was added later at
    // the same place and lies on top.
    front->setVisible(false);
    onMouseDown(icon, [front] {
        front->ZOrder();
        front->setVisible(true);
    });

    SceneMouse mouse(mScene);
    const QPointF start = scenePoint(icon, local);
    mouse.press(start);
    // Two steps: each move is measured in the moved part's coordinates.
    mouse.move(start + delta / 2);
    // The icon has already moved by half, which puts the pointer back over the grabbed point, so
    // just the remaining half is added. For the image row that is 500.125 + 500.125 = 1000.25;
    // measuring from the original place again would overshoot.
    mouse.move(start + delta);
    mouse.release(start + delta);

    QCOMPARE(icon->Left(), left + float(delta.x()));
    QCOMPARE(icon->Top(), top + float(delta.y()));
    // The front icon lies under the pointer during both moves, yet the moves stay with the icon
    // that took the press.
    QCOMPARE(front->Left(), left);
    QCOMPARE(front->Top(), top);
}

void tst_usrItem::dragThroughRealView()
{
    usrItem* icon = addIcon(3000.0f, 1500.0f);
    QSignalSpy ups(mLayer, &IconLayer::MouseUp);
    mView->show();
    QVERIFY(QTest::qWaitForWindowExposed(mView));
    QWidget* viewport = mView->viewport();
    // Mapping to whole pixels may shift the start point slightly. That does not matter, because
    // the drag depends on the difference between two pixel points.
    const QPoint start = mView->mapFromScene(scenePoint(icon, kOnImage));
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, start);
    // Built by hand so that it says the left button is held. A move has no button of its own,
    // hence NoButton first and LeftButton in the pressed set.
    QMouseEvent move(QEvent::MouseMove, QPointF(start + QPoint(40, 20)), viewport->mapToGlobal(QPointF(start + QPoint(40, 20))),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &move);
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, start + QPoint(40, 20));
    // 40 x 20 pixels at 15 twips a pixel.
    QCOMPARE(icon->Left(), 3600.0f);
    // 1500 + 20 x 15 = 1800; the horizontal move is likewise 3000 + 40 x 15 = 3600.
    QCOMPARE(icon->Top(), 1800.0f);
    QCOMPARE(ups.count(), 1);
    QCOMPARE(ups.at(0).at(0).value<usrItem*>(), icon);
}

// MoveStop blocks the drag alone: the press still stops the flashing and still raises its events.
void tst_usrItem::moveStopNeverMoves()
{
    usrItem* icon = addIcon();
    icon->setMoveStop(true);
    icon->View(true);
    logEvents(icon);
    SceneMouse mouse(mScene);
    const QPointF at = scenePoint(icon, kOnImage);
    mouse.press(at);
    QVERIFY(!icon->isFlashing());
    QVERIFY(!icon->isDragging());
    mouse.move(at + QPointF(900, 450));
    mouse.release(at + QPointF(900, 450));
    QCOMPARE(icon->Left(), 3000.0f);
    QCOMPARE(icon->Top(), 2000.0f);
    // The release lands outside the icon, at local 1300, 550. Only the first two events are
    // checked, so the test leaves open whether a Click follows.
    QCOMPARE(mLog.mid(0, 2), (QStringList{"MouseDown", "MouseUp"}));
}

// A move counts only after a press has armed the drag. Without one, no grabbed point exists to
// measure from and the icon must stay put.
void tst_usrItem::movesWithoutArmedPressDoNothing()
{
    usrItem* icon = addIcon();
    // Moves delivered straight to the control, with no press before them.
    for (const QPointF& to : {QPointF(10, 10), QPointF(500, 300), QPointF(-200, 900)})
        icon->mouseMove(to);
    QCOMPARE(icon->Left(), 3000.0f);
    QCOMPARE(icon->Top(), 2000.0f);
}

void tst_usrItem::anyButtonRaisesMouseDown_data()
{
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::newRow("left") << Qt::LeftButton;
    QTest::newRow("right") << Qt::RightButton;
    QTest::newRow("middle") << Qt::MiddleButton;
}

// The drag is not tied to the left button either: each of the three moves the icon from 3000, 2000
// to 3300, 2150.
void tst_usrItem::anyButtonRaisesMouseDown()
{
    QFETCH(Qt::MouseButton, button);
    usrItem* icon = addIcon();
    logEvents(icon);
    SceneMouse mouse(mScene);
    const QPointF at = scenePoint(icon, kOnText);
    mouse.press(at, button);
    mouse.move(at + QPointF(300, 150));
    mouse.release(at + QPointF(300, 150), button);
    QCOMPARE(mLog.mid(0, 2), (QStringList{"MouseDown", "MouseUp"}));
    QCOMPARE(icon->Left(), 3300.0f);
    QCOMPARE(icon->Top(), 2150.0f);
}

// View(false) on an icon that never flashed makes no timer, so icons at rest cost none. Once made,
// the timer is kept and started again, and a pointer to it stays good across View calls.
void tst_usrItem::timerMadeOnlyWhenFlashing()
{
    usrItem* icon = addIcon();
    QVERIFY(!icon->flashTimer());
    icon->View(false);
    QVERIFY(!icon->flashTimer());
    icon->View(true);
    QTimer* first = icon->flashTimer();
    icon->View(false);
    icon->View(true);
    QVERIFY(icon->flashTimer());
    QCOMPARE(icon->flashTimer(), first); // one timer, made once
    QCOMPARE(icon->flashTimer()->interval(), 200);
}

void tst_usrItem::viewTwiceAndViewFalse()
{
    usrItem* icon = addIcon();
    icon->View(true);
    QTimer* timer = icon->flashTimer();
    QVERIFY(timer);
    icon->View(true); // already flashing: changes nothing
    QVERIFY(icon->isFlashing());
    QCOMPARE(icon->flashTimer(), timer);
    // The event loop has not run since View(true), so no tick can have come yet: phase and colour
    // are still those of an icon at rest.
    QVERIFY(!icon->FlashPhase());
    QCOMPARE(icon->BackColor(), usrItem::activeBorderColor());

    QTRY_VERIFY(icon->FlashPhase());
    // Stopping halts the ticks but restores nothing. The colour is put back by a press, not by
    // View(false).
    icon->View(false);
    QVERIFY(!icon->isFlashing());
    // The last tick's colour stays until a press.
    QCOMPARE(icon->BackColor(), usrItem::desktopColor());
    QVERIFY(icon->FlashPhase());
}

void tst_usrItem::phaseSurvivesPress()
{
    usrItem* icon = addIcon();
    icon->View(true);
    QTRY_VERIFY(icon->FlashPhase());
    SceneMouse mouse(mScene);
    mouse.click(scenePoint(icon, kOnSurface));
    QVERIFY(!icon->isFlashing());
    QCOMPARE(icon->BackColor(), usrItem::activeBorderColor());
    QVERIFY(icon->FlashPhase()); // the phase belongs to the instance and is not reset

    // The first tick after View(true) shows the colour that is already there.
    QList<QColor> colours;
    // The timer from the first View(true) is used again by the next one, so a connection made
    // while the flashing is stopped still hears the new ticks.
    connect(icon->flashTimer(), &QTimer::timeout, this,
            [&] { colours << icon->BackColor(); });
    icon->View(true);
    // Waits for two ticks, then stops the flashing so that the list does not grow during the
    // checks below.
    QTRY_COMPARE(colours.size(), 2);
    icon->View(false);
    // Each tick flips the phase and shows the colour that goes with it. The phase was left on, so
    // the first tick turns it off and shows the border colour, and the second turns it on and
    // shows the desktop colour.
    QCOMPARE(colours.at(0), usrItem::activeBorderColor());
    QCOMPARE(colours.at(1), usrItem::desktopColor());
}

void tst_usrItem::propertiesNotify_data()
{
    QTest::addColumn<QString>("property");
    QTest::newRow("Enabled") << "Enabled";
    QTest::newRow("Picture") << "Picture";
    QTest::newRow("MoveStop") << "MoveStop";
    QTest::newRow("Text") << "Text";
}

void tst_usrItem::propertiesNotify()
{
    QFETCH(QString, property);
    usrItem* icon = addIcon();
    // Made after addIcon, so property changes during the setup are not counted.
    QSignalSpy spy(mLayer, &IconLayer::propertyChanged);
    QPixmap picture(8, 8);
    picture.fill(Qt::red);
    if (property == "Enabled") {
        icon->setEnabledValue(false);
        QVERIFY(!icon->Enabled());
        // The control itself keeps taking events.
        logEvents(icon);
        SceneMouse(mScene).click(scenePoint(icon, kOnText));
        QCOMPARE(mLog.mid(0, 2), (QStringList{"MouseDown", "MouseUp"}));
    } else if (property == "Picture") {
        icon->setPicture(picture);
        // Copies of a pixmap share its cache key, so equal keys show that the icon holds this very
        // picture without comparing pixels.
        QCOMPARE(icon->Picture().cacheKey(), picture.cacheKey());
    } else if (property == "MoveStop") {
        icon->setMoveStop(true);
        QVERIFY(icon->MoveStop());
    } else {
        icon->setText(QStringLiteral("医院5"));
        QCOMPARE(icon->Text(), QStringLiteral("医院5"));
    }
    // One change raises one notification. In the Enabled case this also shows that the click sent
    // after the change raises none.
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).value<usrItem*>(), icon);
    QCOMPARE(spy.at(0).at(1).toString(), property);
}

void tst_usrItem::readPropertiesDefaults()
{
    usrItem* icon = addIcon();
    // The properties are first moved away from their defaults; otherwise a ReadProperties that did
    // nothing could pass.
    icon->setText(QStringLiteral("x"));
    icon->setMoveStop(true);
    icon->setEnabledValue(false);
    QVERIFY(!icon->Picture().isNull()); // the default icon picture
    icon->ReadProperties(usrItem::PropertyBag{});
    // Reading an empty bag gives a null picture, not the default icon picture a new control starts
    // with.
    QVERIFY(icon->Picture().isNull());
    QCOMPARE(icon->Text(), QStringLiteral("Text1"));
    QVERIFY(!icon->MoveStop());
    QVERIFY(icon->Enabled());
}

void tst_usrItem::writePropertiesOnlyNonDefaults()
{
    usrItem* icon = addIcon();
    // A new icon already has a picture. Reading an empty bag first brings it to the values that
    // WriteProperties leaves out.
    icon->ReadProperties(usrItem::PropertyBag{});
    usrItem::PropertyBag bag = icon->WriteProperties();
    QVERIFY(!bag.hasEnabled && !bag.hasPicture && !bag.hasMoveStop && !bag.hasText);

    QPixmap picture(32, 32);
    picture.fill(Qt::blue);
    icon->setEnabledValue(false);
    icon->setPicture(picture);
    icon->setMoveStop(true);
    icon->setText(QStringLiteral("矿产资源"));
    bag = icon->WriteProperties();
    // The has flags tell whether a value was written at all, so a stored false can be told from a
    // missing entry.
    QVERIFY(bag.hasEnabled && !bag.enabled);
    QVERIFY(bag.hasPicture);
    QCOMPARE(bag.picture.cacheKey(), picture.cacheKey());
    QVERIFY(bag.hasMoveStop && bag.moveStop);
    QVERIFY(bag.hasText);
    QCOMPARE(bag.text, QStringLiteral("矿产资源"));

    // The round trip: a second icon that reads the bag ends up with the same four values.
    usrItem* copy = addIcon();
    copy->ReadProperties(bag);
    QVERIFY(!copy->Enabled());
    QVERIFY(copy->MoveStop());
    QCOMPARE(copy->Text(), QStringLiteral("矿产资源"));
    QCOMPARE(copy->Picture().cacheKey(), picture.cacheKey());
}

void tst_usrItem::initPropertiesTouchesOnlyMoveStop()
{
    usrItem* icon = addIcon();
    icon->setMoveStop(true);
    icon->setText(QStringLiteral("学校"));
    icon->setEnabledValue(false);
    // Unlike ReadProperties with an empty bag, this leaves the text and the enabled state as they
    // were.
    icon->InitProperties();
    QVERIFY(!icon->MoveStop());
    QCOMPARE(icon->Text(), QStringLiteral("学校"));
    QVERIFY(!icon->Enabled());
}

void tst_usrItem::zOrderBringsToFront()
{
    usrItem* a = addIcon();
    usrItem* b = addIcon();
    // b was added later, and addIcon raises each new icon, so b starts in front.
    QVERIFY(b->zValue() > a->zValue());
    a->ZOrder();
    QVERIFY(a->zValue() > b->zValue());
    QVERIFY(a->zValue() > 0.0);
    // Both icons stand at the same place, so the hit depends on the stacking order alone.
    QCOMPARE(IconLayer::topmostIconAt(mScene, scenePoint(a, kOnImage)), a);
}

// The macro needs just the class declaration, so the test defined below it is still run; moc lists
// it from the private slots.
QTEST_MAIN(tst_usrItem)
void tst_usrItem::listenerGoingAwayLeavesOthersListening()
{
    usrItem* icon = addIcon();
    // Qt guards connections with a pool of locks picked by the object's address (131 of them
    // in Qt 6); a receiver that shares the layer's lock is the one whose going away once hung
    // the program, so one is made to go.
    const auto lockOf = [](const void* object) { return uint(quintptr(object)) % 131; };
    std::vector<std::unique_ptr<QObject>> made;
    QObject* sharing = nullptr;
    // The objects made so far are all kept alive, so each new one gets a different address;
    // freeing them could give the same address again and again. The cap ends the search, and the
    // check after it then fails the test.
    while (!sharing && made.size() < 100000) {
        made.push_back(std::make_unique<QObject>());
        if (lockOf(made.back().get()) == lockOf(mLayer))
            sharing = made.back().get();
    }
    QVERIFY(sharing);
    int heard = 0;
    connect(mLayer, &IconLayer::propertyChanged, sharing, [&heard] { ++heard; });
    // The second listener, which must go on hearing changes after the first is gone.
    QSignalSpy stays(mLayer, &IconLayer::propertyChanged);
    icon->setText(QStringLiteral("医院5"));
    QCOMPARE(heard, 1);
    QCOMPARE(stays.count(), 1);

    // Leaves sharing dangling, so it must not be used past this point. Destroying a QObject also
    // drops the connections it receives, which is why heard stays at 1 while the spy counts the
    // second change.
    made.clear(); // the receiver goes, and its connection with it
    icon->setText(QStringLiteral("医院6"));
    QCOMPARE(heard, 1);
    QCOMPARE(stays.count(), 2);
}

#include "tst_usritem.moc"
