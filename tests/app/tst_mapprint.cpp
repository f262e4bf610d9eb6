// The printed map of the board (打印地图… / 导出地图为 PDF…): the office's own picture printed
// from its tiles at the page's resolution, the icons on it, the whole map in map twips whatever
// the zoom, the view at its zoom; read back from the PDF with pdftoppm.
#include "app/frmmain.h"
#include "app/mapprintdialog.h"
#include "app/mapsheet.h"
#include "app/startup.h"
#include "app/storedmap.h"
#include "board/board.h"
#include "map/mapcontrol.h"
#include "map/mapnavigator.h"
#include "map/mappicture.h"
#include "map/picturetiles.h"
#include "map/scalebar.h"
#include "seamdoubles.h"
#include "store/currentdb.h"
#include "store/mappicturestore.h"
#include "tempdatabase.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QTest>
#include <memory>

namespace {

// The office's picture: 9,000 x 1,500 pixels, red on its left half, blue on its right, fine
// black lines one pixel wide every 30 columns in its top-left corner (columns 0 to 899, rows 0
// to 749).
constexpr int kWidth = 9000;
constexpr int kHeight = 1500;
const QColor kRed(200, 40, 40);
const QColor kBlue(40, 40, 200);

bool near(QRgb pixel, const QColor& colour, int within = 40)
{
    return std::abs(qRed(pixel) - colour.red()) <= within && std::abs(qGreen(pixel) - colour.green()) <= within
           && std::abs(qBlue(pixel) - colour.blue()) <= within;
}

// The smallest rectangle holding every pixel near colour.
QRect boundsOf(const QImage& image, const QColor& colour)
{
    QRect bounds;
    for (int y = 0; y < image.height(); y += 2) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (near(line[x], colour, 20))
                bounds |= QRect(x, y, 1, 1);
        }
    }
    return bounds;
}

} // namespace

class tst_MapPrint : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void wholeMapPrintsTheOwnPictureWholeAtAnyZoom();
    void viewPrintsThePictureAtThePagesResolution();
    void storedMapPrintsTheDatabasesOwnPicture();

private:
    // The window shown on a database with the office's picture, its tiles made, two hotels on it.
    void showOwnPicture();
    // The sheet written as a PDF and read back as a picture at dpi.
    QImage printed(const MapSheet& sheet, int dpi);

    std::unique_ptr<TempDatabase> mFolder;
    std::unique_ptr<InstalledDoubles> mDoubles;
    std::unique_ptr<frmMain> mWindow;
};

void tst_MapPrint::init()
{
    mFolder = std::make_unique<TempDatabase>(TempDatabase::Start::WithoutDatabase);
    qputenv("XDG_CACHE_HOME", QFile::encodeName(mFolder->filePath("cache")));
    mDoubles = std::make_unique<InstalledDoubles>();
    installStartup();
}

void tst_MapPrint::cleanup()
{
    mWindow.reset();
    mFolder.reset();
    mDoubles.reset();
}

void tst_MapPrint::showOwnPicture()
{
    mFolder->createDatabase();
    mWindow = std::make_unique<frmMain>();
    mWindow->resize(800, 600);
    mWindow->show();
    QVERIFY(QTest::qWaitForWindowExposed(mWindow.get()));
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    image.fill(kRed);
    QPainter painter(&image);
    painter.fillRect(kWidth / 2, 0, kWidth / 2, kHeight, kBlue);
    for (int x = 0; x < 900; x += 30)
        painter.fillRect(x, 0, 1, 750, Qt::black);
    painter.end();
    const QString path = mFolder->filePath("office.png");
    QVERIFY(image.save(path));
    MapPictureInfo info;
    info.fileName = "office.png";
    info.format = "PNG";
    info.width = kWidth;
    info.height = kHeight;
    info.georeference.metresPerPixel = 1.0;
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    MapPictureStore::write(gCurrentDb().connectionName(), info, &file);
    MapControl* control = mWindow->mapControl();
    control->followPicture();
    QTRY_VERIFY_WITH_TIMEOUT(!control->tilesPending() && !control->pyramidPath().isEmpty(), 60000);
    // A hotel on the red half beyond the lines, one on the blue half: both far beyond the part
    // of the map the window shows at its default view.
    const QPointF corner = mWindow->picMap()->pos();
    Board* board = mWindow->board();
    board->PlaceIcon(0, 1, QStringLiteral("红区酒店"), corner.x() + 2000 * 15, corner.y() + 1100 * 15, 540, 1095);
    board->PlaceIcon(0, 2, QStringLiteral("蓝区酒店"), corner.x() + 7000 * 15, corner.y() + 1100 * 15, 540, 1095);
}

