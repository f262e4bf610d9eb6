// Tests of spawning: a press on a toolbox icon makes it a numbered map icon and a fresh
// toolbox icon takes its place; a press anywhere else changes nothing.
#include "boardfixture.h"

#include "board/iconarray.h"

// Each test builds its own BoardWorld, sends mouse presses at twips positions through the scene,
// and then reads the category's IconArray to see which elements exist and what they show. Element
// 0 serves as the template. The highest element is normally the toolbox icon, and those between
// are map icons. Rows from a _data() slot run the slot of the same name once each, on a fresh
// board, so counts start over. Where nothing may change, a snapshot of the whole board taken after
// the setup is compared with one taken after the press.
class tst_SpawnIcon : public QObject {
    Q_OBJECT

private slots:
    void pressOnToolbox_data();
    void pressOnToolbox();
    void pressOnLaterToolbox();
    void pressElsewhereChangesNothing_data();
    void pressElsewhereChangesNothing();
    void anyButtonSpawns_data();
    void anyButtonSpawns();
    void dragMovesThePressedElement();
    void highestIndexRefuses();
};

void tst_SpawnIcon::pressOnToolbox_data()
{
    QTest::addColumn<int>("category");
    QTest::addColumn<QString>("mapCaption");
    QTest::addColumn<QString>("toolboxCaption");
    QTest::addColumn<float>("top");
    // Tops are written out because the spacing is not uniform: 2115 is 1320 + 795, but category 9
    // sits at 8520, not 1320 + 9 * 795 = 8475. The f suffix is needed, as QTest rejects a double
    // in a float column.
    QTest::newRow("hotel") << 0 << "酒店宾馆2" << "酒店宾馆" << 1320.0f;
    QTest::newRow("factory") << 1 << "企业工厂2" << "企业工厂" << 2115.0f;
    QTest::newRow("market") << 9 << "大型商场2" << "大型商场" << 8520.0f;
}

void tst_SpawnIcon::pressOnToolbox()
{
    QFETCH(int, category);
    QFETCH(QString, mapCaption);
    QFETCH(QString, toolboxCaption);
    QFETCH(float, top);
    BoardWorld world;
    world.makeBoard();
    IconArray& a = world.board->array(category);

    world.mouse->press(BoardWorld::toolboxPoint(category));

    // A failing QCOMPARE returns from the function, so element 2 is not fetched unless the press
    // created it.
    QCOMPARE(a.highest(), 2);
    usrItem* pressed = a.Item(1);
    usrItem* fresh = a.Item(2);
    QCOMPARE(pressed->Text(), mapCaption);
    QCOMPARE(fresh->Text(), toolboxCaption);
    QCOMPARE(fresh->Left(), 0.0f);
    QCOMPARE(fresh->Top(), top);
    QCOMPARE(fresh->Width(), 1095.0f);
    QCOMPARE(fresh->Height(), 540.0f);
    QVERIFY(fresh->Visible());
    // Both icons still lie at the same spot, so the fresh one must be higher or the next press
    // would hit the map icon again.
    QVERIFY(fresh->zValue() > pressed->zValue());
    // Equal cache keys mean both elements show the same pixmap, not merely one that looks alike.
    QCOMPARE(fresh->Picture().cacheKey(), pressed->Picture().cacheKey());
    QCOMPARE(world.topmostIconAt(BoardWorld::toolboxPoint(category)), fresh);
    // The pressed element is the one being dragged.
    QVERIFY(pressed->isDragging());
    QVERIFY(!fresh->isDragging());
}

void tst_SpawnIcon::pressOnLaterToolbox()
{
    BoardWorld world;
    world.makeBoard();
    // Each call names the current toolbox icon: spawning from i leaves i + 1 as the next one, so
    // four calls end with element 5 in the toolbox. A map icon's caption carries its index plus
    // one, hence element 4 reads 5.
    for (int i = 1; i <= 4; ++i)
        world.board->SpawnIcon(8, i);
    IconArray& mine = world.board->array(8);
    QCOMPARE(mine.highest(), 5);
    QCOMPARE(mine.Item(4)->Text(), QStringLiteral("矿产资源5"));

    world.mouse->press(BoardWorld::toolboxPoint(8), Qt::LeftButton);

    QCOMPARE(mine.highest(), 6);
    QCOMPARE(mine.Item(5)->Text(), QStringLiteral("矿产资源6"));
    QCOMPARE(mine.Item(6)->Text(), QStringLiteral("矿产资源"));
    QCOMPARE(mine.Item(6)->Top(), 7725.0f);
}

