// The application shell's costs, each beside a floor timed in the same run (counters
// floor_us and ratio): reading and writing UserDefault.ini beside plain file reads and
// atomic writes of the same bytes, and painting the map board beside drawing the bare picture.
#include "figures.h"

#include "base/artwork.h"
#include "map/mappicture.h"
#include "map/picturetiles.h"
#include "base/modini.h"
#include "app/scenelabel.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QImage>
#include <QPainter>
#include <QSaveFile>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

using Clock = std::chrono::steady_clock;

// Times the floor over as many iterations as the measured loop ran, and prints both.
void reportFloor(benchmark::State& state, double measuredSeconds,
                 const std::function<void()>& floor)
{
    const auto iterations = state.iterations();
    const auto start = Clock::now();
    for (benchmark::IterationCount i = 0; i < iterations; ++i)
        floor();
    const double floorSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    state.counters["us"] = 1e6 * measuredSeconds / double(iterations);
    state.counters["floor_us"] = 1e6 * floorSeconds / double(iterations);
    state.counters["ratio"] = floorSeconds > 0 ? measuredSeconds / floorSeconds : 0.0;
}

template <typename Op>
double timeLoop(benchmark::State& state, Op op)
{
    const auto start = Clock::now();
    for (auto _ : state)
        op();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A settings file with `lines` other keys in front of the one read and written.
QString makeSettings(const QTemporaryDir& dir, int lines)
{
    const QString path = dir.filePath(QStringLiteral("UserDefault.ini"));
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write("[UserDefault]\n");
    for (int i = 0; i < lines; ++i)
        file.write(QByteArray("Key") + QByteArray::number(i) + "=value of key " + QByteArray::number(i) + "\n");
    file.write("DataBaseFilePath=/mnt/cityserver/tolvarin/Data.mdb\n");
    return path;
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

void BM_ReadSetting(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = makeSettings(dir, int(state.range(0)));
    const QString key = QStringLiteral("DataBaseFilePath");
    const double measured = timeLoop(state, [&] { benchmark::DoNotOptimize(ReadSetting(key, path)); });
    // Floor: the same bytes read and the value found by a byte search, no parsing.
    reportFloor(state, measured, [&] {
        const QByteArray data = readAll(path);
        const qsizetype at = data.indexOf("DataBaseFilePath=");
        benchmark::DoNotOptimize(QString::fromUtf8(data.mid(at + 17, data.indexOf('\n', at) - at - 17)));
    });
}

void BM_WriteSetting(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = makeSettings(dir, int(state.range(0)));
    const QString key = QStringLiteral("DataBaseFilePath");
    int n = 0;
    const double measured = timeLoop(state, [&] {
        WriteSetting(key, QStringLiteral("/mnt/cityserver/tolvarin/%1/Data.mdb").arg(++n & 1), path);
    });
    // Floor: the same file read and written back whole through the same atomic replace.
    reportFloor(state, measured, [&] {
        const QByteArray data = readAll(path);
        QSaveFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(data);
        file.commit();
    });
}

// The board as the main window shows it at 96 dpi: picMap with Label1, lblNode, in twips.
struct Board96 {
    QGraphicsScene scene;
    QGraphicsView view;
    QImage target{1280, 960, QImage::Format_ARGB32_Premultiplied};
    Board96()
    {
        constexpr double scale = 1.0 / 15.0;
        scene.setSceneRect(0, 0, 1e7, 1e7);
        view.setScene(&scene);
        view.setTransform(QTransform::fromScale(scale, scale));
        auto* label = new SceneLabel(1215, 735);
        label->setPos(0, 360);
        label->setCaption(QStringLiteral("  您可以直接拖动图标到地图上,双击打开设置信息!"));
        scene.addItem(label);
        auto* map = new MapPicture();
        map->setPicture(std::make_unique<BuiltInPicture>(&CityMapPicture, QSize(940, 660)), 15.0);
        map->setPos(1095, 100);
        map->setWidth(17900);
        map->setHeight(14000);
        scene.addItem(map);
        auto* label1 = new SceneLabel(1335, 615, map);
        label1->setPos(4320, 0);
        label1->setOpaque(true);
    }
};

void BM_PaintBoard(benchmark::State& state)
{
    Board96 board;
    const QRectF source(0, 0, 1280 * 15.0, 960 * 15.0);
    const double measured = timeLoop(state, [&] {
        QPainter painter(&board.target);
        board.scene.render(&painter, QRectF(0, 0, 1280, 960), source);
    });
    // Floor: the window colour and the bare picture blitted at the same place.
    const QPixmap picture = CityMapPicture();
    reportFloor(state, measured, [&] {
        QPainter painter(&board.target);
        painter.fillRect(QRect(0, 0, 1280, 960), Qt::lightGray);
        painter.drawPixmap(73, 7, picture);
    });
}

} // namespace

BENCHMARK(BM_ReadSetting)->Arg(10)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WriteSetting)->Arg(10)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PaintBoard)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    FigureReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Each figure beside its floor: medians of the repetitions.
    std::printf("\n");
    const struct {
        const char* benchmark;
        const char* figure;
        const char* floor;
    } lines[] = {
        {"BM_ReadSetting/10", "ReadSetting, 10 other keys", "plain read and byte search"},
        {"BM_ReadSetting/1000", "ReadSetting, 1000 other keys", "plain read and byte search"},
        {"BM_WriteSetting/10", "WriteSetting, 10 other keys", "read and atomic rewrite"},
        {"BM_WriteSetting/1000", "WriteSetting, 1000 other keys", "read and atomic rewrite"},
        {"BM_PaintBoard", "painting the board", "the bare picture blitted"},
    };
    for (const auto& line : lines) {
        if (!reporter.has(line.benchmark))
            continue;
        std::printf("%-30s %10.1f us   beside %-28s %10.1f us   ratio %6.2f\n", line.figure,
                    reporter.counter(line.benchmark, "us"), line.floor,
                    reporter.counter(line.benchmark, "floor_us"), reporter.counter(line.benchmark, "ratio"));
    }
    benchmark::Shutdown();
    return 0;
}