QImage tst_MapPrint::printed(const MapSheet& sheet, int dpi)
{
    const QString pdf = mFolder->filePath("map.pdf");
    {
        QPdfWriter writer(pdf);
        writer.setResolution(300);
        if (!PrintMapSheet(writer, MapSheetPage{}, sheet))
            return QImage();
    }
    QProcess pdftoppm;
    pdftoppm.start("pdftoppm", {"-r", QString::number(dpi), "-png", "-singlefile", pdf, mFolder->filePath("page")});
    if (!pdftoppm.waitForFinished(60000) || pdftoppm.exitCode() != 0)
        return QImage();
    return QImage(mFolder->filePath("page.png")).convertToFormat(QImage::Format_RGB32);
}

void tst_MapPrint::wholeMapPrintsTheOwnPictureWholeAtAnyZoom()
{
    showOwnPicture();
    MapNavigator* navigator = mWindow->mapControl()->navigator();
    const QPointF corner = mWindow->picMap()->pos();
    // The same whole map at the default view, zoomed in, and zoomed out and panned.
    for (const double zoom : {1.0, 3.0, 0.5}) {
        navigator->showDefault();
        navigator->zoomAt(corner + QPointF(3000, 2000), zoom);
        navigator->panBy(QPointF(zoom == 0.5 ? 4000 : 0, 0));
        const MapSheet sheet = BoardMapSheet(*mWindow, MapSheetExtent::WholeMap, QStringLiteral("全图"), QString());
        QCOMPARE(sheet.area, QRectF(corner, QSizeF(kWidth * 15, kHeight * 15)));
        QCOMPARE(sheet.icons.size(), size_t(2));
        QCOMPARE(sheet.metresPerTwip, 1.0 / 15);
        const QImage page = printed(sheet, 60);
        QVERIFY(!page.isNull());
        // Both halves, side by side and as wide, the picture's shape (six times as wide as high).
        const QRect red = boundsOf(page, kRed);
        const QRect blue = boundsOf(page, kBlue);
        QVERIFY2(!red.isEmpty() && !blue.isEmpty(), qPrintable(QString::number(zoom)));
        QVERIFY(std::abs(red.width() - blue.width()) <= 3);
        QVERIFY(std::abs(red.right() + 1 - blue.left()) <= 2);
        QVERIFY(std::abs(red.top() - blue.top()) <= 2);
        const double shape = double(blue.right() - red.left()) / red.height();
        QVERIFY2(std::abs(shape - 6.0) < 0.3, qPrintable(QString::number(shape)));
        // Each hotel's picture over its half, where it stands: not the half's own colour there.
        const double perPixel = double(blue.right() - red.left()) / kWidth;
        for (const int x : {2000, 7000}) {
            const QPoint at(red.left() + int((x + 36) * perPixel), red.top() + int((1100 + 12) * perPixel));
            int other = 0;
            for (int dy = -2; dy <= 2; ++dy) {
                for (int dx = -2; dx <= 2; ++dx) {
                    const QRgb pixel = page.pixel(at + QPoint(dx, dy));
                    if (!near(pixel, x < 4500 ? kRed : kBlue, 30))
                        ++other;
                }
            }
            QVERIFY2(other >= 5, qPrintable(QStringLiteral("zoom %1, hotel at %2: %3").arg(zoom).arg(x).arg(other)));
        }
    }
}

