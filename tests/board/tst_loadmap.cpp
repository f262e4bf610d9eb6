// Tests of loading the map: stored rows placed in the order they were added, gaps, duplicates,
// unreadable keys, rounding of the geometry handed to the toolbox icon, overlapping icons
// stacked after a restart as before it, and a full array.
#include "boardfixture.h"

#include "base/banner.h"
#include "board/iconarray.h"

#include <QImage>
#include <QPainter>

using Rows = QList<QVariantList>; // key, caption, left, top

namespace {

// What one loaded icon should show. Only placed rows get an entry; gap elements and skipped keys
// have columns of their own in the hotelRows data.
struct Placed {
    int index;
    QString caption;
    float left, top;
};

} // namespace

// Makes the type known to Qt's meta-type system, so that a QList of it can travel through a QTest
// data column.
Q_DECLARE_METATYPE(Placed)

class tst_LoadMap : public QObject {
    Q_OBJECT

private slots:
    // Qt Test pairs a test slot with the slot of the same name plus _data, so the two names must
    // change together.
    void hotelRows_data();
    void hotelRows();
    void rowsAreNotChanged();
    void templateRowNotPlaced();
    void categoriesInterleaved();
    void restartStacksAsBefore();
    void toolboxGeometryRoundedHalfToEven_data();
    void toolboxGeometryRoundedHalfToEven();
    void placeIconStopsAtFirstFailingStep();
    void strayLastIndexRowBlocksNothing();
    void fullArray();
};

// The toolbox column is the index the toolbox icon ends at, one past the highest placed row: with
// row 3 alone, 1 and 2 are hidden, 3 is placed and the toolbox is 4. The skipped column lists keys
// in the order their rows were stored.
void tst_LoadMap::hotelRows_data()
{
    QTest::addColumn<Rows>("rows");
    QTest::addColumn<QList<Placed>>("placed");
    QTest::addColumn<QList<int>>("hidden");
    QTest::addColumn<int>("toolbox");
    QTest::addColumn<QStringList>("skipped");

    const QVariantList one{"usrHotel1", "酒店宾馆2", 5000, 2000};
    const QVariantList two{"usrHotel2", "酒店宾馆3", 6000, 3000};
    const QVariantList three{"usrHotel3", "酒店宾馆4", 7000, 4000};
    // The number in a caption runs one ahead of the index: usrHotel1 carries 酒店宾馆2.
    const Placed p1{1, "酒店宾馆2", 5000, 2000};
    const Placed p2{2, "酒店宾馆3", 6000, 3000};
    const Placed p3{3, "酒店宾馆4", 7000, 4000};

    // With no rows the toolbox icon is element 1, because element 0 is the template.
    QTest::newRow("empty") << Rows{} << QList<Placed>{} << QList<int>{} << 1 << QStringList{};
    QTest::newRow("1 and 2") << Rows{one, two} << QList<Placed>{p1, p2} << QList<int>{} << 3 << QStringList{};
    // The lower index arrives last here, yet the toolbox must still end at 3, after the highest
    // index and not after the last row read.
    QTest::newRow("2 and 1") << Rows{two, one} << QList<Placed>{p1, p2} << QList<int>{} << 3 << QStringList{};
    QTest::newRow("3, 1 and 2") << Rows{three, one, two} << QList<Placed>{p1, p2, p3} << QList<int>{} << 4
                                << QStringList{};
    // Index 2 has no row, but its element must exist and stay invisible so that 3 can be placed.
    QTest::newRow("1 and 3") << Rows{one, three} << QList<Placed>{p1, p3} << QList<int>{2} << 4 << QStringList{};
    QTest::newRow("3 alone") << Rows{three} << QList<Placed>{p3} << QList<int>{1, 2} << 4 << QStringList{};
    // The first stored row wins: the icon keeps the caption and position of row one, and the later
    // row is reported.
    QTest::newRow("one key twice")
        << Rows{one, QVariantList{"usrHotel1", "second", 100, 100}} << QList<Placed>{p1} << QList<int>{} << 2
        << QStringList{"usrHotel1"};
    // A repeated key is named as it is stored, however it spells the index.
    QTest::newRow("one key twice, spelled otherwise")
        << Rows{one, QVariantList{"usrHotel01", "second", 100, 100}, QVariantList{" usrHotel1", "third", 1, 1}}
        << QList<Placed>{p1} << QList<int>{} << 2 << QStringList{"usrHotel01", " usrHotel1"};
    // Placing 32767 would need an element 32768 for the toolbox icon. The row is reported, and the
    // toolbox stays at 2 instead of jumping to the end.
    QTest::newRow("index 32767 beside 1")
        << Rows{one, QVariantList{"usrHotel32767", "stray", 100, 100}} << QList<Placed>{p1} << QList<int>{} << 2
        << QStringList{"usrHotel32767"};
    // Keys that belong to no icon array are passed over without being reported, unlike a usrHotel
    // key whose index cannot be used.
    QTest::newRow("no category") << Rows{QVariantList{"tblOther7", "x", 1, 1}, QVariantList{"", "y", 1, 1}}
                                 << QList<Placed>{} << QList<int>{} << 1 << QStringList{};
    QTest::newRow("usrHotelX among good rows")
        << Rows{one, QVariantList{"usrHotelX", "bad", 1, 1}, two} << QList<Placed>{p1, p2} << QList<int>{} << 3
        << QStringList{"usrHotelX"};
    QTest::newRow("indexes out of range")
        << Rows{QVariantList{"usrHotel-2", "a", 1, 1}, QVariantList{"usrHotel40000", "b", 1, 1}, one}
        << QList<Placed>{p1} << QList<int>{} << 2 << QStringList{"usrHotel-2", "usrHotel40000"};
    // A null caption or position rejects the row as a whole: no icon is placed, the toolbox stays
    // at 1 and the key is reported.
    QTest::newRow("caption without value")
        << Rows{QVariantList{"usrHotel1", QVariant(), 5000, 2000}} << QList<Placed>{} << QList<int>{} << 1
        << QStringList{"usrHotel1"};
    QTest::newRow("left without value")
        << Rows{QVariantList{"usrHotel1", "c", QVariant(), 2000}} << QList<Placed>{} << QList<int>{} << 1
        << QStringList{"usrHotel1"};
    // A placed icon keeps its stored fraction; rounding applies to the position handed on to the
    // next toolbox icon.
    QTest::newRow("fractional left kept")
        << Rows{QVariantList{"usrHotel1", "酒店宾馆2", 1234.5, 777.25}}
        << QList<Placed>{Placed{1, "酒店宾馆2", 1234.5f, 777.25f}} << QList<int>{} << 2 << QStringList{};
}

