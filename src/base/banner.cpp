// The banner text, the home page and the database path offered when none is known.
#include "banner.h"

#include "modini.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QUrl>
#include <QWidget>

// TOLVARIN_DATA_FROM_BIN, set by the build, leads from the installed program's folder to its
// installed data folder ("../share/tolvarin").

QString AppBannerHead()
{
    return QStringLiteral("城市地图信息系统 ");
}

QString AppBannerTail()
{
    return QStringLiteral("Tolvarin");
}

QString AppBanner()
{
    return AppBannerHead() + AppBannerTail();
}

QString HomePageFile()
{
    const QString beside = AppFolder() + QStringLiteral("help/index.html");
    if (QFileInfo(beside).isFile())
        return beside;
    const QString installed = QDir::cleanPath(AppFolder() + QStringLiteral(TOLVARIN_DATA_FROM_BIN) +
                                              QStringLiteral("/help/index.html"));
    if (QFileInfo(installed).isFile())
        return installed;
    return beside;
}

QString HomePageAddress()
{
    // Encoded, so that a program folder with blanks or non-ASCII names stays one address.
    return QUrl::fromLocalFile(HomePageFile()).toString(QUrl::FullyEncoded);
}

void OpenHomePage()
{
    ShellOpen(HomePageAddress());
}

QString DefaultNetworkDatabasePath()
{
#ifdef Q_OS_WIN
    return QStringLiteral("\\\\cityserver\\tolvarin\\Data.mdb");
#else
    return QStringLiteral("/mnt/cityserver/tolvarin/Data.mdb");
#endif
}

QString StampedCaption(const QString& caption)
{
    const QString banner = AppBanner();
    return caption.contains(banner, Qt::CaseSensitive) ? caption : caption + QLatin1Char('-') + banner;
}

void StampCaptions()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows) {
        // Menus and tool tips are top-level widgets too, but no window the user names.
        const Qt::WindowType kind = window->windowType();
        if (kind != Qt::Window && kind != Qt::Dialog)
            continue;
        const QString caption = window->windowTitle();
        const QString stamped = StampedCaption(caption);
        if (stamped != caption)
            window->setWindowTitle(stamped);
    }
}
