// Gradient index maps and the per-frame fill from them, against a plain copy of the same frame.
#include "G32_Interface.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

namespace {

constexpr int kFrameW = 1920, kFrameH = 1080;

void BM_BuildSpiralIndexMap512(benchmark::State& state)
{
    TArrayOfFixed map;
    for (auto _ : state) {
        BuildSpiralIndexMap(512, 512, 17, map, true);
        benchmark::DoNotOptimize(map.data());
    }
    // An item is one pixel, 262144 per iteration, so the reported rate is pixels per second.
    state.SetItemsProcessed(state.iterations() * 512 * 512);
}
BENCHMARK(BM_BuildSpiralIndexMap512)->Unit(benchmark::kMillisecond);

void BM_BuildConicIndexMap512(benchmark::State& state)
{
    TArrayOfFixed map;
    for (auto _ : state) {
        BuildConicIndexMap(512, 512, 17, map);
        benchmark::DoNotOptimize(map.data());
    }
    state.SetItemsProcessed(state.iterations() * 512 * 512);
}
BENCHMARK(BM_BuildConicIndexMap512)->Unit(benchmark::kMillisecond);

// Converts to floating-point seconds before dividing, so nothing is truncated: 30 ms over 10
// iterations gives 0.003. The iteration count must not be zero.
double MeanSeconds(std::chrono::steady_clock::duration total, int64_t iterations)
{
    return std::chrono::duration<double>(total).count() / static_cast<double>(iterations);
}

// One run times the fill and a memcpy of the same 1920x1080x4 frame in alternation, so both see
// the same machine state, and reports their ratio.
void BM_FillFromIndexMap1080p(benchmark::State& state)
{
    const TArrayOfColor32 colors = {0xFFFF0000, 0xFFFFFF00, 0xFF00FF00, 0xFF00FFFF,
                                    0xFF0000FF, 0xFFFF00FF, 0xFFFF0000};
    TArrayOfFixed map;
    // The map is built for a given number of colours, so the count passed here has to match the
    // array handed to FillFromIndexMap.
    BuildSpiralIndexMap(kFrameW, kFrameH, static_cast<int>(colors.size()), map, true);
    TBitmap32 frame(kFrameW, kFrameH);
    // The copy buffers take their length from the map, while memcpy takes its byte count from the
    // frame. This relies on one map entry per pixel: 1920 x 1080 x 4 = 8294400 bytes.
    std::vector<TColor32> copySrc(map.size(), 0x12345678), copyDst(map.size());
    const size_t bytes = frame.ByteCount();

    std::chrono::steady_clock::duration fillTime{}, copyTime{};
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        FillFromIndexMap(frame, map, colors);
        // Forces the pending writes out to memory before the clock is read, so the compiler can't
        // drop the work or move it past the time stamp.
        benchmark::ClobberMemory();
        auto t1 = std::chrono::steady_clock::now();
        std::memcpy(copyDst.data(), copySrc.data(), bytes);
        benchmark::ClobberMemory();
        auto t2 = std::chrono::steady_clock::now();
        fillTime += t1 - t0;
        copyTime += t2 - t1;
    }
    const double fill = MeanSeconds(fillTime, state.iterations());
    const double copy = MeanSeconds(copyTime, state.iterations());
    // The time the framework reports covers fill and copy together; the fill alone is read from
    // this counter.
    state.counters["fill_ms"] = fill * 1e3;
    state.counters["memcpy_ms"] = copy * 1e3;
    // A fill of 4 ms beside a copy of 2 ms gives 2.0.
    state.counters["fill_per_memcpy"] = fill / copy;
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
}
BENCHMARK(BM_FillFromIndexMap1080p)->Unit(benchmark::kMillisecond);

// Many colours take the per-pixel blend instead of the lookup table.
void BM_FillFromIndexMap1080pManyColors(benchmark::State& state)
{
    TArrayOfColor32 colors(5000);
    // Scatters the colours by a multiplicative hash. For i = 1 the product 0x9E3779B1 shifted
    // right by 8 is 0x9E3779, giving 0xFF9E3779. For larger i the product can reach the top byte,
    // but the OR keeps alpha at 0xFF.
    for (size_t i = 0; i < colors.size(); ++i)
        colors[i] = 0xFF000000u | static_cast<TColor32>(i * 2654435761u >> 8);
    TArrayOfFixed map;
    BuildConicIndexMap(kFrameW, kFrameH, static_cast<int>(colors.size()), map);
    TBitmap32 frame(kFrameW, kFrameH);
    for (auto _ : state) {
        FillFromIndexMap(frame, map, colors);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(frame.ByteCount()));
}
BENCHMARK(BM_FillFromIndexMap1080pManyColors)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