// Rows must be stored before LoadMap runs, since the test checks what that one call makes of them.
// Every data row then ends with the same check that the toolbox icon is at home and can still
// spawn.
void tst_LoadMap::hotelRows()
{
    QFETCH(Rows, rows);
    QFETCH(QList<Placed>, placed);
    QFETCH(QList<int>, hidden);
    QFETCH(int, toolbox);
    QFETCH(QStringList, skipped);
    BoardWorld world;
    // Caption and position are passed on as QVariant, so that a missing value reaches the table as
    // null and not as an empty string or 0.
    for (const QVariantList& r : rows)
        world.insertMapRow(r[0].toString(), r[1], r[2], r[3]);
    world.makeBoard();

    world.board->LoadMap();

    IconArray& hotel = world.board->array(0);
    QCOMPARE(hotel.highest(), toolbox);
    for (const Placed& p : placed) {
        usrItem* icon = hotel.Item(p.index);
        QCOMPARE(icon->Text(), p.caption);
        QCOMPARE(icon->Left(), p.left);
        QCOMPARE(icon->Top(), p.top);
        QVERIFY(icon->Visible());
    }
    for (int i : hidden) {
        // A gap must be a loaded but invisible element; checking existence first keeps Item from
        // being asked for an element that is not there.
        QVERIFY(hotel.exists(i));
        QVERIFY(!hotel.Item(i)->Visible());
    }
    usrItem* tb = hotel.Item(toolbox);
    QCOMPARE(tb->Text(), QStringLiteral("酒店宾馆"));
    QCOMPARE(tb->Left(), 0.0f);
    QCOMPARE(tb->Top(), 1320.0f);
    QCOMPARE(tb->Width(), 1095.0f);
    QCOMPARE(tb->Height(), 540.0f);
    QVERIFY(tb->Visible());
    // Being visible is not enough: the press below reaches the toolbox icon only if no other icon
    // lies over it.
    QCOMPARE(world.topmostIconAt(BoardWorld::toolboxPoint(0)), tb);
    QCOMPARE(world.board->skippedKeys(), skipped);

    // The next press continues from the toolbox icon.
    world.mouse->press(BoardWorld::toolboxPoint(0));
    // A press on the toolbox icon loads its successor and numbers the pressed icon. With the
    // toolbox at 3, the highest index becomes 4 and the caption 酒店宾馆4.
    QCOMPARE(hotel.highest(), toolbox + 1);
    QCOMPARE(tb->Text(), QStringLiteral("酒店宾馆") + QString::number(toolbox + 1));
}

