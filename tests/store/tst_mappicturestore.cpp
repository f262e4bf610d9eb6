// The office's map picture in the database: stored in pieces and read back byte for byte, its
// georeference kept, replaced and removed as one change; on each engine.
#include "storetesting.h"
#include "tempdatabase.h"

#include "store/mappicturestore.h"

#include <QBuffer>
#include <QRandomGenerator>
#include <QTest>

// Stores pictures through MapPictureStore and reads them back by its separate calls for info,
// stamp, georeference and bytes. Each database test opens its own temporary database for the
// current engine row and takes the connection name from gCurrentDb after that, so none depends on
// what another stored. The last test needs no database and checks the arithmetic between twips,
// picture pixels and world points.
class TestMapPictureStore : public QObject {
    Q_OBJECT
private slots:
    void initTestCase_data();
    void builtInUntilOneIsSet();
    void picturePiecesReadBackWhole();
    void laterFormatIsLeftAlone();
    void twipsAndWorldPoints();
};

namespace {

// The fixed seed gives the same sequence on each call, so a shorter result is the beginning of a
// longer one. Bytes left over from a larger picture would therefore show in the length read back.
QByteArray randomBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(7);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char(generator.bounded(256));
    return bytes;
}

// Returns the stamp that write gives the stored picture. The buffer must be filled before it is
// opened, as QBuffer ignores setData while open.
QString store(const QString& connection, const QByteArray& bytes, const MapPictureInfo& info)
{
    QBuffer in;
    in.setData(bytes);
    in.open(QIODevice::ReadOnly);
    return MapPictureStore::write(connection, info, &in);
}

} // namespace

void TestMapPictureStore::initTestCase_data()
{
    addEngineRows();
}

void TestMapPictureStore::builtInUntilOneIsSet()
{
    QFETCH_GLOBAL(TestEngine, engine);
    REQUIRE_ENGINE(engine);
    TempDatabase folder(TempDatabase::Start::WithDatabase, engine);
    const QString name = gCurrentDb().connectionName();
    QVERIFY(!MapPictureStore::readInfo(name));
    QCOMPARE(MapPictureStore::readStamp(name), QString());
    // Unlike readInfo, this gives a usable value even with no picture stored: the built-in scale,
    // without a transform.
    const MapGeoreference builtIn = MapPictureStore::readGeoreference(name);
    QCOMPARE(builtIn.metresPerPixel, kBuiltInMetresPerPixel);
    QVERIFY(!builtIn.hasTransform);
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    QVERIFY(!MapPictureStore::readBytes(name, &out));
    // Looking leaves the database as an older copy knows it: no table of the picture's.
    QCOMPARE(rawValue(name, "SELECT count(*) FROM tblMap").toInt(), 0);
    // rawError gives the error's text, empty on success. The count on tblMap just before shows
    // that the connection works, so the failure here comes from the absent table.
    QVERIFY(rawError(name, "SELECT count(*) FROM tolvarin_mappicture") != QString());
}

