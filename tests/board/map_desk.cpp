// Test helper: another desk on the same database, in a process of its own.
//   map_desk PATH move KEY COUNT TAG   moves the icon of KEY COUNT times, each time from the
//       row as it has just read it to Left = Top = TAG * 10000 + n, ensuring its record in
//       the move's transaction as a release does; prints "moved FROM TO" (Left values),
//       "changed" or "failed REASON" per attempt.
//   map_desk PATH rename KEY COUNT TAG renames the icon of KEY COUNT times as the record form
//       does (its row's caption where it still has the one just read, and the hotel record of
//       that name, in one transaction), to "TAG号n"; prints "renamed NAME", "changed" or
//       "failed REASON" per attempt.
// Exits 0 when it ran to the end (failed attempts included), 2 on wrong use.
#include "board/currentdbmapstore.h"
#include "store/currentdb.h"
#include "store/storeerror.h"
#include "store/transaction.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QThread>
#include <cstdio>

namespace {

void say(const QString& line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

// A short pause, as between a person's press and release.
void pause()
{
    QThread::usleep(QRandomGenerator::global()->bounded(200, 3000));
}

void move(CurrentDbMapStore& store, const QString& key, int count, int tag)
{
    for (int n = 1; n <= count; ++n) {
        try {
            const std::vector<StoredMapRow> rows = store.readMapRows(QStringList{key});
            if (rows.empty()) {
                say(QStringLiteral("failed no row"));
                continue;
            }
            const StoredMapRow& row = rows.front();
            MapRow read{key, row.itemName.toString()};
            storedSingle(row.top, &read.top);
            storedSingle(row.left, &read.left);
            storedSingle(row.height, &read.height);
            storedSingle(row.width, &read.width);
            pause();
            const float to = float(tag * 10000 + n);
            const MapStore::MoveResult result = store.moveMapRow(read, to, to, [&] {
                store.ensureCategoryRecord(QStringLiteral("酒店宾馆"), QStringLiteral("名称"),
                                           read.itemName);
            });
            if (result == MapStore::MoveResult::Moved)
                say(QStringLiteral("moved %1 %2").arg(double(read.left), 0, 'f', 0).arg(double(to), 0, 'f', 0));
            else
                say(QStringLiteral("changed"));
        } catch (const StoreError& e) {
            say(QStringLiteral("failed ") + e.message().simplified());
        }
    }
}

void rename(CurrentDbMapStore& store, const QString& key, int count, int tag)
{
    clsCurrentDb& db = gCurrentDb();
    for (int n = 1; n <= count; ++n) {
        const QString name = QStringLiteral("%1号%2").arg(tag).arg(n);
        try {
            // As the record form's update: the row's caption, where it still has the one just
            // read, then the record, one transaction.
            Transaction transaction(db.connectionName());
            const QString old = store.captionOfKey(key);
            const MapStore::RenameResult result = store.renameMapRows(key, old, name);
            if (result != MapStore::RenameResult::Renamed) {
                say(QStringLiteral("changed"));
                continue;
            }
            pause();
            db.ExeSql(QStringLiteral("update [酒店宾馆] set [名称]=? where [名称]=?"), {name, old});
            transaction.commit();
            say(QStringLiteral("renamed ") + name);
        } catch (const StoreError& e) {
            say(QStringLiteral("failed ") + e.message().simplified());
        }
        pause();
    }
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 6 || (args.at(2) != QLatin1String("move") && args.at(2) != QLatin1String("rename"))) {
        std::fprintf(stderr, "usage: map_desk PATH move|rename KEY COUNT TAG\n");
        return 2;
    }
    const QString path = args.at(1);
    setDatabaseLocator([path] { return std::optional<QString>(path); });
    const QString key = args.at(3);
    const int count = args.at(4).toInt();
    const int tag = args.at(5).toInt();
    {
        CurrentDbMapStore store(gCurrentDb);
        if (args.at(2) == QLatin1String("move"))
            move(store, key, count, tag);
        else
            rename(store, key, count, tag);
    }
    // The shared connection goes before Qt Sql's own registry does.
    resetCurrentDbForTesting();
    return 0;
}