// Loading must be read-only even for rows it cannot use. The data holds a gap at 1, an unreadable
// key and a duplicate, so a repair of any of them would show in the comparison.
void tst_LoadMap::rowsAreNotChanged()
{
    BoardWorld world;
    world.insertMapRow(QStringLiteral("usrGov2"), QStringLiteral("行政区3"), 5000, 2000);
    world.insertMapRow(QStringLiteral("usrGovX"), QStringLiteral("坏"), 1, 1);
    world.insertMapRow(QStringLiteral("usrGov2"), QStringLiteral("重复"), 1, 1);
    const QString all = QStringLiteral("SELECT * FROM tblMap ORDER BY ID");
    const QList<QVariantList> before = world.query(all);
    world.makeBoard();
    world.board->LoadMap();
    QCOMPARE(world.query(all), before);
}

// Index 0 is the template element. A stored row for it must neither move it to 9000, 9000 nor
// count as a skipped key.
void tst_LoadMap::templateRowNotPlaced()
{
    BoardWorld world;
    world.insertMapRow(QStringLiteral("usrMine0"), QStringLiteral("矿产资源"), 9000, 9000);
    world.makeBoard();
    world.board->LoadMap();
    IconArray& mine = world.board->array(8);
    QCOMPARE(mine.highest(), 1);
    QCOMPARE(mine.Item(0)->Left(), 4560.0f);
    QCOMPARE(mine.Item(0)->Top(), 7560.0f);
    QCOMPARE(mine.Item(0)->Text(), QStringLiteral("矿产资源"));
    QVERIFY(world.board->skippedKeys().isEmpty());
}

// Rows of two categories alternate, and index 2 of array 9 comes before its index 1. Each array
// must keep its own numbering, and array 0, which has no rows, its toolbox icon at 1.
void tst_LoadMap::categoriesInterleaved()
{
    BoardWorld world;
    world.insertMapRow(QStringLiteral("usrMarket2"), QStringLiteral("大型商场3"), 3000, 3000);
    world.insertMapRow(QStringLiteral("usrShool1"), QStringLiteral("学校2"), 4000, 4000);
    world.insertMapRow(QStringLiteral("usrMarket1"), QStringLiteral("大型商场2"), 5000, 5000);
    world.makeBoard();
    world.board->LoadMap();
    QCOMPARE(world.board->array(9).highest(), 3);
    QCOMPARE(world.board->array(9).Item(2)->Text(), QStringLiteral("大型商场3"));
    QCOMPARE(world.board->array(3).highest(), 2);
    QCOMPARE(world.board->array(3).Item(1)->Left(), 4000.0f);
    QCOMPARE(world.board->array(0).highest(), 1);
}

namespace {

// The whole scene as the view shows it, at 15 twips a pixel.
QImage rendered(QGraphicsScene& scene)
{
    // 15000 by 11250 twips at 15 twips a pixel gives 1000 by 750 pixels.
    QImage image(1000, 750, QImage::Format_RGB32);
    // A new QImage holds undefined pixels, so it is filled first; otherwise two renderings could
    // differ where the scene paints nothing.
    image.fill(Qt::white);
    QPainter painter(&image);
    scene.render(&painter, QRectF(0, 0, 1000, 750), QRectF(0, 0, 15000, 11250));
    return image;
}

} // namespace

