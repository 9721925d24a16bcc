// The screen's frame tick: four picture windows composed into a 1920x1080 frame and into a
// 4096x256 canvas, and how late the 40 ms timer fires over 500 ticks on a real event loop.
#include <QCoreApplication>
#include <QRect>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <vector>

#include "BenchLoad.h"
#include "FourWindowScreen.h"
#include "LEDView.h"

namespace {

using bench::FourWindowScreen;
using bench::PlayForm;

void BM_FrameTick(benchmark::State& state)
{
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    PlayForm form(w, h);
    auto view = FourWindowScreen(w, h, form);
    view->StopPlay();  // ticks are driven here, not by the timer
    int frames = 0;
    view->OnFrame.Add([&](TBitmap32&) { ++frames; });
    for (auto _ : state) {
        view->FrameTick();
        benchmark::DoNotOptimize(view->FrameBitmap().Bits());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(w) * h);
    state.counters["frames"] = frames;
}
BENCHMARK(BM_FrameTick)->Args({1920, 1080})->Args({3840, 2160})->Args({4096, 256})->Unit(benchmark::kMillisecond);

// How late the 40 ms timer fires, with the 1080p composition running in each tick.
void BM_TickJitter(benchmark::State& state)
{
    constexpr int kTicks = 500;
    for (auto _ : state) {
        PlayForm form(1920, 1080);
        auto view = FourWindowScreen(1920, 1080, form);
        const auto at = bench::RecordTicks(*view, kTicks);
        view->StopPlay();
        bench::ReportTickLateness(state, at, 40.0);
    }
    ReportLoad(state);
}
BENCHMARK(BM_TickJitter)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
