// The embedded pictures, each rendered from its SVG once (or drawn by the build) and then
// handed out from a cache.
#include "artwork.h"

#include <QFile>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QResource>
#include <QSvgRenderer>

#include <cstring>
#include <future>

namespace {

const QSize kCityMapSize(940, 660);
// The sizes the program's icon is drawn at, as the build draws them (base/CMakeLists.txt).
constexpr int kProgramIconSides[] = {16, 22, 24, 32, 48, 64, 128, 256};
constexpr qsizetype kProgramIconBytes = 4 * (16 * 16 + 22 * 22 + 24 * 24 + 32 * 32 + 48 * 48 + 64 * 64 + 128 * 128 + 256 * 256);

// An image, not a pixmap, so that it can be drawn on any thread.
QImage renderImage(const QString& resource, const QSize& size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QSvgRenderer renderer(resource);
    if (renderer.isValid()) {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    }
    return image;
}

QPixmap render(const QString& resource, const QSize& size)
{
    return QPixmap::fromImage(renderImage(resource, size));
}

// The city map as the build drew it (drawcitymap.cpp), raw pixels: no text to draw and no fonts
// to wait for at start. Drawn here only if the build's pixels do not fit.
QImage cityMapImage()
{
    const QResource drawn(QStringLiteral(":/citymap.argb32"));
    const QByteArray pixels = drawn.isValid() ? drawn.uncompressedData() : QByteArray();
    QImage image(kCityMapSize, QImage::Format_ARGB32_Premultiplied);
    if (pixels.size() != image.sizeInBytes())
        return renderImage(QStringLiteral(":/citymap.svg"), kCityMapSize);
    std::memcpy(image.bits(), pixels.constData(), size_t(pixels.size()));
    return image;
}

// The city map being read on a thread of its own since CityMapAhead.
std::future<QImage>& cityMapAhead()
{
    static std::future<QImage> ahead;
    return ahead;
}

QPixmap rendered(const QString& resource, const QSize& size)
{
    static QHash<QString, QPixmap> cache;
    const auto found = cache.constFind(resource);
    if (found != cache.constEnd())
        return found.value();
    const QPixmap pixmap = render(resource, size);
    cache.insert(resource, pixmap);
    return pixmap;
}

} // namespace

CityMapAhead::CityMapAhead()
{
    std::future<QImage>& ahead = cityMapAhead();
    if (!ahead.valid()) {
        ahead = std::async(std::launch::async, [] { return cityMapImage(); });
    }
}

CityMapAhead::~CityMapAhead()
{
    std::future<QImage>& ahead = cityMapAhead();
    if (ahead.valid())
        ahead.wait();
}

QPixmap CityMapPicture()
{
    static const QPixmap picture = [] {
        std::future<QImage>& ahead = cityMapAhead();
        if (ahead.valid())
            return QPixmap::fromImage(ahead.get());
        return QPixmap::fromImage(cityMapImage());
    }();
    return picture;
}

QPixmap CategoryIcon(const QString& arrayName)
{
    static QHash<QString, QPixmap> cache;
    const auto found = cache.constFind(arrayName);
    if (found != cache.constEnd())
        return found.value();
    QString stem = QStringLiteral("icon_%1").arg(arrayName);
    if (arrayName.isEmpty() || !QFile::exists(QStringLiteral(":/%1.svg").arg(stem)))
        stem = QStringLiteral("icon_plain");
    // As the build drew it (drawcitymap.cpp); drawn here only if the build's pixels do not fit.
    const QSize size(32, 32);
    const QResource drawn(QStringLiteral(":/%1.argb32").arg(stem));
    const QByteArray pixels = drawn.isValid() ? drawn.uncompressedData() : QByteArray();
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    if (pixels.size() == image.sizeInBytes())
        std::memcpy(image.bits(), pixels.constData(), size_t(pixels.size()));
    else
        image = renderImage(QStringLiteral(":/%1.svg").arg(stem), size);
    const QPixmap picture = QPixmap::fromImage(image);
    cache.insert(arrayName, picture);
    return picture;
}

QPixmap AboutPicture()
{
    return rendered(QStringLiteral(":/about.svg"), QSize(192, 70));
}

QPixmap FinderItemPicture()
{
    return rendered(QStringLiteral(":/finder_item.svg"), QSize(16, 16));
}

QIcon ProgramIcon()
{
    static const QIcon icon = [] {
        // As the build drew them (drawcitymap.cpp), smallest first; drawn here only if the
        // build's pixels do not fit.
        const QResource drawn(QStringLiteral(":/programicon.argb32"));
        const QByteArray pixels = drawn.isValid() ? drawn.uncompressedData() : QByteArray();
        qsizetype at = 0;
        QIcon sizes;
        for (const int side : kProgramIconSides) {
            QImage image(QSize(side, side), QImage::Format_ARGB32_Premultiplied);
            if (pixels.size() == kProgramIconBytes) {
                std::memcpy(image.bits(), pixels.constData() + at, size_t(image.sizeInBytes()));
                at += image.sizeInBytes();
            } else {
                image = renderImage(QStringLiteral(":/desktop/org.tolvarin.tolvarin.svg"), QSize(side, side));
            }
            sizes.addPixmap(QPixmap::fromImage(image));
        }
        return sizes;
    }();
    return icon;
}