// Drops icons through the mouse, records what is on top and how the scene looks, then builds a
// second board on the same database and compares both. Loading category by category would fail
// here, since stacking has to follow the order the rows were added.
void tst_LoadMap::restartStacksAsBefore()
{
    // Icons of three categories dropped over each other, the categories interleaved: a later
    // one of an earlier category lands on a factory placed before it.
    struct Drop {
        int category;
        float left, top;
    };
    // Positions are close enough for icons of 1095 by 540 to overlap. The fourth drop, category 0
    // at 2000, 1100, covers part of the second, category 1 at 1800, 900.
    const Drop drops[] = {{1, 1200, 300}, {1, 1800, 900}, {0, 2600, 2000}, {0, 2000, 1100},
                          {2, 1500, 700}, {0, 1300, 500}, {1, 2300, 1300}, {2, 1700, 1000},
                          {0, 1900, 800}};
    BoardWorld world;
    world.makeBoard();
    world.board->LoadMap();
    for (const Drop& drop : drops) {
        const QPointF start = BoardWorld::toolboxPoint(drop.category);
        world.mouse->press(start);
        // The toolbox icon starts at left 0 and its category's toolboxTop, so this offset lands it
        // exactly on the wanted position. For category 0 dropped at 2600, 2000 the mouse moves by
        // 2600 and 2000 - 1320 = 680.
        const QPointF end = start + QPointF(drop.left, drop.top - Catalogue()[size_t(drop.category)].toolboxTop);
        world.mouse->move(end);
        world.mouse->release(end);
    }
    QVERIFY(world.dialogs.messages.isEmpty());
    // Probes two points inside each drop, near its top left corner and towards its lower right,
    // because another icon may cover just one of them. Name plus index identifies the icon across
    // the restart, where pointers would not.
    const auto topmostKeys = [&world, &drops] {
        QStringList keys;
        for (const Drop& drop : drops) {
            for (const QPointF& at : {QPointF(drop.left + 20, drop.top + 20), QPointF(drop.left + 900, drop.top + 400)}) {
                const usrItem* icon = world.topmostIconAt(at);
                keys << (icon ? icon->Name() + QString::number(icon->Index()) : QString());
            }
        }
        return keys;
    };
    const QImage before = rendered(*world.scene);
    const QStringList topmostBefore = topmostKeys();

    // The program starts again on the same database.
    world.board.reset();
    world.makeBoard();
    world.board->LoadMap();

    // What a double-click at each point would open is what it opened before; every pixel too.
    QCOMPARE(topmostKeys(), topmostBefore);
    QVERIFY(rendered(*world.scene) == before);
}

// Ties go to the even neighbour, so 2.5 gives 2 but 3.5 gives 4. The last two rows are no ties and
// go to the nearest whole number.
void tst_LoadMap::toolboxGeometryRoundedHalfToEven_data()
{
    QTest::addColumn<float>("value");
    QTest::addColumn<float>("rounded");
    QTest::newRow("2.5") << 2.5f << 2.0f;
    QTest::newRow("3.5") << 3.5f << 4.0f;
    QTest::newRow("-2.5") << -2.5f << -2.0f;
    QTest::newRow("1320.5") << 1320.5f << 1320.0f;
    QTest::newRow("1321.5") << 1321.5f << 1322.0f;
    QTest::newRow("0.49") << 0.49f << 0.0f;
    QTest::newRow("7.75") << 7.75f << 8.0f;
}

// PlaceIcon turns the current toolbox icon into a map icon and hands its old position to the next
// element. The test therefore puts element 1 at the value first and reads the rounded result from
// element 2.
void tst_LoadMap::toolboxGeometryRoundedHalfToEven()
{
    QFETCH(float, value);
    QFETCH(float, rounded);
    BoardWorld world;
    world.makeBoard();
    IconArray& a = world.board->array(2);
    a.Item(1)->setLeft(value);
    a.Item(1)->setTop(value);
    world.board->PlaceIcon(2, 1, QStringLiteral("行政区2"), 6000.5, 5000.5, 1095, 540);
    QCOMPARE(a.Item(2)->Left(), rounded);
    QCOMPARE(a.Item(2)->Top(), rounded);
    QCOMPARE(a.Item(1)->Left(), 6000.5f); // the stored values are not rounded
    QCOMPARE(a.Item(1)->Top(), 5000.5f);
}

