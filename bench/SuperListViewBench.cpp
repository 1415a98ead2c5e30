// 100,000 rows fed into a shown list view the way a scan feeds it: batches of
// 1,000 rows per pass of the event loop, then FlushAll when the feed ends.
// Bar: no gap between ticks of a 5 ms timer over 100 ms while rows arrive,
// and every row in the list within 2 s. Runs on the offscreen platform.
#include "SuperListView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>

namespace {

constexpr int kRows = 100000;
constexpr int kRowsPerPass = 1000;

struct TFeedResult {
    double totalMs = 0;
    double longestGapMs = 0;
};

TFeedResult FeedRows() {
    QWidget window;
    auto* list = new TSuperListView(&window);
    list->Model().SetColumns({"Name", "Key", "Data"});
    window.resize(800, 600);
    list->resize(800, 600);
    window.show();

    QElapsedTimer clock;
    clock.start();
    qint64 lastTick = 0;
    double longestGap = 0;
    QTimer probe;
    probe.setInterval(5);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longestGap = std::max(longestGap, static_cast<double>(now - lastTick));
        lastTick = now;
    });
    probe.start();

    int fed = 0;
    QTimer feeder;
    feeder.setInterval(0);
    QObject::connect(&feeder, &QTimer::timeout, [&] {
        for (int i = 0; i < kRowsPerPass && fed < kRows; ++i, ++fed)
            list->AddItemValues(
                "Program " + std::to_string(fed),
                {"HKEY_LOCAL_MACHINE\\Software\\Vendor\\Product " + std::to_string(fed),
                 "C:\\Program Files\\Vendor\\app" + std::to_string(fed) + ".exe"});
        if (fed == kRows) {
            feeder.stop();
            list->FlushAll();
        }
    });
    feeder.start();
    while (list->Model().Count() < kRows && clock.elapsed() < 20000)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    TFeedResult result;
    result.totalMs = static_cast<double>(clock.elapsed());
    // The gap up to the last tick, and the one still open at the end.
    result.longestGapMs = std::max(longestGap, static_cast<double>(clock.elapsed() - lastTick));
    if (list->Model().Count() < kRows) result.totalMs = -1;
    return result;
}

void BM_SuperListViewFeed100k(benchmark::State& state) {
    TFeedResult last;
    for (auto _ : state) {
        last = FeedRows();
        state.SetIterationTime(last.totalMs / 1000.0);
    }
    state.counters["total_ms"] = last.totalMs;
    state.counters["longest_gap_ms"] = last.longestGapMs;
    if (last.totalMs < 0) state.SkipWithError("not every row arrived within 20 s");
}
BENCHMARK(BM_SuperListViewFeed100k)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