void TestMapPictureStore::picturePiecesReadBackWhole()
{
    QFETCH_GLOBAL(TestEngine, engine);
    REQUIRE_ENGINE(engine);
    TempDatabase folder(TempDatabase::Start::WithDatabase, engine);
    const QString name = gCurrentDb().connectionName();
    // More than two pieces, the last one short.
    const QByteArray bytes = randomBytes(17 * 1024 * 1024 + 123);
    MapPictureInfo info;
    info.fileName = "城区.tif";
    info.format = "TIFF";
    info.width = 20000;
    info.height = 15000;
    info.georeference.metresPerPixel = 0.5;
    info.georeference.hasTransform = true;
    // In order: x of the origin, its step per column and per row, then y of the origin and its two
    // steps. The steps of 0.5 are exact in binary, so comparing with == is sound.
    info.georeference.transform = {500000.0, 0.5, 0.0, 3400000.0, 0.0, -0.5};
    info.georeference.crs = "EPSG:32650";
    const QString first = store(name, bytes, info);
    QVERIFY(!first.isEmpty());

    const std::optional<MapPictureInfo> read = MapPictureStore::readInfo(name);
    QVERIFY(read);
    QCOMPARE(read->fileName, info.fileName);
    QCOMPARE(read->format, info.format);
    QCOMPARE(read->width, 20000);
    QCOMPARE(read->height, 15000);
    // The test sets neither byteCount nor stamp; write supplies both, here 17 * 1024 * 1024 + 123
    // = 17825915 bytes.
    QCOMPARE(read->byteCount, bytes.size());
    QCOMPARE(read->stamp, first);
    QVERIFY(read->georeference == info.georeference);
    QVERIFY(MapPictureStore::readGeoreference(name) == info.georeference);
    QCOMPARE(MapPictureStore::readStamp(name), first);
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    QVERIFY(MapPictureStore::readBytes(name, &out));
    QVERIFY(out.data() == bytes);

    // Set again: a new stamp, only the new bytes.
    const QByteArray smaller = randomBytes(1000);
    // Cleared so that the check after the second store can tell whether the first picture's
    // transform was left behind.
    info.georeference = MapGeoreference{};
    const QString second = store(name, smaller, info);
    QVERIFY(second != first);
    QBuffer again;
    again.open(QIODevice::WriteOnly);
    QVERIFY(MapPictureStore::readBytes(name, &again));
    QVERIFY(again.data() == smaller);
    QVERIFY(!MapPictureStore::readInfo(name)->georeference.hasTransform);

    MapPictureStore::remove(name);
    QVERIFY(!MapPictureStore::readInfo(name));
    QCOMPARE(MapPictureStore::readStamp(name), QString());
    // Counted directly, since readInfo would not reveal pieces that outlived their picture's row.
    QCOMPARE(rawValue(name, "SELECT count(*) FROM tolvarin_mappicture_piece").toInt(), 0);
}

void TestMapPictureStore::laterFormatIsLeftAlone()
{
    QFETCH_GLOBAL(TestEngine, engine);
    REQUIRE_ENGINE(engine);
    TempDatabase folder(TempDatabase::Start::WithDatabase, engine);
    const QString name = gCurrentDb().connectionName();
    store(name, "picture", MapPictureInfo{});
    // An empty error means that the update ran; without it the checks below would be looking at a
    // picture of the current format.
    QCOMPARE(rawError(name, "UPDATE tolvarin_mappicture SET format_version = 99"), QString());
    // Readers treat a format they do not know as no picture, while a write throws, so the newer
    // picture is not replaced.
    QVERIFY(!MapPictureStore::readInfo(name));
    QCOMPARE(MapPictureStore::readStamp(name), QString());
    bool refused = false;
    try {
        store(name, "other", MapPictureInfo{});
    } catch (const StoreError&) {
        refused = true;
    }
    QVERIFY(refused);
    QCOMPARE(rawValue(name, "SELECT format_version FROM tolvarin_mappicture").toInt(), 99);
}

void TestMapPictureStore::twipsAndWorldPoints()
{
    // The picture starts at twips (1095, 100) and a pixel is 15 twips: 150 / 15 = 10 across and 30
    // / 15 = 2 down.
    QCOMPARE(MapPixelOfTwips(QPointF(1095 + 150, 100 + 30)), QPointF(10, 2));
    QCOMPARE(MapTwipsOfPixel(QPointF(10, 2)), QPointF(1245, 130));
    MapGeoreference g;
    // Without a transform there is no world point, so the result is empty and must be tested
    // before it is dereferenced.
    QVERIFY(!WorldPointOfTwips(g, QPointF(0, 0)));
    g.hasTransform = true;
    g.transform = {1000.0, 2.0, 0.0, 5000.0, 0.0, -2.0};
    // The twips are pixel (10, 2) again: x = 1000 + 10 * 2 = 1020 and y = 5000 - 2 * 2 = 4996.
    QCOMPARE(*WorldPointOfTwips(g, QPointF(1095 + 150, 100 + 30)), QPointF(1020, 4996));
}

QTEST_GUILESS_MAIN(TestMapPictureStore)
#include "tst_mappicturestore.moc"
