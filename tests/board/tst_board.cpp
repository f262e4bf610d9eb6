// Tests of the board's design-time elements, its icon arrays and the control lookups.
#include "boardfixture.h"

#include "board/iconarray.h"

// Builds a fresh BoardWorld in each test and checks the board it makes: the template (element 0)
// and toolbox icon (element 1) of an icon array, their stacking around the map, loading further
// elements, and finding icons by name and index. Two of the tests run once per row of their _data
// function. The last test hands the board a recording store, lets LoadMap fill the arrays from it,
// and clicks the toolbox to see what is written back. World and board are local to a test, so
// nothing carries over to the next.
class tst_Board : public QObject {
    Q_OBJECT

private slots:
    void designTimeElements_data();
    void designTimeElements();
    void toolboxInFrontTemplatesBehindMap();
    void loadCopiesLowestElement();
    void loadAndItemFailures_data();
    void loadAndItemFailures();
    void iconControlsInCollectionOrder();
    void findIcon();
    void storesThroughTheStoreItIsHanded();
};

void tst_Board::designTimeElements_data()
{
    QTest::addColumn<int>("category");
    QTest::addColumn<QString>("text");
    QTest::addColumn<float>("toolboxTop");
    QTest::addColumn<float>("templateLeft");
    QTest::addColumn<float>("templateTop");
    QTest::addColumn<bool>("templateShown");
    // The number is the array's position on the board, so 0, 3, 7, 8 and 9 are sampled here. The
    // key "usrShool" is spelled as the board spells it, and lookups depend on that exact spelling.
    QTest::newRow("usrHotel") << 0 << "酒店宾馆" << 1320.0f << 4560.0f << 960.0f << false;
    QTest::newRow("usrShool") << 3 << "学校" << 3720.0f << 4560.0f << 3495.0f << false;
    QTest::newRow("usrHouse") << 7 << "住宅区" << 6915.0f << 4560.0f << 6720.0f << false;
    QTest::newRow("usrMine") << 8 << "矿产资源" << 7725.0f << 4560.0f << 7560.0f << true;
    QTest::newRow("usrMarket") << 9 << "大型商场" << 8520.0f << 4440.0f << 8520.0f << true;
}

void tst_Board::designTimeElements()
{
    QFETCH(int, category);
    QFETCH(QString, text);
    QFETCH(float, toolboxTop);
    QFETCH(float, templateLeft);
    QFETCH(float, templateTop);
    QFETCH(bool, templateShown);
    BoardWorld world;
    world.makeBoard();
    IconArray& a = world.board->array(category);
    // The upper bound is one past the highest index: elements 0 and 1 give highest 1 and bound 2.
    QCOMPARE(a.upperBound(), 2);
    QCOMPARE(a.highest(), 1);

    usrItem* templ = a.Item(0);
    usrItem* toolbox = a.Item(1);
    for (usrItem* icon : {templ, toolbox}) {
        QCOMPARE(icon->Text(), text);
        QCOMPARE(icon->Width(), 1095.0f);
        QCOMPARE(icon->Height(), 540.0f);
        QVERIFY(!icon->Picture().isNull());
        QCOMPARE(icon->Name(), a.Name());
    }
    // Equal cache keys mean the two icons share one picture's data instead of holding separately
    // made images.
    QCOMPARE(templ->Picture().cacheKey(), toolbox->Picture().cacheKey());
    QCOMPARE(templ->Left(), templateLeft);
    QCOMPARE(templ->Top(), templateTop);
    QCOMPARE(templ->Visible(), templateShown);
    QCOMPARE(toolbox->Left(), 0.0f);
    QCOMPARE(toolbox->Top(), toolboxTop);
    QVERIFY(toolbox->Visible());
}

void tst_Board::toolboxInFrontTemplatesBehindMap()
{
    BoardWorld world;
    world.makeBoard();
    for (int k = 0; k < kCategoryCount; ++k) {
        IconArray& a = world.board->array(k);
        QVERIFY(a.Item(0)->zValue() < world.picMap->zValue());
        QVERIFY(a.Item(1)->zValue() > world.picMap->zValue());
    }
    // A map covering the whole window hides the two shown templates.
    world.picMap->setRect(0, 0, 14000, 10000);
    const usrItem* mineTemplate = world.board->array(8).Item(0);
    // QGraphicsScene::items lists the items at a point topmost first, so the first entry being the
    // map shows that it covers the template.
    QCOMPARE(world.scene->items(BoardWorld::onImage(mineTemplate)).first(), world.picMap);
}

void tst_Board::loadCopiesLowestElement()
{
    BoardWorld world;
    world.makeBoard();
    IconArray& a = world.board->array(4);
    usrItem* templ = a.Item(0);
    // These two values are set on element 0 alone, so finding them on the new element shows that
    // Load copies from the lowest element and not from the toolbox icon.
    templ->setMoveStop(true);
    templ->setEnabledValue(false);
    usrItem* copy = a.Load(7);
    QVERIFY(!copy->Visible());
    QCOMPARE(copy->Text(), QStringLiteral("医院"));
    QCOMPARE(copy->Picture().cacheKey(), templ->Picture().cacheKey());
    QVERIFY(copy->MoveStop());
    QVERIFY(!copy->Enabled());
    QCOMPARE(copy->Name(), QStringLiteral("usrHospital"));
    QCOMPARE(copy->Index(), 7);
    QCOMPARE(a.highest(), 7);
    // Loading 7 moves the bound to 8 although 2 to 6 do not exist, so code that walks up to the
    // bound has to test exists() first.
    QCOMPARE(a.upperBound(), 8);
    QVERIFY(!a.exists(5)); // indexes between stay unloaded
}

