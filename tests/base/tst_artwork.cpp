// The embedded pictures: the city map drawn ahead on its own thread, the program's icon as the
// build drew it, sizes, distinct category icons, the plain fallback, the cache.
#include "base/artwork.h"

#include "store/catalogue.h"

#include <QImage>
#include <QPainter>
#include <QResource>
#include <QSet>
#include <QSvgRenderer>
#include <QTest>

#include <optional>

namespace {

// The SVG drawn here, now, as the program drew it at every start before the build drew it.
QImage drawnHere(const QString& resource, const QSize& size)
{
    QImage here(size, QImage::Format_ARGB32_Premultiplied);
    // A QImage made from a size and a format starts with undefined pixels, so parts the SVG leaves
    // uncovered would differ from run to run.
    here.fill(Qt::transparent);
    QSvgRenderer renderer(resource);
    // The null image tells a missing or broken SVG from a picture that differs; the callers check
    // isNull() before they compare.
    if (!renderer.isValid())
        return QImage();
    QPainter painter(&here);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    // The painter is closed first, so that no painter is still active on the image when it is
    // returned.
    painter.end();
    return here;
}

// Number of distinct colours, a rough test that a picture shows something.
int colourCount(const QPixmap& pixmap)
{
    const QImage image = pixmap.toImage();
    QSet<QRgb> colours;
    // Every second row and column is enough here: of the 940 x 660 map it reads 470 x 330 =
    // 155,100 pixels, of a 16 x 16 picture 64.
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            colours.insert(image.pixel(x, y));
    return colours.size();
}

} // namespace

// CityMapAhead is made before the first slot and kept until after the last, so each slot that asks
// for the map runs while it exists. The pictures are tested in two ways: loosely, by size and
// number of colours, and strictly, pixel by pixel against the SVG that drawnHere() renders on the
// test's own thread.
class tst_artwork : public QObject {
    Q_OBJECT

private slots:
    // Started before anything asks for the map, as the program starts it.
    void initTestCase() { mAhead.emplace(); }
    void cleanupTestCase() { mAhead.reset(); }

    // The map drawn on the other thread, text and all, is the picture this thread draws.
    void cityMapDrawnAheadIsTheSamePicture()
    {
        // QImage's == also compares the formats, so both sides are brought to the one drawnHere()
        // uses; otherwise equal pictures could count as different.
        const QImage ahead = CityMapPicture().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        const QImage here = drawnHere(QStringLiteral(":/citymap.svg"), QSize(940, 660));
        QVERIFY(!here.isNull());
        QCOMPARE(ahead.size(), here.size());
        QVERIFY(ahead == here);
        QVERIFY2(colourCount(CityMapPicture()) > 3, "the map is blank");
    }

    void picturesHaveTheirSizes_data()
    {
        // The pictures are fetched while the table is being filled, so each row carries a finished
        // pixmap and the test itself only measures it.
        QTest::addColumn<QPixmap>("picture");
        QTest::addColumn<QSize>("size");
        QTest::newRow("city map") << CityMapPicture() << QSize(940, 660);
        QTest::newRow("finder item") << FinderItemPicture() << QSize(16, 16);
        // One row for each category, so an entry added to the catalogue is tested without a change
        // here.
        for (const Category& category : Catalogue())
            QTest::newRow(qPrintable(category.arrayName)) << CategoryIcon(category.arrayName)
                                                          << QSize(32, 32);
        // A name without a picture of its own must still give a full-sized, visible icon, not a
        // null pixmap.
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
        // No size is fixed for this picture, only that it exists and shows more than three
        // colours.
        QVERIFY(!picture.isNull());
        QVERIFY(colourCount(picture) > 3);
    }

    void categoryIconsAreDistinct()
    {
        QSet<QByteArray> seen;
        // The empty name gives the plain icon. A category whose image equals it has no drawing of
        // its own and fails below.
        const QImage plain = CategoryIcon(QString()).toImage();
        for (const Category& category : Catalogue()) {
            const QImage image = CategoryIcon(category.arrayName).toImage();
            QVERIFY2(image != plain, qPrintable(category.arrayName));
            // The byte array copies the pixels, so they stay in the set after the image is gone at
            // the end of the turn.
            const QByteArray bits(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes());
            QVERIFY2(!seen.contains(bits), qPrintable(category.arrayName));
            seen.insert(bits);
        }
    }

    void unknownNamesShareThePlainIcon()
    {
        // Compared by pixels, so the two names need not share one pixmap, only look the same.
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
        // The middle pixel must be fully opaque, so an icon that is transparent at its centre
        // fails even if it has enough colours.
        QCOMPARE(qAlpha(large.toImage().pixel(128, 128)), 255);
    }

    // The icon the build drew is, at every size, the SVG drawn at that size (not one size scaled).
    void programIconDrawnByTheBuildIsTheSvg()
    {
        QVERIFY2(QResource(QStringLiteral(":/programicon.argb32")).isValid(), "the build drew no icon");
        const QIcon icon = ProgramIcon();
        // The number is exact: a size added to or dropped from the icon must be changed here too.
        QCOMPARE(icon.availableSizes().size(), 8);
        for (const QSize& size : icon.availableSizes()) {
            // Asking for a size the icon itself lists avoids scaling, which would spoil a
            // comparison pixel by pixel.
            const QImage built = icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
            const QImage here = drawnHere(QStringLiteral(":/desktop/org.tolvarin.tolvarin.svg"), size);
            QVERIFY(!here.isNull());
            QCOMPARE(built.size(), size);
            QVERIFY2(built == here, qPrintable(QString::number(size.width())));
        }
    }

    void categoryIconsDrawnByTheBuildAreTheSvgs()
    {
        QStringList names{QString()}; // the plain one
        for (const Category& category : Catalogue())
            names << category.arrayName;
        for (const QString& name : names) {
            // The empty name maps to "icon_plain", others to their own: "usrMine" gives
            // "icon_usrMine", looked up below as :/icon_usrMine.argb32 and as :/icon_usrMine.svg.
            const QString stem = name.isEmpty() ? QStringLiteral("icon_plain") : QStringLiteral("icon_") + name;
            // Checked first, because the comparison below looks only at the resulting picture and
            // would not show that the drawn-ahead resource is absent.
            QVERIFY2(QResource(QStringLiteral(":/%1.argb32").arg(stem)).isValid(), qPrintable(stem));
            const QImage built = CategoryIcon(name).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
            const QImage here = drawnHere(QStringLiteral(":/%1.svg").arg(stem), QSize(32, 32));
            QVERIFY(!here.isNull());
            QVERIFY2(built == here, qPrintable(stem));
        }
    }

    void picturesAreRenderedOnce()
    {
        // Pixmaps rendered separately have different cache keys even when their pixels agree, so
        // equal keys mean that the second call returned the first one's pixmap.
        QCOMPARE(CityMapPicture().cacheKey(), CityMapPicture().cacheKey());
        QCOMPARE(CategoryIcon(QStringLiteral("usrMine")).cacheKey(),
                 CategoryIcon(QStringLiteral("usrMine")).cacheKey());
    }

private:
    // Optional, so that initTestCase() and cleanupTestCase() decide when it begins and ends, not
    // the test object's own lifetime.
    std::optional<CityMapAhead> mAhead;
};

QTEST_MAIN(tst_artwork)
#include "tst_artwork.moc"
