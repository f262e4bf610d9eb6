// A headless desk for the many-desks benchmark: desk_follower ADDRESS follows the map on the
// server database at ADDRESS as a copy of the program does (the board's store, its change
// feed, each told key's row read back) and prints "ready" once it listens, then for every key
// it has read back "seen KEY NS" (CLOCK_MONOTONIC nanoseconds, which every process on the
// machine shares). It ends when its standard input closes.
#include "board/currentdbmapstore.h"
#include "store/changefeed.h"
#include "store/currentdb.h"
#include "store/storeerror.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cstdio>
#include <ctime>
#include <optional>
#include <unistd.h>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: desk_follower ADDRESS\n");
        return 2;
    }
    const QString address = QString::fromLocal8Bit(argv[1]);
    setDatabaseLocator([address] { return std::optional<QString>(address); });
    int status = 0;
    {
        CurrentDbMapStore store(gCurrentDb);
        ChangeFeed* feed = nullptr;
        try {
            feed = store.changeFeed();
            feed->start();
        } catch (const StoreError& e) {
            std::fprintf(stderr, "desk_follower: %s\n", e.message().toLocal8Bit().constData());
            return 1;
        }
        QObject::connect(feed, &ChangeFeed::mapKeysChanged, [&store](const QStringList& keys) {
            try {
                for (const StoredMapRow& row : store.readMapRows(keys)) {
                    timespec t{};
                    clock_gettime(CLOCK_MONOTONIC, &t);
                    std::printf("seen %s %lld\n", row.ctlName.toUtf8().constData(),
                                (long long)t.tv_sec * 1000000000LL + t.tv_nsec);
                }
            } catch (const StoreError& e) {
                std::printf("error %s\n", e.message().toUtf8().constData());
            }
            std::fflush(stdout);
        });
        QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
        QObject::connect(&input, &QSocketNotifier::activated, [&input] {
            char buffer[64];
            if (read(STDIN_FILENO, buffer, sizeof buffer) <= 0) {
                input.setEnabled(false);
                QCoreApplication::quit();
            }
        });
        std::printf("ready\n");
        std::fflush(stdout);
        status = app.exec();
        feed->stop();
    }
    resetCurrentDbForTesting();
    return status;
}