void tst_Board::loadAndItemFailures_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("loadFails");
    QTest::addColumn<bool>("itemFailsBefore");
    QTest::newRow("existing 0") << 0 << true << false;
    QTest::newRow("existing 1") << 1 << true << false;
    QTest::newRow("new 2") << 2 << false << true;
    // 32767 is the largest signed 16-bit value and still loads; 32768 and -1 lie just outside the
    // range and fail both in Load and in Item.
    QTest::newRow("highest 32767") << 32767 << false << true;
    QTest::newRow("past 16 bits") << 32768 << true << true;
    QTest::newRow("negative") << -1 << true << true;
}

void tst_Board::loadAndItemFailures()
{
    QFETCH(int, index);
    QFETCH(bool, loadFails);
    QFETCH(bool, itemFailsBefore);
    BoardWorld world;
    world.makeBoard();
    IconArray& a = world.board->array(0);
    if (itemFailsBefore)
        QVERIFY_THROWS_EXCEPTION(ToolkitError, a.Item(index));
    else
        QVERIFY(a.Item(index));
    // Taken before the failing Load, so the comparison after it shows that a refused index leaves
    // the array's bound unchanged.
    const int before = a.upperBound();
    if (loadFails) {
        QVERIFY_THROWS_EXCEPTION(ToolkitError, a.Load(index));
        QCOMPARE(a.upperBound(), before);
    } else {
        QVERIFY(a.Load(index));
        QCOMPARE(a.Item(index)->Index(), index);
        // A second Load of the same index must fail, since the first one has made the element
        // exist.
        QVERIFY_THROWS_EXCEPTION(ToolkitError, a.Load(index));
    }
}

void tst_Board::iconControlsInCollectionOrder()
{
    BoardWorld world;
    world.makeBoard();
    world.board->array(2).Load(4);
    const std::vector<usrItem*> controls = world.board->iconControls();
    // Ten arrays of two elements give 20, and the extra usrGov4 makes 21.
    QCOMPARE(controls.size(), size_t(21));
    QStringList keys;
    for (usrItem* icon : controls)
        keys << icon->Name() + QString::number(icon->Index());
    // The order is by array, then by rising index within the array, with unloaded indexes left
    // out: usrGov4 follows usrGov1 directly.
    QCOMPARE(keys.mid(0, 7), (QStringList{"usrHotel0", "usrHotel1", "usrFactory0", "usrFactory1",
                                          "usrGov0", "usrGov1", "usrGov4"}));
    QCOMPARE(keys.last(), QStringLiteral("usrMarket1"));
}

void tst_Board::findIcon()
{
    BoardWorld world;
    world.makeBoard();
    QCOMPARE(world.board->findIcon(QStringLiteral("usrShool"), 1), world.board->array(3).Item(1));
    // Three ways to miss, each giving null and no exception: an index not loaded, a name no array
    // has, and a name differing only in case.
    QCOMPARE(world.board->findIcon(QStringLiteral("usrShool"), 2), nullptr);
    QCOMPARE(world.board->findIcon(QStringLiteral("usrSchool"), 1), nullptr);
    QCOMPARE(world.board->findIcon(QStringLiteral("usrshool"), 0), nullptr);
    QCOMPARE(world.board->arrayByName(QStringLiteral("usrMine")), &world.board->array(8));
}

void tst_Board::storesThroughTheStoreItIsHanded()
{
    BoardWorld world;
    auto store = std::make_unique<RecordingMapStore>();
    // The board takes ownership of the store below, so this plain pointer is kept to inspect the
    // recording afterwards.
    RecordingMapStore* recorded = store.get();
    recorded->stored = {{"usrFactory1", "企业工厂2", 6000.5, 3000, 1095, 540},
                        {"usrFactoryX", "坏", 1, 1, 1, 1}};
    world.makeBoard(std::move(store));

    world.board->LoadMap();
    IconArray& factory = world.board->array(1);
    // The stored row took element 1, which moved the toolbox icon up to element 2.
    QCOMPARE(factory.highest(), 2);
    QCOMPARE(factory.Item(1)->Text(), QStringLiteral("企业工厂2"));
    QCOMPARE(factory.Item(1)->Left(), 6000.5f);
    // A key whose ending is no index is passed over and reported, and does not stop the rows
    // around it from loading.
    QCOMPARE(world.board->skippedKeys(), QStringList{"usrFactoryX"});

    // A press and release on the toolbox icon (element 2) stores element 2.
    world.mouse->click(BoardWorld::toolboxPoint(1));
    QCOMPARE(recorded->upserts.size(), size_t(1));
    const MapRow& row = recorded->upserts.front();
    QCOMPARE(row.ctlName, QStringLiteral("usrFactory2"));
    // The caption's number is the index plus one, so element 2 is named with 3.
    QCOMPARE(row.itemName, QStringLiteral("企业工厂3"));
    QCOMPARE(row.top, 2115.0f);
    QCOMPARE(row.left, 0.0f);
    QCOMPARE(row.height, 540.0f);
    QCOMPARE(row.width, 1095.0f);
    // The release also asks for the category record, given as table, column and caption, with the
    // same caption as the map row.
    QCOMPARE(recorded->ensured, (QList<QStringList>{{"企业工厂", "企业名称", "企业工厂3"}}));
    QVERIFY(world.dialogs.messages.isEmpty());
    QVERIFY(gConnectionString.isEmpty()); // the shared connection was never opened
}

QTEST_MAIN(tst_Board)
#include "tst_board.moc"
