// One transition step of every effect at 3840x2160 (the procedure alone), 1920x1080 and 512x256,
// with a memcpy of the frame as the yardstick. Two measures: the procedure alone on a display that already holds the old
// picture, and the engine's whole step (background, old picture, transition).
#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <cstring>
#include <initializer_list>
#include <utility>
#include <vector>

#include "Bitmap32.h"
#include "Effect.h"
#include "PSEffect.h"

namespace {

TBitmap32 Picture(int w, int h, uint32_t seed)
{
    TBitmap32 b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            seed = seed * 1664525u + 1013904223u;
            b.SetPixel(x, y, 0xFF000000u | (seed >> 8));
        }
    return b;
}

void BM_Memcpy(benchmark::State& state)
{
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    std::vector<uint32_t> a(static_cast<size_t>(w) * h, 1), b(a.size());
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), a.size() * 4);
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(a.size()) * 4);
}

// The procedure at the middle step of a 200-step run, redrawn over the old picture each time.
void BM_Procedure(benchmark::State& state)
{
    const int index = static_cast<int>(state.range(0));
    const int w = static_cast<int>(state.range(1)), h = static_cast<int>(state.range(2));
    const TBitmap32 old = Picture(w, h, 1);
    const TBitmap32 fresh = Picture(w, h, 2);
    TBitmap32 display(w, h);
    const int steps = 200, step = 100;
    const int X = w / 2, Y = h / 2;  // the progress at step 100 of 200
    TTransitionProc proc = TransitionProcedure(index);
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(display.Bits(), old.Bits(), display.ByteCount());
        state.ResumeTiming();
        proc(display, fresh, w, h, X, Y, step, steps);
        benchmark::DoNotOptimize(display.Bits());
    }
    state.SetLabel(EffectTable()[static_cast<size_t>(index)].Name.toStdString());
}

// The engine's step as a player runs it, at three points of the run.
void BM_EngineStep(benchmark::State& state)
{
    const int index = static_cast<int>(state.range(0));
    const int w = static_cast<int>(state.range(1)), h = static_cast<int>(state.range(2));
    // Two opaque pictures through the loader, as a slide show has them.
    QTemporaryDir dir;
    const QString oldFile = dir.filePath("old.bmp"), newFile = dir.filePath("new.bmp");
    Picture(w, h, 1).ToImage().save(oldFile);
    Picture(w, h, 2).ToImage().save(newFile);
    TBitmapEffect engine;
    engine.SetSize(w, h);
    engine.LoadPicture(oldFile);
    engine.LoadPicture(newFile);
    engine.SetEffect(static_cast<uint8_t>(index));
    const int probe[] = {50, 100, 190};
    size_t k = 0;
    for (auto _ : state) {
        engine.SetStep(probe[k++ % 3]);
        benchmark::DoNotOptimize(engine.Output().Bits());
    }
    state.SetLabel(EffectTable()[static_cast<size_t>(index)].Name.toStdString());
}

void AddSizes(benchmark::internal::Benchmark* b, std::initializer_list<std::pair<int, int>> sizes)
{
    for (auto [w, h] : sizes)
        for (int index = 1; index <= 46; ++index)
            b->Args({index, w, h});
}

void Sizes(benchmark::internal::Benchmark* b) { AddSizes(b, {{1920, 1080}, {512, 256}}); }

// The engine's setup writes and loads two pictures per row, too slow at 4K for a short run.
void ProcedureSizes(benchmark::internal::Benchmark* b) { AddSizes(b, {{3840, 2160}, {1920, 1080}, {512, 256}}); }

}  // namespace

BENCHMARK(BM_Memcpy)->Args({3840, 2160})->Args({1920, 1080})->Args({512, 256})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Procedure)->Apply(ProcedureSizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EngineStep)->Apply(Sizes)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
