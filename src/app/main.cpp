// Tolvarin's start: the store is told how to find its database, the main window loads (home
// page, captions, map), then shows maximised.
#include "frmmain.h"
#include "startup.h"

#include "base/artwork.h"
#include "base/banner.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromUtf8(kAppTitle));
    QApplication::setApplicationVersion(
        QStringLiteral("%1.%2.%3").arg(kAppMajor).arg(kAppMinor).arg(kAppRevision));
    // The menu entry's icon on every window, and its name, by which docks and task bars
    // match the windows to the entry.
    QApplication::setWindowIcon(ProgramIcon());
    QGuiApplication::setDesktopFileName(QStringLiteral("org.tolvarin.tolvarin"));

    installStartup();
    frmMain w;
    w.Form_Load();
    w.showMaximized();
    return app.exec();
}
