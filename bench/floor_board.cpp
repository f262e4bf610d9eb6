// The culling floor as a program of its own, for the black-box check: a maximised window that
// reads tblMap of the Data.mdb it is given with the plain SQLite C interface into one flat
// array before it shows, and paints the icons from it, leaving out those wholly covered.
#include "floormap.h"

#include "base/artwork.h"

#include <QApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QWidget>

namespace {

class FloorWindow : public QWidget {
public:
    explicit FloorWindow(std::vector<floormap::Icon> icons) : mIcons(std::move(icons))
    {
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
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 2)
        return 2;
    FloorWindow window(floormap::readIcons(QString::fromLocal8Bit(argv[1])));
    window.showMaximized();
    return app.exec();
}