void tst_LoadMap::placeIconStopsAtFirstFailingStep()
{
    BoardWorld world;
    world.makeBoard();
    IconArray& a = world.board->array(1);
    // Top has no value: caption and Left are set, the rest is not, A(2) stays hidden.
    world.board->PlaceIcon(1, 1, QStringLiteral("企业工厂2"), 3333, QVariant(), 1095, 540);
    QCOMPARE(a.Item(1)->Text(), QStringLiteral("企业工厂2"));
    QCOMPARE(a.Item(1)->Left(), 3333.0f);
    // 2115 is the position the icon had in the toolbox: the step without a value left it alone.
    QCOMPARE(a.Item(1)->Top(), 2115.0f);
    QVERIFY(a.exists(2));
    QVERIFY(!a.Item(2)->Visible());
    // A missing element, and an element whose successor exists, change nothing.
    const std::vector<IconState> before = world.snapshot();
    // Element 5 is not loaded, and element 0 already has element 1 after it; either is enough for
    // PlaceIcon to leave the board as it was.
    world.board->PlaceIcon(1, 5, QStringLiteral("x"), 1, 1, 1, 1);
    world.board->PlaceIcon(1, 0, QStringLiteral("x"), 1, 1, 1, 1);
    QCOMPARE(world.snapshot(), before);
}

void tst_LoadMap::strayLastIndexRowBlocksNothing()
{
    // A row of index 32767 among few others: the toolbox stays after the placed icons and
    // goes on spawning; the stray row is never written over.
    BoardWorld world;
    world.insertMapRow(QStringLiteral("usrHotel1"), QStringLiteral("酒店宾馆2"), 5000, 2000);
    world.insertMapRow(QStringLiteral("usrHotel32767"), QStringLiteral("外来的"), 7000, 7000);
    const QString all = QStringLiteral("SELECT CtlName, ItemName, \"Left\", \"Top\" FROM tblMap ORDER BY ID");
    world.makeBoard();
    world.board->LoadMap();
    IconArray& hotel = world.board->array(0);
    QCOMPARE(hotel.highest(), 2);
    QCOMPARE(world.board->skippedKeys(), QStringList{"usrHotel32767"});

    const QPointF start = BoardWorld::toolboxPoint(0);
    // The two drops land at 3000, 1320 and 3000, 1920, taking indexes 2 and 3 and moving the
    // toolbox icon on to 4.
    for (int n = 0; n < 2; ++n) {
        world.mouse->press(start);
        world.mouse->move(start + QPointF(3000, 600 * n));
        world.mouse->release(start + QPointF(3000, 600 * n));
    }
    const QList<QVariantList> rows = world.query(all);
    // Ordered by ID, the two rows stored beforehand come first and the two dropped icons follow
    // them.
    QCOMPARE(rows.size(), 4);
    QCOMPARE(rows[1], (QVariantList{"usrHotel32767", "外来的", 7000.0, 7000.0}));
    QCOMPARE(rows[2][0].toString(), QStringLiteral("usrHotel2"));
    QCOMPARE(rows[3][0].toString(), QStringLiteral("usrHotel3"));
    QCOMPARE(hotel.highest(), 4);
    QCOMPARE(hotel.Item(4)->Left(), 0.0f);
    QCOMPARE(hotel.Item(4)->Top(), 1320.0f);
    QVERIFY(world.dialogs.messages.isEmpty());
}

