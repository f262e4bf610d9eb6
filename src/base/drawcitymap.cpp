// Run by the build, not shipped: draws an SVG of resources/ once into the raw pixels the program
// embeds (ARGB32, premultiplied, row after row; several sizes one after another, in the order
// given), so that no start draws it: the city map's text would wait on the fonts, and the
// program's icon at its eight sizes costs more than the window it is put on.
// Usage: drawcitymap SVG OUT WIDTH HEIGHT [WIDTH HEIGHT ...]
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
    if (argc < 5 || (argc - 3) % 2 != 0) {
        std::fprintf(stderr, "usage: drawcitymap SVG OUT WIDTH HEIGHT [WIDTH HEIGHT ...]\n");
        return 2;
    }
    QSvgRenderer renderer(QString::fromLocal8Bit(argv[1]));
    if (!renderer.isValid()) {
        std::fprintf(stderr, "drawcitymap: cannot draw %s\n", argv[1]);
        return 1;
    }
    QSaveFile out(QString::fromLocal8Bit(argv[2]));
    if (!out.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "drawcitymap: cannot write %s\n", argv[2]);
        return 1;
    }
    for (int at = 3; at + 1 < argc; at += 2) {
        const QSize size(QByteArray(argv[at]).toInt(), QByteArray(argv[at + 1]).toInt());
        if (size.isEmpty()) {
            std::fprintf(stderr, "drawcitymap: no size %s x %s\n", argv[at], argv[at + 1]);
            return 2;
        }
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
        }
        if (out.write(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes()) != image.sizeInBytes()) {
            std::fprintf(stderr, "drawcitymap: cannot write %s\n", argv[2]);
            return 1;
        }
    }
    if (!out.commit()) {
        std::fprintf(stderr, "drawcitymap: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