void tst_SpawnIcon::pressElsewhereChangesNothing_data()
{
    QTest::addColumn<int>("category");
    QTest::addColumn<int>("index");
    QTest::newRow("map icon") << 0 << 1;
    QTest::newRow("older map icon") << 4 << 2;
    QTest::newRow("mine template") << 8 << 0;
    QTest::newRow("market template") << 9 << 0;
}

void tst_SpawnIcon::pressElsewhereChangesNothing()
{
    QFETCH(int, category);
    QFETCH(int, index);
    BoardWorld world;
    world.makeBoard();
    IconArray& a = world.board->array(category);
    world.board->SpawnIcon(category, 1);
    world.board->SpawnIcon(category, 2);
    // Index 1 goes to 3200 and index 2 to 4400, both well past the toolbox icon's right edge at
    // 1095. Templates stay where they are.
    if (index > 0) // move the map icon out from under the toolbox icon
        a.Item(index)->setLeft(2000.0f + 1200.0f * index);
    const std::vector<IconState> before = world.snapshot();

    usrItem* target = a.Item(index);
    // Proves the press will land on the target; a press that hit nothing would also leave the
    // snapshot equal.
    QCOMPARE(world.topmostIconAt(BoardWorld::onImage(target)), target);
    world.mouse->press(BoardWorld::onImage(target));

    QCOMPARE(world.snapshot(), before);
    QVERIFY(target->isDragging()); // it can still be dragged
    QVERIFY(world.dialogs.messages.isEmpty());
}

void tst_SpawnIcon::anyButtonSpawns_data()
{
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::newRow("left") << Qt::LeftButton;
    QTest::newRow("right") << Qt::RightButton;
    QTest::newRow("middle") << Qt::MiddleButton;
}

void tst_SpawnIcon::anyButtonSpawns()
{
    QFETCH(Qt::MouseButton, button);
    BoardWorld world;
    world.makeBoard();
    world.mouse->press(BoardWorld::toolboxPoint(5), button);
    IconArray& bank = world.board->array(5);
    QCOMPARE(bank.highest(), 2);
    QCOMPARE(bank.Item(1)->Text(), QStringLiteral("银行网点2"));
    QVERIFY(bank.Item(2)->Visible());
}

void tst_SpawnIcon::dragMovesThePressedElement()
{
    BoardWorld world;
    world.makeBoard();
    const QPointF start = BoardWorld::toolboxPoint(0);
    world.mouse->press(start);
    world.mouse->move(start + QPointF(2000.5, 300));
    // Both moves are measured from the press point and do not add up: the element ends at 0 +
    // 4000.5 and 1320 + 600 = 1920, while its replacement stays in the toolbox.
    world.mouse->move(start + QPointF(4000.5, 600));
    IconArray& hotel = world.board->array(0);
    QCOMPARE(hotel.Item(1)->Left(), 4000.5f);
    QCOMPARE(hotel.Item(1)->Top(), 1920.0f);
    QCOMPARE(hotel.Item(2)->Left(), 0.0f);
    QCOMPARE(hotel.Item(2)->Top(), 1320.0f);
}

void tst_SpawnIcon::highestIndexRefuses()
{
    BoardWorld world;
    world.makeBoard();
    IconArray& hotel = world.board->array(0);
    // Make element 32767 the toolbox icon, as a full array leaves it.
    usrItem* last = hotel.Load(32767);
    last->setLeft(0.0f);
    last->setTop(1320.0f);
    last->ZOrder();
    last->setVisible(true);
    // Element 1 occupies the same spot, so it is hidden to leave element 32767 as the category's
    // toolbox icon.
    hotel.Item(1)->setVisible(false);
    const std::vector<IconState> before = world.snapshot();
    // The press reaches SpawnIcon alone: what the board does besides for a full category's
    // toolbox icon (it keeps it in the toolbox) is not this routine's.
    QObject::disconnect(world.board->layer(), &IconLayer::MouseDown, world.board.get(), nullptr);
    // This has to follow the disconnect, which drops every MouseDown connection whose receiver is
    // the board, and would take this one too since the board is its context object.
    QObject::connect(world.board->layer(), &IconLayer::MouseDown, world.board.get(), [&](usrItem* icon) {
        world.board->SpawnIcon(CategoryByArrayName(icon->Name())->position, icon->Index());
    });

    world.mouse->press(BoardWorld::toolboxPoint(0));

    QCOMPARE(hotel.upperBound(), 32768);
    // The caption stays without a number, so the refusal must come before the pressed icon is
    // renamed.
    QCOMPARE(last->Text(), QStringLiteral("酒店宾馆"));
    QCOMPARE(world.snapshot(), before);
    QVERIFY(last->isDragging());
}

QTEST_MAIN(tst_SpawnIcon)
#include "tst_spawnicon.moc"
