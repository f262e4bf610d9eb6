// Tolvarin's start: Qt's texts in Chinese, the store told how to find its database, the main
// window loaded (home page, captions, map), then shown maximised. The fonts and the likely
// database are read on short-lived threads meanwhile.
#include "fontsahead.h"
#include "frmmain.h"
#include "lazyiconstyle.h"
#include "startup.h"
#include "translations.h"

#include "base/artwork.h"
#include "base/banner.h"

#include <QApplication>
#include <QThreadPool>

int main(int argc, char* argv[])
{
    FontsAhead fonts;
    QApplication app(argc, argv);
    fonts.applicationMade();
    OpenLikelyDatabaseAhead();
    const CityMapAhead cityMap;
    QApplication::setStyle(new LazyIconStyle);
    // Qt converts the map picture on threads of its pool; they need not idle on for 30 s.
    QThreadPool::globalInstance()->setExpiryTimeout(200);
    QApplication::setApplicationName(QString::fromUtf8(kAppTitle));
    QApplication::setApplicationVersion(
        QStringLiteral("%1.%2.%3").arg(kAppMajor).arg(kAppMinor).arg(kAppRevision));
    // The menu entry's icon on every window, and its name, by which docks and task bars
    // match the windows to the entry.
    QApplication::setWindowIcon(ProgramIcon());
    QGuiApplication::setDesktopFileName(QStringLiteral("org.tolvarin.tolvarin"));

    InstallQtTranslations();
    installStartup();
    frmMain w;
    w.Form_Load();
    fonts.finish();
    w.showMaximized();
    w.prepareFirstFrame();
    return app.exec();
}
