// The lazy standard icons: a menu bar and an icon asked for load no image-format plugin, and
// an icon drawn gives the base style's very pixels, for each kind of icon a window shows.
#include "app/lazyiconstyle.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QMainWindow>
#include <QMenuBar>
#include <QTest>

namespace {

// Whether any image-format plugin is mapped into this process.
bool imagePluginsLoaded()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return false;
    return maps.readAll().contains("/imageformats/");
}

} // namespace

class TestLazyIconStyle : public QObject {
    Q_OBJECT
private slots:
    void menuBarLoadsNoImagePlugin();
    void drawnIconIsTheBaseStylesIcon_data();
    void drawnIconIsTheBaseStylesIcon();
};

// First, before anything else in this process reads a picture.
void TestLazyIconStyle::menuBarLoadsNoImagePlugin()
{
    QVERIFY(!imagePluginsLoaded());
    auto* style = new LazyIconStyle;
    QApplication::setStyle(style);
    QMainWindow window;
    window.menuBar()->addMenu(QStringLiteral("文件(&F)"));
    window.resize(400, 300);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QIcon icon = style->standardIcon(QStyle::SP_MessageBoxWarning);
    QVERIFY(!imagePluginsLoaded());
    QVERIFY(!icon.isNull()); // asking what it is reads it
}

void TestLazyIconStyle::drawnIconIsTheBaseStylesIcon_data()
{
    QTest::addColumn<int>("which");
    QTest::newRow("warning") << int(QStyle::SP_MessageBoxWarning);
    QTest::newRow("question") << int(QStyle::SP_MessageBoxQuestion);
    QTest::newRow("critical") << int(QStyle::SP_MessageBoxCritical);
    QTest::newRow("extension arrow") << int(QStyle::SP_ToolBarHorizontalExtensionButton);
    QTest::newRow("folder") << int(QStyle::SP_DirIcon);
}

void TestLazyIconStyle::drawnIconIsTheBaseStylesIcon()
{
    QFETCH(int, which);
    const auto icon = QStyle::StandardPixmap(which);
    LazyIconStyle lazy;
    const QIcon mine = lazy.standardIcon(icon);
    const QIcon theirs = lazy.baseStyle()->standardIcon(icon);
    QCOMPARE(mine.availableSizes(), theirs.availableSizes());
    for (const int side : {16, 32, 64}) {
        QCOMPARE(mine.actualSize(QSize(side, side)), theirs.actualSize(QSize(side, side)));
        QCOMPARE(mine.pixmap(side).toImage(), theirs.pixmap(side).toImage());
    }
    // A copy of an icon not yet read reads the same.
    const QIcon copy = lazy.standardIcon(icon);
    const QIcon copied(copy);
    QCOMPARE(copied.pixmap(24).toImage(), theirs.pixmap(24).toImage());
}

QTEST_MAIN(TestLazyIconStyle)
#include "tst_lazyiconstyle.moc"
