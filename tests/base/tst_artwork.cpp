// The embedded pictures: the city map drawn ahead on its own thread, sizes, distinct category
// icons, the plain fallback, the cache.
#include "base/artwork.h"

#include "store/catalogue.h"

#include <QImage>
#include <QPainter>
#include <QSet>
#include <QSvgRenderer>
#include <QTest>

#include <optional>

namespace {

// Number of distinct colours, a rough test that a picture shows something.
int colourCount(const QPixmap& pixmap)
{
    const QImage image = pixmap.toImage();
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            colours.insert(image.pixel(x, y));
    return colours.size();
}

} // namespace

class tst_artwork : public QObject {
    Q_OBJECT

private slots:
    // Started before anything asks for the map, as the program starts it.
    void initTestCase() { mAhead.emplace(); }
    void cleanupTestCase() { mAhead.reset(); }

    // The map drawn on the other thread, text and all, is the picture this thread draws.
    void cityMapDrawnAheadIsTheSamePicture()
    {
        const QImage ahead = CityMapPicture().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QImage here(QSize(940, 660), QImage::Format_ARGB32_Premultiplied);
        here.fill(Qt::transparent);
        QSvgRenderer renderer(QStringLiteral(":/citymap.svg"));
        QVERIFY(renderer.isValid());
        {
            QPainter painter(&here);
            painter.setRenderHint(QPainter::Antialiasing);
            renderer.render(&painter, QRectF(0, 0, 940, 660));
        }
        QCOMPARE(ahead.size(), here.size());
        QVERIFY(ahead == here);
        QVERIFY2(colourCount(CityMapPicture()) > 3, "the map is blank");
    }

    void picturesHaveTheirSizes_data()
    {
        QTest::addColumn<QPixmap>("picture");
        QTest::addColumn<QSize>("size");
        QTest::newRow("city map") << CityMapPicture() << QSize(940, 660);
        QTest::newRow("finder item") << FinderItemPicture() << QSize(16, 16);
        for (const Category& category : Catalogue())
            QTest::newRow(qPrintable(category.arrayName)) << CategoryIcon(category.arrayName)
                                                          << QSize(32, 32);
        QTest::newRow("unknown category") << CategoryIcon(QStringLiteral("usrNothing"))
                                          << QSize(32, 32);
    }
    void picturesHaveTheirSizes()
    {
        QFETCH(QPixmap, picture);
        QFETCH(QSize, size);
        QCOMPARE(picture.size(), size);
        QVERIFY2(colourCount(picture) > 3, "the picture is blank");
    }

    void aboutPictureIsDrawn()
    {
        const QPixmap picture = AboutPicture();
        QVERIFY(!picture.isNull());
        QVERIFY(colourCount(picture) > 3);
    }

    void categoryIconsAreDistinct()
    {
        QSet<QByteArray> seen;
        const QImage plain = CategoryIcon(QString()).toImage();
        for (const Category& category : Catalogue()) {
            const QImage image = CategoryIcon(category.arrayName).toImage();
            QVERIFY2(image != plain, qPrintable(category.arrayName));
            const QByteArray bits(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes());
            QVERIFY2(!seen.contains(bits), qPrintable(category.arrayName));
            seen.insert(bits);
        }
    }

    void unknownNamesShareThePlainIcon()
    {
        QCOMPARE(CategoryIcon(QStringLiteral("usrNothing")).toImage(),
                 CategoryIcon(QStringLiteral("usrhotel")).toImage());
    }

    void programIconIsTheMenuEntrysIcon()
    {
        const QIcon icon = ProgramIcon();
        QVERIFY(!icon.isNull());
        for (const int side : {16, 32, 48, 256})
            QVERIFY2(icon.availableSizes().contains(QSize(side, side)), qPrintable(QString::number(side)));
        const QPixmap large = icon.pixmap(QSize(256, 256));
        QCOMPARE(large.size(), QSize(256, 256));
        QVERIFY2(colourCount(large) > 3, "the icon is blank");
        QCOMPARE(qAlpha(large.toImage().pixel(128, 128)), 255);
    }

    void picturesAreRenderedOnce()
    {
        QCOMPARE(CityMapPicture().cacheKey(), CityMapPicture().cacheKey());
        QCOMPARE(CategoryIcon(QStringLiteral("usrMine")).cacheKey(),
                 CategoryIcon(QStringLiteral("usrMine")).cacheKey());
    }

private:
    std::optional<CityMapAhead> mAhead;
};

QTEST_MAIN(tst_artwork)
#include "tst_artwork.moc"
