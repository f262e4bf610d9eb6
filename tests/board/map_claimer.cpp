// Test helper: map_claimer PATH COUNT TAG PAUSE_MS stores COUNT new hotels through the board's
// store as one copy of the program does, numbering from its own memory and claiming each key
// in the database, PAUSE_MS between two (as a person places them); prints every index it got,
// one a line, and exits 0 only when all were stored.
#include "board/currentdbmapstore.h"
#include "store/currentdb.h"
#include "store/storeerror.h"

#include <QCoreApplication>
#include <QSet>
#include <QThread>
#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5) {
        std::fprintf(stderr, "usage: map_claimer PATH COUNT TAG PAUSE_MS\n");
        return 2;
    }
    const QString path = args.at(1);
    const int count = args.at(2).toInt();
    const float tag = args.at(3).toFloat();
    const int pauseMs = args.at(4).toInt();
    setDatabaseLocator([path] { return std::optional<QString>(path); });
    try {
        CurrentDbMapStore store(gCurrentDb);
        QSet<int> mine;
        int next = 1; // the toolbox icon's index: one past this copy's own highest icon
        for (int n = 1; n <= count; ++n) {
            const int got = store.claimMapRow(
                next, 32766, [&mine](int i) { return !mine.contains(i); },
                [&](int i) {
                    return MapRow{QStringLiteral("usrHotel%1").arg(i),
                                  QStringLiteral("酒店宾馆%1").arg(i + 1), float(n), tag, 540.0f,
                                  1095.0f};
                });
            if (got < 0) {
                std::fprintf(stderr, "map_claimer: no free index\n");
                return 1;
            }
            mine.insert(got);
            next = got + 1;
            std::printf("%d\n", got);
            QThread::msleep(pauseMs);
        }
    } catch (const StoreError& e) {
        std::fprintf(stderr, "map_claimer: %s\n", e.message().toLocal8Bit().constData());
        resetCurrentDbForTesting();
        return 1;
    }
    std::fflush(stdout);
    // The shared connection goes before Qt Sql's own registry does.
    resetCurrentDbForTesting();
    return 0;
}
