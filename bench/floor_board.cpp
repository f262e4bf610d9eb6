// The culling floor as a program of its own, for the black-box check: a maximised window that
// reads tblMap of the Data.mdb it is given with the plain SQLite C interface into one flat
// array before it shows, and paints the icons from it, leaving out those wholly covered. It
// follows the file as plainly as a program can: at the kernel's notice that the file was
// written it reads the array again and paints anew. Given a poll in milliseconds (a file on a
// share, whose other writers the kernel does not tell of), it reads the file's change counter
// in its header that often instead, and reads the array again when the counter moved.
#include "floormap.h"

#include "base/artwork.h"

#include <QApplication>
#include <QFile>
#include <QFileSystemWatcher>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <cstdlib>

namespace {

class FloorWindow : public QWidget {
public:
    FloorWindow(const QString& path, int pollMs) : mIcons(floormap::readIcons(path))
    {
        const auto reread = [this, path] {
            mIcons = floormap::readIcons(path);
            update();
        };
        if (pollMs > 0) {
            mCounter = changeCounter(path);
            QObject::connect(&mPoll, &QTimer::timeout, this, [this, path, reread] {
                const QByteArray now = changeCounter(path);
                if (now != mCounter) {
                    mCounter = now;
                    reread();
                }
            });
            mPoll.start(pollMs);
        } else {
            mWatcher.addPath(path);
            QObject::connect(&mWatcher, &QFileSystemWatcher::fileChanged, this, reread);
        }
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
    // SQLite's file change counter: four bytes at offset 24 of the header, moved by every commit.
    static QByteArray changeCounter(const QString& path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly) || !file.seek(24))
            return {};
        return file.read(4);
    }

    std::vector<floormap::Icon> mIcons;
    std::array<QPixmap, 10> mPictures;
    QFileSystemWatcher mWatcher;
    QTimer mPoll;
    QByteArray mCounter;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 2)
        return 2;
    FloorWindow window(QString::fromLocal8Bit(argv[1]), argc > 2 ? std::atoi(argv[2]) : 0);
    window.showMaximized();
    return app.exec();
}
