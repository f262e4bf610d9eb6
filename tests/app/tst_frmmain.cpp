// frmMain: the board's layout in twips, the map's place and stacking, the menus and what their entries open.
#include "frmmainfixture.h"

#include "app/boardregistry.h"
#include "app/scenelabel.h"
#include "base/mainwindow.h"
#include "base/twips.h"
#include "board/board.h"
#include "board/iconarray.h"
#include "icon/opencontext.h"
#include "icon/usritem.h"
#include "map/mapcontrol.h"
#include "map/mapnavigator.h"
#include "map/mappicture.h"
#include "app/mapprintdialog.h"
#include "store/connection.h"

#include <QAction>
#include <QApplication>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

// Builds the main window through the fixture and checks it from outside: places by mapping scene
// points to view pixels, menus by walking the menu bar, forms by triggering an entry and asking
// which form is loaded. The scene is measured in twips and the view scales it to pixels; the map's
// zoom is a second scale that must leave the board alone. Where a database is needed,
// makeDatabase() comes before makeWindow(), and Form_Load() before anything opens a category form.
// Declaring MapPlace as a metatype lets it be a column of test data.
Q_DECLARE_METATYPE(MapPlace)

class tst_frmmain : public QObject, protected MainWindowFixture {
    Q_OBJECT

private slots:
    void init() { startFixture(); }
    void cleanup() { endFixture(); }

    void constructionOpensNothing()
    {
        makeDatabase();
        makeWindow();
        QVERIFY(mDoubles->shell.opened.isEmpty());
        QVERIFY(mDoubles->dialogs.messages.isEmpty());
        QVERIFY(mDoubles->dialogs.prompts.isEmpty());
        // The database has been made by now, but constructing the window does not connect to it.
        QVERIFY(gConnectionString.isEmpty());
        QCOMPARE(mWindow->objectName(), QStringLiteral("frmMain"));
        QCOMPARE(mWindow->windowTitle(), QStringLiteral("城市基本信息"));
        // The global accessors already lead to this window and its board once the constructor is
        // done, before Form_Load() or show().
        QCOMPARE(MainWindow(), mWindow.get());
        QCOMPARE(gBoard(), mWindow->board());
    }

