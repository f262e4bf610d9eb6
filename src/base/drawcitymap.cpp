// Run by the build, not shipped: draws resources/citymap.svg once into the raw pixels the
// program embeds (ARGB32, premultiplied, row after row), so that no start draws its text and
// waits on the fonts for it. Usage: drawcitymap SVG OUT WIDTH HEIGHT
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSaveFile>
#include <QSvgRenderer>

#include <cstdio>

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 5) {
        std::fprintf(stderr, "usage: drawcitymap SVG OUT WIDTH HEIGHT\n");
        return 2;
    }
    const QSize size(QByteArray(argv[3]).toInt(), QByteArray(argv[4]).toInt());
    QSvgRenderer renderer(QString::fromLocal8Bit(argv[1]));
    if (!renderer.isValid() || size.isEmpty()) {
        std::fprintf(stderr, "drawcitymap: cannot draw %s\n", argv[1]);
        return 1;
    }
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    }
    QSaveFile out(QString::fromLocal8Bit(argv[2]));
    if (!out.open(QIODevice::WriteOnly)
        || out.write(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes()) != image.sizeInBytes()
        || !out.commit()) {
        std::fprintf(stderr, "drawcitymap: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
