// The culling floor as a program of its own, for the black-box check: a maximised window that
// reads tblMap of the Data.mdb it is given with the plain SQLite C interface into one flat
// array before it shows, and paints the icons from it, leaving out those wholly covered. It
// follows the file as plainly as a program can: at the kernel's notice that the file was
// written it reads the array again and paints anew.
#include "floormap.h"

#include "base/artwork.h"

#include <QApplication>
#include <QFileSystemWatcher>
#include <QPaintEvent>
#include <QPainter>
#include <QWidget>

namespace {

class FloorWindow : public QWidget {
public:
    explicit FloorWindow(const QString& path) : mIcons(floormap::readIcons(path))
    {
        mWatcher.addPath(path);
        QObject::connect(&mWatcher, &QFileSystemWatcher::fileChanged, this, [this, path] {
            mIcons = floormap::readIcons(path);
            update();
        });
        for (size_t k = 0; k < floormap::kArrayNames.size(); ++k)
            mPictures[k] = CategoryIcon(QString::fromLatin1(floormap::kArrayNames[k]));
        setWindowTitle(QStringLiteral("floor"));
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        painter.fillRect(event->rect(), Qt::white);
        floormap::paint(painter, mIcons, logicalDpiX() / 1440.0, event->rect(), mPictures);
    }

private:
    std::vector<floormap::Icon> mIcons;
    std::array<QPixmap, 10> mPictures;
    QFileSystemWatcher mWatcher;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 2)
        return 2;
    FloorWindow window(QString::fromLocal8Bit(argv[1]));
    window.showMaximized();
    return app.exec();
}
