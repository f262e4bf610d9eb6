// The banner, stamping it on window captions, and the home page handed to the shell.
#include "base/banner.h"
#include "base/modini.h"
#include "seamdoubles.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QWidget>
#include <memory>

// Window captions and the program folder are state of the whole process. So the widgets live only
// as long as their slot, and the folder a slot sets is taken back after it, failed or not. The
// home page is tested as a file path and as the address made from it, and both must lead to the
// same place.
class tst_banner : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { setAppFolderForTesting(QString()); }

    void bannerIsHeadThenTail()
    {
        QVERIFY(!AppBannerHead().isEmpty());
        QVERIFY(!AppBannerTail().isEmpty());
        QCOMPARE(AppBanner(), AppBannerHead() + AppBannerTail());
    }

    void stampAppendsTheBannerOnceToEveryWindow()
    {
        // The widgets are not shown; StampCaptions() has to reach hidden windows as well. Each
        // stands for one case: a plain caption, one that already holds the banner in its middle,
        // an empty one, one with the banner in other letters, and a menu.
        const QString banner = AppBanner();
        auto main = std::make_unique<QWidget>();
        main->setWindowTitle(QStringLiteral("城市基本信息"));
        auto holding = std::make_unique<QWidget>();
        holding->setWindowTitle(QStringLiteral("已有 ") + banner + QStringLiteral(" 标题"));
        auto dialog = std::make_unique<QDialog>();
        dialog->setWindowTitle(QString());
        auto otherCase = std::make_unique<QWidget>();
        // Upper case, unless the banner is all upper case already, then lower case. The banner
        // needs at least one letter with two cases for this caption to differ from it.
        otherCase->setWindowTitle(banner.toUpper() == banner ? banner.toLower() : banner.toUpper());
        const QString otherCaseBefore = otherCase->windowTitle();
        auto menu = std::make_unique<QMenu>(QStringLiteral("菜单"));

        StampCaptions();
        const QString mainAfter = QStringLiteral("城市基本信息-") + banner;
        QCOMPARE(main->windowTitle(), mainAfter);
        QCOMPARE(holding->windowTitle(), QStringLiteral("已有 ") + banner + QStringLiteral(" 标题"));
        // An empty caption is stamped too, hyphen included.
        QCOMPARE(dialog->windowTitle(), QStringLiteral("-") + banner);
        // The search is case-sensitive: a caption holding the banner in other letters is stamped.
        QCOMPARE(otherCase->windowTitle(), otherCaseBefore + QLatin1Char('-') + banner);
        // A menu is a window of its own to Qt, so it has to be left out on purpose: neither its
        // title nor its window title may change.
        QCOMPARE(menu->title(), QStringLiteral("菜单"));
        QCOMPARE(menu->windowTitle(), QString());

        // The second pass finds the banner in each caption and must add nothing, so stamping can
        // be repeated whenever new windows appear.
        StampCaptions();
        QCOMPARE(main->windowTitle(), mainAfter);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("-") + banner);
        QCOMPARE(otherCase->windowTitle(), otherCaseBefore + QLatin1Char('-') + banner);
    }

    void homePageIsTheHelpPageBesideTheProgram_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::newRow("plain") << "/opt/tolvarin";
        QTest::newRow("blank and Chinese in the path") << "/home/用户/my maps";
    }
    void homePageIsTheHelpPageBesideTheProgram()
    {
        QFETCH(QString, folder);
        setAppFolderForTesting(folder);
        const QString address = HomePageAddress();
        QVERIFY2(address.startsWith(QStringLiteral("file:///")), qPrintable(address));
        QVERIFY2(!address.contains(QLatin1Char(' ')), qPrintable(address));
        // Strict mode refuses characters that should have been escaped. The blank in "/home/用户/my
        // maps" has to arrive as %20, and toLocalFile() below turns it back.
        const QUrl url(address, QUrl::StrictMode);
        QVERIFY(url.isValid());
        QCOMPARE(url.toLocalFile(), folder + QStringLiteral("/help/index.html"));
    }

    // Run from its build or portable folder the program opens the help page beside it; run
    // installed (<prefix>/bin/tolvarin), the one in <prefix>/share/tolvarin/help.
    void homePageFindsTheInstalledHelpPage_data()
    {
        QTest::addColumn<bool>("beside");
        QTest::addColumn<bool>("installed");
        QTest::addColumn<QString>("expected"); // relative to the temporary root
        QTest::newRow("portable folder") << true << false << "usr/bin/help/index.html";
        QTest::newRow("installed") << false << true << "usr/share/tolvarin/help/index.html";
        QTest::newRow("both: the one beside the program") << true << true << "usr/bin/help/index.html";
        // With no page anywhere the path beside the program is still returned, though no such file
        // exists.
        QTest::newRow("neither: beside the program") << false << false << "usr/bin/help/index.html";
    }
    void homePageFindsTheInstalledHelpPage()
    {
        QFETCH(bool, beside);
        QFETCH(bool, installed);
        QFETCH(QString, expected);
        QTemporaryDir root;
        // Made for every row, even when no page goes beside the program, since it serves as the
        // program's folder below.
        QVERIFY(QDir(root.path()).mkpath(QStringLiteral("usr/bin")));
        // A QVERIFY that fails in here leaves only the lambda; the failure is recorded, but the
        // slot goes on.
        const auto page = [&](const QString& folder) {
            QVERIFY(QDir(root.path()).mkpath(folder));
            QFile file(root.filePath(folder + QStringLiteral("/index.html")));
            // Opening for writing creates an empty file, which is enough because only its presence
            // matters.
            QVERIFY(file.open(QIODevice::WriteOnly));
        };
        if (beside)
            page(QStringLiteral("usr/bin/help"));
        // The macro is a path relative to the bin folder. For the "installed" row to hold, it has
        // to lead from usr/bin to usr/share/tolvarin.
        if (installed)
            page(QStringLiteral("usr/bin/") + QStringLiteral(TOLVARIN_DATA_FROM_BIN) +
                 QStringLiteral("/help"));
        setAppFolderForTesting(root.filePath(QStringLiteral("usr/bin")));
        // The path may still contain ".." steps out of the bin folder; cleaned, it can be compared
        // with the expected text.
        QCOMPARE(QDir::cleanPath(HomePageFile()), root.filePath(expected));
        QCOMPARE(QUrl(HomePageAddress()).toLocalFile(), QDir::cleanPath(HomePageFile()));
    }

    void openHomePageHandsTheAddressToTheShell()
    {
        // Has to exist before OpenHomePage() is called, so that the call ends in the double's
        // lists and no browser opens.
        InstalledDoubles doubles;
        QTemporaryDir dir;
        setAppFolderForTesting(dir.path());
        OpenHomePage();
        // Comparing the whole list also proves that the address was handed over exactly once.
        QCOMPARE(doubles.shell.opened, QStringList{HomePageAddress()});
        QVERIFY(doubles.shell.started.isEmpty());
    }

    void defaultNetworkPathNamesASharedDatabase()
    {
        const QString path = DefaultNetworkDatabasePath();
        QVERIFY(path.endsWith(QStringLiteral("Data.mdb")));
        // A share path with two leading backslashes is accepted separately, because QDir does not
        // count it as absolute on Linux.
        QVERIFY(QDir::isAbsolutePath(path) || path.startsWith(QStringLiteral("\\\\")));
    }
};

QTEST_MAIN(tst_banner)
#include "tst_banner.moc"
