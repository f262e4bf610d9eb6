// tolvarin-newdb PATH|URI: creates an empty Tolvarin database at PATH, or its tables in the
// empty server database a postgresql:// URI names; never overwrites a file or a database that
// already holds them.
#include "store/engines.h"
#include "store/schema.h"
#include "store/storeerror.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStringList>
#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    static const char usage[] = "usage: tolvarin-newdb PATH\n"
                                "       tolvarin-newdb postgresql://[HOST][:PORT]/DBNAME[?PARAMETERS]\n";
    if (args.size() == 2 && (args.at(1) == QLatin1String("--help") || args.at(1) == QLatin1String("-h"))) {
        std::fputs(usage, stdout);
        return 0;
    }
    // An option is never taken for a file's name (a file named so is given as ./-name).
    if (args.size() != 2 || args.at(1).isEmpty() || args.at(1).startsWith(QLatin1Char('-'))) {
        std::fputs(usage, stderr);
        return 2;
    }
    const QString path = args.at(1);
    if (!IsServerAddress(path) && QFileInfo(path).exists()) {
        std::fprintf(stderr, "tolvarin-newdb: %s already exists; it is left as it is.\n",
                     qPrintable(path));
        return 1;
    }
    try {
        CreateEmptyDatabase(path);
    } catch (const StoreError& e) {
        std::fprintf(stderr, "tolvarin-newdb: %s\n", e.message().toLocal8Bit().constData());
        return 1;
    }
    return 0;
}