void tst_MapPrint::viewPrintsThePictureAtThePagesResolution()
{
    showOwnPicture();
    MapNavigator* navigator = mWindow->mapControl()->navigator();
    const QPointF corner = mWindow->picMap()->pos();
    navigator->zoomAt(corner, 4.0);
    const MapSheet sheet = BoardMapSheet(*mWindow, MapSheetExtent::View, QStringLiteral("视图"), QString());
    // The view in map twips: from the picture's corner, a quarter of what the window shows.
    QVERIFY(std::abs(sheet.area.left() - corner.x()) < 1e-6);
    QVERIFY(sheet.area.width() < 900 * 15);
    QVERIFY(sheet.icons.empty());
    const QImage page = printed(sheet, 150);
    QVERIFY(!page.isNull());
    const QRect red = boundsOf(page, kRed);
    QVERIFY(!red.isEmpty());
    QVERIFY(boundsOf(page, kBlue).isEmpty());
    // Across a row of the red: the lines, each a picture pixel wide and black, not a grey blur
    // of a picture made smaller first.
    const int y = red.top() + red.height() / 3;
    const QRgb* line = reinterpret_cast<const QRgb*>(page.constScanLine(y));
    QList<int> starts;
    QList<int> widths;
    int darkest = 255;
    for (int x = red.left(); x <= red.right(); ++x) {
        const bool dark = qRed(line[x]) < 120;
        if (dark && (x == red.left() || qRed(line[x - 1]) >= 120)) {
            starts << x;
            widths << 0;
        }
        if (dark) {
            ++widths.last();
            darkest = std::min(darkest, qRed(line[x]));
        }
    }
    QVERIFY2(starts.size() >= 3, qPrintable(QString::number(starts.size())));
    const double spacing = double(starts.last() - starts.first()) / (starts.size() - 1);
    const double pixel = spacing / 30; // page pixels one picture pixel covers
    QVERIFY2(pixel > 3, qPrintable(QString::number(pixel)));
    for (const int width : widths)
        QVERIFY2(std::abs(width - pixel) <= 2, qPrintable(QStringLiteral("%1 wide, %2 a pixel").arg(width).arg(pixel)));
    QVERIFY2(darkest < 40, qPrintable(QString::number(darkest)));
}

void tst_MapPrint::storedMapPrintsTheDatabasesOwnPicture()
{
    // What tolvarin-export prints, without a window: the picture from the database.
    showOwnPicture();
    const std::vector<IconPlace> icons = {
        {QStringLiteral("usrHotel1"), QStringLiteral("红区酒店"), 1095 + 2000 * 15, 100 + 1100 * 15, 1095, 540},
        // Beyond the picture's right edge: the whole map reaches it.
        {QStringLiteral("usrBank1"), QStringLiteral("远处银行"), 1095 + 9100 * 15, 100 + 200 * 15, 1095, 540}};
    const MapSheet sheet = StoredMapSheet(gCurrentDb().connectionName(), icons, QStringLiteral("全图"), QString());
    QVERIFY(sheet.picture);
    QCOMPARE(sheet.picture->size(), QSize(kWidth, kHeight));
    QCOMPARE(sheet.pictureBox, QRectF(0, 0, kWidth * 15, kHeight * 15));
    QCOMPARE(sheet.icons.size(), size_t(2));
    QCOMPARE(sheet.area.right(), (9100 * 15 + 1095) * 1.0);
    QCOMPARE(sheet.metresPerTwip, 1.0 / 15);
    const QImage page = printed(sheet, 60);
    const QRect red = boundsOf(page, kRed);
    const QRect blue = boundsOf(page, kBlue);
    QVERIFY(!red.isEmpty() && !blue.isEmpty());
    QVERIFY(std::abs(red.width() - blue.width()) <= 3);
}

QTEST_MAIN(tst_MapPrint)
#include "tst_mapprint.moc"