void tst_LoadMap::fullArray()
{
    BoardWorld world;
    // One recursive statement stores indexes 1 to 32767 on a grid of 80 columns and 60 lines, 150
    // twips apart. SQL integer division picks the column: index 20000 gets top 100 + 20 * 150 =
    // 3100 and left 1200 + 13 * 150 = 3150. Columns start at 1200, right of the toolbox icons,
    // which are 1095 wide.
    world.exec(QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 32767) "
        "INSERT INTO tblMap (CtlName, ItemName, \"Top\", \"Left\", \"Height\", \"Width\") "
        "SELECT 'usrHotel' || i, '酒店宾馆' || (i + 1), 100 + (i % 60) * 150, 1200 + (i / 60) % 80 * 150, 540, 1095 FROM n"));
    world.makeBoard();
    world.board->LoadMap();

    IconArray& hotel = world.board->array(0);
    QCOMPARE(hotel.highest(), 32767); // row 32767 has no successor to hand the toolbox to
    usrItem* toolbox = hotel.Item(32767);
    QCOMPARE(toolbox->Text(), QStringLiteral("酒店宾馆"));
    QCOMPARE(toolbox->Top(), 1320.0f);
    QCOMPARE(hotel.Item(32766)->Text(), QStringLiteral("酒店宾馆32767"));

    // Row 32767 has no successor: it is not placed, and it is named.
    const std::vector<Board::SkippedRow> skipped = world.board->skippedRows();
    QCOMPARE(skipped.size(), size_t(1));
    QCOMPARE(skipped[0].key, QStringLiteral("usrHotel32767"));
    // The reason is checked as well as the key, since a row can be skipped on other grounds, such
    // as a repeated key.
    QCOMPARE(skipped[0].why, Board::SkippedRow::Why::LastIndex);
    const QString lastRow = QStringLiteral("SELECT ItemName, \"Left\", \"Top\" FROM tblMap WHERE CtlName = 'usrHotel32767'");
    const QList<QVariantList> before = world.query(lastRow);

    // The toolbox icon refuses to spawn, keeps its caption and stays in the toolbox; the
    // release says the category is full and writes nothing.
    const QPointF start = BoardWorld::toolboxPoint(0);
    world.mouse->press(start);
    QCOMPARE(hotel.upperBound(), 32768);
    QCOMPARE(toolbox->Text(), QStringLiteral("酒店宾馆"));
    world.mouse->move(start + QPointF(3000, 1500));
    world.mouse->release(start + QPointF(3000, 1500));
    QCOMPARE(toolbox->Left(), 0.0f);
    QCOMPARE(toolbox->Top(), 1320.0f);
    QCOMPARE(world.query(lastRow), before);
    QCOMPARE(world.query(QStringLiteral("SELECT COUNT(*) FROM tblMap"))[0][0].toInt(), 32767);
    // The map rows were inserted directly, without category records, so a record here could only
    // come from the refused drop.
    QCOMPARE(world.query(QStringLiteral("SELECT COUNT(*) FROM [酒店宾馆]"))[0][0].toInt(), 0);
    QCOMPARE(world.dialogs.messages.size(), 1);
    QVERIFY(world.dialogs.messages[0].contains(QStringLiteral("“酒店宾馆”的图标序号已用到最后一个")));
    // Under the banner, as the program's other boxes.
    QCOMPARE(world.dialogs.shown.back().title, AppBanner());
    // Cleared so that the last check of this test covers the drag below alone.
    world.dialogs.messages.clear();

    // A map icon can still be dragged and its row rewritten.
    usrItem* icon = hotel.Item(20000);
    // Grid positions repeat every 80 * 60 = 4800 indexes and neighbours overlap, so many icons
    // cover this one. Without bringing it to the front the press would pick up another icon.
    icon->ZOrder();
    const QPointF at = BoardWorld::onImage(icon);
    const float left = icon->Left();
    world.mouse->press(at);
    world.mouse->move(at + QPointF(450, 0));
    world.mouse->release(at + QPointF(450, 0));
    QCOMPARE(icon->Left(), left + 450.0f);
    const QList<QVariantList> row =
        world.query(QStringLiteral("SELECT \"Left\" FROM tblMap WHERE CtlName = 'usrHotel20000'"));
    // Exactly one row under the key shows that the move updated the stored row and did not add a
    // second one.
    QCOMPARE(row.size(), 1);
    QCOMPARE(row[0][0].toFloat(), left + 450.0f);
    QVERIFY(world.dialogs.messages.isEmpty());
}

// The Q_OBJECT class is defined in this .cpp file, so the moc output has to be included here,
// after the class.
QTEST_MAIN(tst_LoadMap)
#include "tst_loadmap.moc"
