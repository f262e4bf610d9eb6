// Test helper: map_claimer PATH COUNT TAG PAUSE_MS [BATCH] stores COUNT new hotels through the
// board's store as one copy of the program does, numbering from its own memory and claiming
// each key in the database (BATCH keys at once, as an import does, when given above 1),
// PAUSE_MS between two claims (as a person places them); prints every index it got, one a
// line, and exits 0 only when all were stored.
#include "board/currentdbmapstore.h"
#include "store/currentdb.h"
#include "store/storeerror.h"

#include <QCoreApplication>
#include <QSet>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <vector>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5 && args.size() != 6) {
        std::fprintf(stderr, "usage: map_claimer PATH COUNT TAG PAUSE_MS [BATCH]\n");
        return 2;
    }
    const QString path = args.at(1);
    const int count = args.at(2).toInt();
    const float tag = args.at(3).toFloat();
    const int pauseMs = args.at(4).toInt();
    const int batch = args.size() == 6 ? std::max(1, args.at(5).toInt()) : 1;
    setDatabaseLocator([path] { return std::optional<QString>(path); });
    try {
        CurrentDbMapStore store(gCurrentDb);
        QSet<int> mine;
        int next = 1; // the toolbox icon's index: one past this copy's own highest icon
        for (int n = 1; n <= count; n += batch) {
            std::vector<int> got;
            if (batch > 1) {
                std::vector<MapRow> rows;
                for (int k = 0; k < batch && n + k <= count; ++k)
                    rows.push_back({QString(), QString(), float(n + k), tag, 540.0f, 1095.0f});
                // The caption of an index is only known once it is claimed: set after.
                got = store.claimMapRows(QStringLiteral("usrHotel"), rows, next, 32766,
                                         [&mine](int i) { return !mine.contains(i); });
                for (int index : got) {
                    store.upsertMapRow({QStringLiteral("usrHotel%1").arg(index),
                                        QStringLiteral("酒店宾馆%1").arg(index + 1), 0.0f, tag, 540.0f, 1095.0f});
                }
            } else {
                got.push_back(store.claimMapRow(
                    next, 32766, [&mine](int i) { return !mine.contains(i); },
                    [&](int i) {
                        return MapRow{QStringLiteral("usrHotel%1").arg(i),
                                      QStringLiteral("酒店宾馆%1").arg(i + 1), float(n), tag, 540.0f,
                                      1095.0f};
                    }));
            }
            if (got.empty() || got.front() < 0) {
                std::fprintf(stderr, "map_claimer: no free index\n");
                return 1;
            }
            for (int index : got) {
                mine.insert(index);
                std::printf("%d\n", index);
            }
            next = got.back() + 1;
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
