// Test helper: store_exit PATH opens the shared database on the file at PATH and ends the
// process through exit(), as Qt does when the X server the program shows on goes away; its
// exit code is 0 only when that end ran through.
#include "store/currentdb.h"
#include "store/storeerror.h"

#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: store_exit PATH\n");
        return 2;
    }
    const QString path = args.at(1);
    setDatabaseLocator([path]() -> std::optional<QString> { return path; });
    try {
        gCurrentDb().ExeSql(QStringLiteral("SELECT 1"));
    } catch (const StoreError& e) {
        std::fprintf(stderr, "store_exit: %s\n", qPrintable(e.message()));
        return 3;
    }
    std::exit(0);
}
