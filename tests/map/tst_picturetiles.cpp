// The office's picture read (kind, size, georeference from GeoTIFF tags and world files), its
// tiles made once and drawn: what is drawn is the picture, only the tiles shown are read, at
// the resolution shown, and no more than the bound is held.
#include "map/picturefile.h"
#include "map/picturetiles.h"
#include "store/storeerror.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

#include <gdal.h>
#include <ogr_srs_api.h>

class tst_PictureTiles : public QObject {
    Q_OBJECT
private slots:
    void readsKindSizeAndGeoreference();
    void refusesWhatIsNoPicture();
    void northFollowsTheGeoreference_data();
    void northFollowsTheGeoreference();
    void drawsThePictureFromItsTiles();
    void readsOnlyTheTilesShownAtTheirLevel();
    void holdsNoMoreThanItsBound();
    void svgDrawingBecomesTiles();
    void coarseImageComesBeforeTheTiles();
    void stoppedMakingLeavesNothing();

private:
    // A picture whose every pixel says where it is: red the column, green the row (mod 256).
    QString writePattern(const QString& name, int width, int height);
    QTemporaryDir mDir;
};

namespace {

QColor patternAt(int x, int y)
{
    return QColor(x % 256, y % 256, (x / 256 + y / 256) % 2 ? 200 : 40);
}

// The picture drawn at the given scale (device pixels per picture pixel), area in pixels.
QImage drawn(PictureTiles& tiles, const QRectF& area, double scale)
{
    QImage image(int(area.width() * scale), int(area.height() * scale), QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    painter.scale(scale, scale);
    painter.translate(-area.topLeft());
    tiles.paint(&painter, area, scale);
    return image;
}

} // namespace

QString tst_PictureTiles::writePattern(const QString& name, int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            image.setPixelColor(x, y, patternAt(x, y));
    }
    const QString path = mDir.filePath(name);
    if (!image.save(path))
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

void tst_PictureTiles::readsKindSizeAndGeoreference()
{
    const QString png = writePattern("plain.png", 64, 48);
    MapPictureInfo info = ReadPictureFile(png);
    QCOMPARE(info.format, QStringLiteral("PNG"));
    QCOMPARE(info.width, 64);
    QCOMPARE(info.height, 48);
    QCOMPARE(info.fileName, QStringLiteral("plain.png"));
    QVERIFY(!info.georeference.hasTransform);
    QCOMPARE(info.georeference.metresPerPixel, 0.0);
    SetPictureScale(&info, 0.75);
    QCOMPARE(info.georeference.metresPerPixel, 0.75);

    // A world file beside it: two metres a pixel, its top-left corner at (500000, 3400000).
    const QString withWorld = writePattern("world.png", 64, 48);
    QFile world(mDir.filePath("world.pgw"));
    QVERIFY(world.open(QIODevice::WriteOnly));
    world.write("2\n0\n0\n-2\n500001\n3399999\n");
    world.close();
    info = ReadPictureFile(withWorld);
    QVERIFY(info.georeference.hasTransform);
    QCOMPARE(info.georeference.metresPerPixel, 2.0);
    QCOMPARE(info.georeference.transform[0], 500000.0); // the file names the middle of the pixel
    QCOMPARE(info.georeference.transform[3], 3400000.0);

    // A GeoTIFF in UTM (metres) and one in degrees.
    GDALAllRegister();
    for (const int epsg : {32650, 4326}) {
        const QString path = mDir.filePath(QStringLiteral("geo%1.tif").arg(epsg));
        GDALDatasetH ds = GDALCreate(GDALGetDriverByName("GTiff"), QFile::encodeName(path).constData(), 100, 80, 3,
                                     GDT_Byte, nullptr);
        QVERIFY(ds);
        double t[6] = {500000, 0.5, 0, 3400000, 0, -0.5};
        if (epsg == 4326) {
            t[0] = 120.0;
            t[1] = 0.0001;
            t[3] = 30.0;
            t[5] = -0.0001;
        }
        GDALSetGeoTransform(ds, t);
        OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
        OSRImportFromEPSG(srs, epsg);
        GDALSetSpatialRef(ds, srs);
        OSRDestroySpatialReference(srs);
        GDALClose(ds);
        info = ReadPictureFile(path);
        QCOMPARE(info.format, QStringLiteral("TIFF"));
        QVERIFY(info.georeference.hasTransform);
        QVERIFY(!info.georeference.crs.isEmpty());
        if (epsg == 32650)
            QCOMPARE(info.georeference.metresPerPixel, 0.5);
        else // 0.0001 degree of longitude at 30 degrees north: some 9.6 m
            QVERIFY2(std::abs(info.georeference.metresPerPixel - 9.64) < 0.05,
                     qPrintable(QString::number(info.georeference.metresPerPixel)));
    }
}

void tst_PictureTiles::northFollowsTheGeoreference_data()
{
    QTest::addColumn<double>("turned"); // degrees the picture's north is turned clockwise from up
    QTest::addColumn<int>("epsg");      // 0: no coordinate system
    QTest::addColumn<double>("x");      // the picture's middle, in that system
    QTest::addColumn<double>("y");
    QTest::addColumn<double>("north");  // where true north then shows, degrees clockwise from up
    QTest::addColumn<double>("within");
    QTest::newRow("north up") << 0.0 << 0 << 1000.0 << 2000.0 << 0.0 << 1e-9;
    QTest::newRow("turned 30") << 30.0 << 0 << 1000.0 << 2000.0 << 30.0 << 1e-9;
    QTest::newRow("turned -45") << -45.0 << 0 << 1000.0 << 2000.0 << -45.0 << 1e-9;
    QTest::newRow("turned 120") << 120.0 << 0 << 1000.0 << 2000.0 << 120.0 << 1e-9;
    // UTM zone 33 north at 60 degrees north, 3 degrees east of its meridian (15 E): grid north
    // leans atan(tan 3 * sin 60) = 2.6 degrees east of true north, which shows left of up.
    QTest::newRow("grid north east of true") << 0.0 << 32633 << 667294.8 << 6655205.5 << -2.598 << 0.01;
    // 3 degrees west of it, the picture turned 30 degrees besides.
    QTest::newRow("grid north west, turned") << 30.0 << 32633 << 332705.2 << 6655205.5 << 32.598 << 0.01;
    // Longitude and latitude: north is the grid's own.
    QTest::newRow("degrees") << 15.0 << 4326 << 18.0 << 60.0 << 15.0 << 1e-9;
}

void tst_PictureTiles::northFollowsTheGeoreference()
{
    QFETCH(double, turned);
    QFETCH(int, epsg);
    QFETCH(double, x);
    QFETCH(double, y);
    QFETCH(double, north);
    QFETCH(double, within);
    // A GeoTIFF of 200 x 100 pixels whose columns and rows are turned: a step up the picture
    // (a row less) is a step of 2 units towards its north.
    constexpr int w = 200;
    constexpr int h = 100;
    const double size = epsg == 4326 ? 0.0001 : 2.0;
    const double a = turned * M_PI / 180.0;
    double t[6] = {0, size * std::cos(a), size * std::sin(a), 0, size * std::sin(a), -size * std::cos(a)};
    t[0] = x - (w / 2.0) * t[1] - (h / 2.0) * t[2];
    t[3] = y - (w / 2.0) * t[4] - (h / 2.0) * t[5];
    GDALAllRegister();
    const QString path = mDir.filePath(QStringLiteral("turned-%1.tif").arg(QTest::currentDataTag()));
    GDALDatasetH ds = GDALCreate(GDALGetDriverByName("GTiff"), QFile::encodeName(path).constData(), w, h, 1, GDT_Byte,
                                 nullptr);
    QVERIFY(ds);
    GDALSetGeoTransform(ds, t);
    if (epsg) {
        OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
        OSRImportFromEPSG(srs, epsg);
        GDALSetSpatialRef(ds, srs);
        OSRDestroySpatialReference(srs);
    }
    GDALClose(ds);
    const MapPictureInfo info = ReadPictureFile(path);
    QVERIFY(info.georeference.hasTransform);
    if (epsg != 4326)
        QVERIFY(std::abs(info.georeference.metresPerPixel - 2.0) < 1e-9);
    const double found = NorthDegrees(info.georeference, QSize(info.width, info.height));
    QVERIFY2(std::abs(found - north) <= within, qPrintable(QString::number(found, 'f', 4)));
    // Without its transform the picture says nothing of north.
    MapGeoreference plain = info.georeference;
    plain.hasTransform = false;
    QCOMPARE(NorthDegrees(plain, QSize(w, h)), 0.0);
}

void tst_PictureTiles::refusesWhatIsNoPicture()
{
    QFile text(mDir.filePath("notes.png"));
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("not a picture at all");
    text.close();
    for (const QString& path : {text.fileName(), mDir.filePath("missing.png"), mDir.path()}) {
        bool refused = false;
        try {
            ReadPictureFile(path);
        } catch (const StoreError& e) {
            refused = !e.message().isEmpty();
        }
        QVERIFY2(refused, qPrintable(path));
    }
}

void tst_PictureTiles::drawsThePictureFromItsTiles()
{
    const QString png = writePattern("pattern.png", 1500, 1100);
    const QString pyramid = mDir.filePath("pattern.tif");
    MakePicturePyramid(png, pyramid);
    TiledPicture tiles(pyramid);
    QCOMPARE(tiles.size(), QSize(1500, 1100));
    QVERIFY(tiles.levels() >= 3);
    // At one device pixel per picture pixel, across tile edges: the picture's own pixels.
    const QRectF area(200, 230, 400, 300);
    const QImage image = drawn(tiles, area, 1.0);
    for (int y = 0; y < image.height(); y += 7) {
        for (int x = 0; x < image.width(); x += 5) {
            const QColor want = patternAt(int(area.left()) + x, int(area.top()) + y);
            QVERIFY2(image.pixelColor(x, y) == want, qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
        }
    }
}

void tst_PictureTiles::readsOnlyTheTilesShownAtTheirLevel()
{
    const QString png = writePattern("levels.png", 4000, 3000);
    const QString pyramid = mDir.filePath("levels.tif");
    MakePicturePyramid(png, pyramid);
    TiledPicture tiles(pyramid);
    QCOMPARE(tiles.levelFor(1.0), 0);
    QCOMPARE(tiles.levelFor(0.5), 1);
    QCOMPARE(tiles.levelFor(0.3), 1);
    QCOMPARE(tiles.levelFor(1.0 / 8), 3);
    // A 512 x 512 part at full size: the 2 x 2 (or 3 x 3 across edges) tiles it meets only.
    drawn(tiles, QRectF(256, 256, 512, 512), 1.0);
    QCOMPARE(tiles.tilesRead(), 4);
    // The whole picture at an eighth: level 3, whose tiles cover 2,048 pixels each (2 x 2).
    drawn(tiles, QRectF(0, 0, 4000, 3000), 1.0 / 8);
    QCOMPARE(tiles.tilesRead(), 4 + 4);
    // Drawn again: nothing read.
    drawn(tiles, QRectF(0, 0, 4000, 3000), 1.0 / 8);
    QCOMPARE(tiles.tilesRead(), 8);
    QVERIFY(tiles.heldBytes() <= 8 * 256 * 256 * 4);
}

void tst_PictureTiles::holdsNoMoreThanItsBound()
{
    const QString png = writePattern("bound.png", 3000, 2000);
    const QString pyramid = mDir.filePath("bound.tif");
    MakePicturePyramid(png, pyramid);
    const qint64 tile = qint64(TiledPicture::kTile) * TiledPicture::kTile * 4;
    TiledPicture tiles(pyramid, 6 * tile);
    drawn(tiles, QRectF(0, 0, 3000, 2000), 1.0 / 2);
    QVERIFY(tiles.heldBytes() <= 6 * tile);
    drawn(tiles, QRectF(0, 0, 1000, 1000), 1.0);
    QVERIFY(tiles.heldBytes() <= 6 * tile);
}

void tst_PictureTiles::svgDrawingBecomesTiles()
{
    const QString svg = mDir.filePath("drawing.svg");
    QFile file(svg);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("<svg xmlns='http://www.w3.org/2000/svg' width='600' height='400'>"
               "<rect width='600' height='400' fill='#ff0000'/><rect x='300' width='300' height='400' fill='#0000ff'/></svg>");
    file.close();
    const MapPictureInfo info = ReadPictureFile(svg);
    QCOMPARE(info.format, QStringLiteral("SVG"));
    QCOMPARE(QSize(info.width, info.height), QSize(600, 400));
    const QString pyramid = mDir.filePath("drawing.tif");
    MakePicturePyramid(svg, pyramid);
    TiledPicture tiles(pyramid);
    QCOMPARE(tiles.size(), QSize(600, 400));
    const QImage image = drawn(tiles, QRectF(0, 0, 600, 400), 1.0);
    QCOMPARE(image.pixelColor(100, 200), QColor(Qt::red));
    QCOMPARE(image.pixelColor(500, 200), QColor(Qt::blue));
}

void tst_PictureTiles::coarseImageComesBeforeTheTiles()
{
    const QString png = writePattern("coarse.png", 3000, 1500);
    const QString pyramid = mDir.filePath("coarse.tif");
    PyramidHooks hooks;
    QImage coarse;
    bool targetThere = true;
    hooks.preview = [&](const QImage& image) {
        coarse = image;
        targetThere = QFileInfo::exists(pyramid);
    };
    MakePicturePyramid(png, pyramid, hooks);
    QVERIFY(!targetThere);
    QCOMPARE(coarse.size(), QSize(kPreviewSide, kPreviewSide / 2));
    // Each coarse pixel the average of its part of the picture (its blue 40 or 200 by squares
    // of 256 pixels).
    const QColor at = coarse.pixelColor(10, 10);
    QVERIFY(std::abs(at.blue() - 40) <= 2);
    QVERIFY(std::abs(at.green() - 30) <= 3); // rows 29..32 of the picture
    // Shown stretched over the picture's size until the tiles come.
    PreviewPicture picture(QSize(3000, 1500), coarse);
    const QImage image = drawn(picture, QRectF(0, 0, 3000, 1500), 1.0 / 10);
    QVERIFY(std::abs(image.pixelColor(5, 5).blue() - 40) <= 3);
    QVERIFY(std::abs(image.pixelColor(30, 5).blue() - 200) <= 3); // columns 256..511
    // Plain before its image.
    PreviewPicture plain(QSize(3000, 1500));
    QCOMPARE(drawn(plain, QRectF(0, 0, 300, 150), 1.0).pixelColor(10, 10), QColor(236, 236, 236));
}

void tst_PictureTiles::stoppedMakingLeavesNothing()
{
    const QString png = writePattern("stopped.png", 2000, 2000);
    QTemporaryDir folder;
    const QString pyramid = folder.filePath("stopped.tif");
    for (const bool afterCoarse : {false, true}) {
        PyramidHooks hooks;
        bool coarse = false;
        hooks.preview = [&](const QImage&) { coarse = true; };
        hooks.cancelled = [&] { return !afterCoarse || coarse; };
        QVERIFY_THROWS_EXCEPTION(StoreError, MakePicturePyramid(png, pyramid, hooks));
        QCOMPARE(coarse, afterCoarse);
        QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    }
}

QTEST_MAIN(tst_PictureTiles)
#include "tst_picturetiles.moc"