    void viewShowsTheSceneInTwipsFromItsCorner()
    {
        makeWindow();
        QGraphicsView* view = mWindow->view();
        QCOMPARE(mWindow->centralWidget(), view);
        QCOMPARE(view->frameShape(), QFrame::NoFrame);
        QCOMPARE(view->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QCOMPARE(view->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        const double scale = pixelsPerTwip(mWindow.get());
        QCOMPARE(view->transform(), QTransform::fromScale(scale, scale));
        QCOMPARE(view->sceneRect().topLeft(), QPointF(0, 0));
        // The size and the showing matter: by default a QGraphicsView centres a scene smaller than
        // its viewport, and the corner would then drift away from (0, 0) as the window grows.
        mWindow->resize(800, 600);
        mWindow->show();
        QCOMPARE(view->mapToScene(0, 0), QPointF(0, 0));
        // 1440 twips are one inch, so at 96 dpi this scene point lies at pixel (96, 96).
        QCOMPARE(view->mapFromScene(QPointF(1440, 1440)),
                 QPoint(twipsToPixels(1440, mWindow.get()), twipsToPixels(1440, mWindow.get())));
    }

    // The wheel and the scroll area's keys never move the board: the toolbox icons, the hint
    // and picMap stay on the same pixels (the map's own zoom is the only thing that changes).
    void boardNeverScrolls()
    {
        makeWindow();
        mWindow->resize(640, 420);
        mWindow->show();
        QVERIFY(QTest::qWaitForWindowExposed(mWindow.get()));
        QGraphicsView* view = mWindow->view();
        // Index 1 is a toolbox icon; index 0 of each array is the template.
        const usrItem* toolbox = mWindow->board()->array(0).Item(1);
        const QPoint toolboxAt = view->mapFromScene(toolbox->pos());
        const QPoint hintAt = view->mapFromScene(mWindow->lblNode()->pos());
        const QPoint mapAt = view->mapFromScene(mWindow->picMap()->pos());
        // The checks return from the lambda only, so after a failure the loops below go on; the
        // text passed in tells whether the wheel or a key moved the board.
        const auto unmoved = [&](const char* after) {
            QVERIFY2(view->mapFromScene(toolbox->pos()) == toolboxAt, after);
            QVERIFY2(view->mapFromScene(mWindow->lblNode()->pos()) == hintAt, after);
            QVERIFY2(view->mapFromScene(mWindow->picMap()->pos()) == mapAt, after);
            // Scroll bars that are switched off still hold a value that the wheel and keys can
            // change, so hiding them is not enough and the value itself is checked.
            QVERIFY2(view->verticalScrollBar()->value() == view->verticalScrollBar()->minimum(), after);
            QVERIFY2(view->horizontalScrollBar()->value() == view->horizontalScrollBar()->minimum(), after);
        };
        // Over the toolbox and over the map, down and up.
        for (const QPoint at : {toolboxAt + QPoint(5, 5), mapAt + QPoint(60, 60)}) {
            // In Qt 120 is one notch of a usual wheel: one notch down, three at once, then one up.
            for (const int delta : {-120, -360, 120}) {
                // Sent to the viewport, which is where a scroll area receives its wheel events;
                // the global position has to match the local one.
                QWheelEvent wheel(at, view->viewport()->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                                  Qt::NoModifier, Qt::NoScrollPhase, false);
                QCoreApplication::sendEvent(view->viewport(), &wheel);
                unmoved("wheel");
            }
        }
        // Presses on the map first, so the keys are tried in the state a user leaves behind after
        // clicking there.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, mapAt + QPoint(60, 60));
        // These are keys by which a scroll area moves a line, a page or to its end.
        for (const Qt::Key key : {Qt::Key_PageDown, Qt::Key_Down, Qt::Key_End, Qt::Key_Right, Qt::Key_PageUp}) {
            QTest::keyClick(view, key);
            unmoved("key");
        }
    }

    void printedViewIsWhatTheWindowShowsAtItsZoom()
    {
        makeDatabase();
        makeWindow();
        mWindow->resize(800, 600);
        mWindow->show();
        // The viewport has its final size only once the window is exposed, and the printed area is
        // worked out from that size.
        QVERIFY(QTest::qWaitForWindowExposed(mWindow.get()));
        Board* board = mWindow->board();
        const QPointF mapAt = mWindow->picMap()->pos();
        // One hotel near the map's corner, one far from it.
        board->PlaceIcon(0, 1, QStringLiteral("近"), mapAt.x() + 300, mapAt.y() + 300, 540, 1095);
        // At zoom 4 around the map's corner, the near point at 300 twips moves to 1200, while this
        // one moves to 24000 across and 16000 down. At 96 dpi a window of 800 by 600 pixels shows
        // 12000 by 9000 twips, so only the near hotel is in view.
        board->PlaceIcon(0, 2, QStringLiteral("远"), mapAt.x() + 6000, mapAt.y() + 4000, 540, 1095);
        MapNavigator* navigator = mWindow->mapControl()->navigator();
        // Zooming about the map's own corner keeps that corner in place, so the printed area must
        // start exactly there.
        navigator->zoomAt(mapAt, 4.0);

        const MapSheet sheet = BoardMapSheet(*mWindow, MapSheetExtent::View, QStringLiteral("图"), QString());
        QStringList printed;
        for (const MapSheetIcon& icon : sheet.icons)
            printed << icon.caption;
        QCOMPARE(printed, QStringList{QStringLiteral("近")});
        // The area is the window's view in map twips: its corner at the map's, a quarter as wide
        // as the window shows of picMap.
        const QGraphicsView* view = mWindow->view();
        // The view also shows the strip of the board outside the map, so its rectangle is cut down
        // to picMap before it is compared.
        const QRectF seen = view->mapToScene(view->viewport()->rect()).boundingRect()
                                .intersected(QRectF(mapAt, QSizeF(mWindow->picMap()->Width(), mWindow->picMap()->Height())));
        // Compared with a small tolerance, because the values have passed through the view's and
        // the map's transforms as floating-point numbers.
        QVERIFY(std::abs(sheet.area.left() - mapAt.x()) < 1e-6);
        QVERIFY(std::abs(sheet.area.top() - mapAt.y()) < 1e-6);
        // At zoom 4 each map twip takes four on the board, so 10800 twips of visible map would
        // print as 2700.
        QVERIFY(std::abs(sheet.area.width() - seen.width() / 4) < 1e-6);
        QVERIFY(std::abs(sheet.area.height() - seen.height() / 4) < 1e-6);
    }

    void mapLabelsAndStacking()
    {
        makeWindow();
        MapPicture* picMap = mWindow->picMap();
        QCOMPARE(picMap->zValue(), 0.0);
        // Children are cut at the map's edge, so nothing lying on it can spill over the toolbox.
        QVERIFY(picMap->flags().testFlag(QGraphicsItem::ItemClipsChildrenToShape));

        SceneLabel* label1 = mWindow->Label1();
        // As a child of the map, the label has its position counted from the map's corner, not the
        // scene's.
        QCOMPARE(label1->parentItem(), picMap);
        QCOMPARE(label1->pos(), QPointF(4320, 0));
        QCOMPARE(label1->boundingRect(), QRectF(0, 0, 1335, 615));
        QVERIFY(label1->isOpaque());
        QCOMPARE(label1->BackColor(), QApplication::palette().color(QPalette::Button));
        QVERIFY(label1->Caption().isEmpty());

        SceneLabel* lblNode = mWindow->lblNode();
        QCOMPARE(lblNode->Caption(), QStringLiteral("  您可以直接拖动图标到地图上,双击打开设置信息!"));
        QCOMPARE(lblNode->pos(), QPointF(0, 360));
        QCOMPARE(lblNode->boundingRect(), QRectF(0, 0, 1215, 735));
        QVERIFY(!lblNode->isOpaque());
        // The font's pixel size is in scene units, that is twips: 180 twips are 9 points, or 12
        // pixels on a 96 dpi screen.
        QCOMPARE(lblNode->font().pixelSize(), 180);
        // Only items without a parent are compared, since a child's z value orders it among its
        // siblings and says nothing about its place against lblNode.
        for (QGraphicsItem* item : mWindow->scene()->items()) {
            if (item != lblNode && !item->parentItem())
                QVERIFY(item->zValue() > lblNode->zValue());
        }

        // Templates lie behind the map, toolbox icons in front of it.
        for (const Category& category : Catalogue()) {
            IconArray& array = mWindow->board()->array(category.position);
            QVERIFY2(array.Item(0)->zValue() < picMap->zValue(), qPrintable(category.arrayName));
            QVERIFY2(array.Item(1)->zValue() > picMap->zValue(), qPrintable(category.arrayName));
        }
    }

    // A press on the map over a shown template reaches the map, not the template.
    void mapTakesPressesOverTheTemplatesBehindIt()
    {
        makeWindow();
        // A fixed place, large enough to cover the template, makes the test independent of the
        // window's size.
        mWindow->setMapPlace(MapPlace{1095, 100, 14100, 9900});
        const Category& mine = Catalogue().at(8);
        usrItem* hidden = mWindow->board()->array(mine.position).Item(0);
        // Without this the test could pass for the wrong reason: itemAt() passes over hidden
        // items, and a hidden template would never compete for the press.
        QVERIFY(hidden->isVisible());
        const QPointF inside(hidden->Left() + 100, hidden->Top() + 100);
        // itemAt() returns the topmost item at the point, the one that gets a press there. If the
        // template's z value rose above the map's, this would name the template.
        QCOMPARE(mWindow->scene()->itemAt(inside, QTransform()), mWindow->picMap());
    }

    void menusInOrderWithTheirNamesAndShortcut()
    {
        makeWindow();
        QList<QAction*> top = mWindow->menuBar()->actions();
        // 文件 (import, export, print, backups) stands in front of the menus the window has
        // always had.
        QVERIFY(!top.isEmpty());
        QCOMPARE(top.first()->text(), QStringLiteral("文件"));
        QCOMPARE(top.first()->objectName(), QStringLiteral("mnuFile"));
        QVERIFY(top.first()->menu());
        // Taken off so that the indexes below count from the first of the older menus: 0 is
        // mnuCityBase and 5 is mnuEnd.
        top.removeFirst();
        QStringList captions;
        QStringList names;
        for (QAction* action : top) {
            captions << action->text();
            names << action->objectName();
        }
        // The inner parentheses are needed: the preprocessor does not treat braces as grouping, so
        // the commas in the list would split it into extra macro arguments.
        QCOMPARE(captions, (QStringList{QStringLiteral("城市基本信息录入"), QStringLiteral("城市基本信息查找"),
                                        QStringLiteral("编辑"), QStringLiteral("地图"), QStringLiteral("关于"),
                                        QStringLiteral("退出")}));
        QCOMPARE(names, (QStringList{QStringLiteral("mnuCityBase"), QStringLiteral("mnuFind"), QStringLiteral("mnuEdit"),
                                     QStringLiteral("mnuMap"), QStringLiteral("mnuAbout"), QStringLiteral("mnuEnd")}));
        QVERIFY(top.at(0)->menu());
        QVERIFY(top.at(1)->menu());
        QVERIFY(top.at(2)->menu());
        QVERIFY(top.at(3)->menu());
        // The last two have no menu behind them: a click on the bar itself triggers their action.
        QVERIFY(!top.at(4)->menu());
        QVERIFY(!top.at(5)->menu());
        const QList<QAction*> edit = top.at(2)->menu()->actions();
        QCOMPARE(edit.at(0)->text(), QStringLiteral("撤销"));
        QCOMPARE(edit.at(0)->shortcut(), QKeySequence(QStringLiteral("Ctrl+Z")));
        QCOMPARE(edit.at(1)->text(), QStringLiteral("重做"));
        QCOMPARE(edit.at(1)->shortcut(), QKeySequence(QStringLiteral("Ctrl+Y")));
        QCOMPARE(edit.at(3)->text(), QStringLiteral("历史记录"));

        const QList<QAction*> entries = top.at(0)->menu()->actions();
        // One entry for each category and nothing else; a separator would count as an action too
        // and shift the positions used below.
        QCOMPARE(entries.size(), kCategoryCount);
        for (const Category& category : Catalogue()) {
            // The entry's index must be the category's position, so menu and catalogue have to be
            // kept in the same order.
            QAction* entry = entries.at(category.position);
            QCOMPARE(entry->text(), category.displayName);
            QCOMPARE(entry->objectName(), category.menuEntry);
            QVERIFY(entry->shortcut().isEmpty());
        }

        const QList<QAction*> find = top.at(1)->menu()->actions();
        QCOMPARE(find.size(), 1);
        QCOMPARE(find.at(0)->text(), QStringLiteral("查找建筑物"));
        QCOMPARE(find.at(0)->objectName(), QStringLiteral("mnuFindBuild"));
        QCOMPARE(find.at(0)->shortcut(), QKeySequence(QStringLiteral("Ctrl+F")));
    }

    // The map's corner is fixed at (1095, 100), its width is the outer width less 1300 and its
    // height the outer height less 600: 5000 by 4000 gives 3700 by 3400. A side that would come
    // out negative keeps its former value, each side by itself.
    void resizedMapPlace_data()
    {
        QTest::addColumn<QSizeF>("outer");
        QTest::addColumn<MapPlace>("expected");
        // These numbers occur in none of the computed results, so a kept side can be told from a
        // calculated one.
        const MapPlace before{500, 700, 2000, 3000};
        QTest::newRow("5000 x 4000") << QSizeF(5000, 4000) << MapPlace{1095, 100, 3700, 3400};
        // 450 - 600 would be -150, so the height stays at 3000 while the width is still worked
        // out.
        QTest::newRow("lower than 600: height kept")
            << QSizeF(5000, 450) << MapPlace{1095, 100, 3700, before.height};
        // The limit itself belongs to the computed side: a height of 0 is taken, not replaced by
        // the former one.
        QTest::newRow("exactly 600 high: height 0") << QSizeF(5000, 600) << MapPlace{1095, 100, 3700, 0};
        QTest::newRow("narrower than 1300: width kept")
            << QSizeF(1000, 4000) << MapPlace{1095, 100, before.width, 3400};
        QTest::newRow("minimised: both kept") << QSizeF(0, 0) << MapPlace{1095, 100, before.width, before.height};
        // Halves and quarters of this size are exact in a float, so the results can be compared
        // without a tolerance.
        QTest::newRow("fractions stay unrounded")
            << QSizeF(19200.5, 15360.25) << MapPlace{1095, 100, 17900.5f, 14760.25f};
    }
    void resizedMapPlace()
    {
        QFETCH(QSizeF, outer);
        QFETCH(MapPlace, expected);
        // Must stay equal to the "before" of the data function, from which the rows take the sides
        // they expect to be kept.
        const MapPlace before{500, 700, 2000, 3000};
        const MapPlace place = frmMain::ResizedMapPlace(before, outer);
        QCOMPARE(place.left, expected.left);
        QCOMPARE(place.top, expected.top);
        QCOMPARE(place.width, expected.width);
        QCOMPARE(place.height, expected.height);
    }

    void resizingTheWindowPlacesTheMap()
    {
        makeWindow();
        mWindow->show();
        mWindow->resize(900, 700);
        // The window system may apply the new size later, so this waits for it; the outer size
        // read next would otherwise still be the old one.
        QTRY_COMPARE(mWindow->size(), QSize(900, 700));
        // Starting from an empty place does no harm here: the window is far wider than 1300 twips
        // and higher than 600, so both sides are computed and neither is kept.
        const MapPlace expected = frmMain::ResizedMapPlace(MapPlace{}, mWindow->outerSizeTwips());
        QCOMPARE(mWindow->mapPlace(), expected);
        QCOMPARE(mWindow->picMap()->pos(), QPointF(1095, 100));
        // The picture must have been resized too, not just the stored place.
        QCOMPARE(mWindow->picMap()->boundingRect().size(), QSizeF(expected.width, expected.height));
    }


    // The first trigger loads and shows the form, the second must find that same form again
    // instead of making another. The forms stay open through the loop, so each category is also
    // tried with the earlier ones still loaded.
    void categoryEntryShowsItsFormOnce()
    {
        makeDatabase();
        makeWindow();
        mWindow->Form_Load();
        for (const Category& category : Catalogue()) {
            auto* entry = mWindow->findChild<QAction*>(category.menuEntry);
            entry->trigger();
            QWidget* form = LoadedCategoryForm(category);
            QVERIFY2(form && form->isVisible(), qPrintable(category.menuEntry));
            entry->trigger();
            QCOMPARE(LoadedCategoryForm(category), form);
        }
    }

    void doubleClickOperationIsTheWindowsCategoryOperation()
    {
        makeDatabase();
        makeWindow();
        mWindow->Form_Load();
        const Category& school = Catalogue().at(3);
        // Calls the operation directly instead of sending a double click, so what is tested is
        // where the call leads: to the same category form that the menu entry opens.
        OpenIconRecord(mWindow->board()->array(school.position).Item(1));
        QVERIFY(LoadedCategoryForm(school));
        QVERIFY(gOpenCtlName.isEmpty());
    }

    void ctrlFOpensTheFinderAndAboutOpensTheBox()
    {
        makeDatabase();
        makeWindow();
        mWindow->Form_Load();
        mWindow->show();
        QApplication::setActiveWindow(mWindow.get());
        // A shortcut of the usual window kind fires only in the active window; without this wait
        // Ctrl+F could be sent too early and open nothing.
        QVERIFY(QTest::qWaitForWindowActive(mWindow.get()));
        QTest::keyClick(mWindow.get(), Qt::Key_F, Qt::ControlModifier);
        QVERIFY(LoadedMapFind());

        mWindow->findChild<QAction*>(QStringLiteral("mnuAbout"))->trigger();
        frmAbout* about = LoadedAbout();
        QVERIFY(about && about->isVisible());
        mWindow->findChild<QAction*>(QStringLiteral("mnuAbout"))->trigger();
        // Triggering the entry a second time brings back the same box.
        QCOMPARE(LoadedAbout(), about);
    }

private:
};

QTEST_MAIN(tst_frmmain)
#include "tst_frmmain.moc"
