// The embedded pictures, each rendered from its SVG once and then handed out from a cache.
#include "artwork.h"

#include <QFile>
#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

namespace {

QPixmap render(const QString& resource, const QSize& size)
{
    QPixmap pixmap(size);
    pixmap.fill(Qt::transparent);
    QSvgRenderer renderer(resource);
    if (renderer.isValid()) {
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    }
    return pixmap;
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

QPixmap CityMapPicture()
{
    return rendered(QStringLiteral(":/citymap.svg"), QSize(940, 660));
}

QPixmap CategoryIcon(const QString& arrayName)
{
    const QString resource = QStringLiteral(":/icon_%1.svg").arg(arrayName);
    if (!arrayName.isEmpty() && QFile::exists(resource))
        return rendered(resource, QSize(32, 32));
    return rendered(QStringLiteral(":/icon_plain.svg"), QSize(32, 32));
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
        QIcon sizes;
        for (const int side : {16, 22, 24, 32, 48, 64, 128, 256})
            sizes.addPixmap(render(QStringLiteral(":/desktop/org.tolvarin.tolvarin.svg"), QSize(side, side)));
        return sizes;
    }();
    return icon;
}
