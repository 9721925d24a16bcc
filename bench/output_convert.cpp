// Conversion of a 1920x1080 frame into controller bytes: the Birch raster against a memcpy of the
// same frame, and the Alder conversion of 270,000 lamp nodes in wiring order.
#include "BenchLoad.h"
#include "Convert.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

namespace {

constexpr int kFrameW = 1920, kFrameH = 1080;

TBitmap32 TestFrame()
{
    TBitmap32 frame(kFrameW, kFrameH);
    for (int y = 0; y < kFrameH; ++y)
        for (int x = 0; x < kFrameW; ++x)
            frame.SetPixel(x, y, Color32(static_cast<uint8_t>(x), static_cast<uint8_t>(y), static_cast<uint8_t>(x ^ y)));
    return frame;
}

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Conversion and memcpy alternate in one run, so both see the same machine state.
void BM_BirchRaster1080p(benchmark::State& state)
{
    const TBitmap32 frame = TestFrame();
    TConvertDataBirch conv;
    conv.ConvertFrame(frame);  // sizes the stream once, as the first frame of a run does
    std::vector<uint8_t> copy(frame.ByteCount());
    std::chrono::steady_clock::duration convTime{}, copyTime{};
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        conv.ConvertFrame(frame);
        benchmark::ClobberMemory();
        auto t1 = std::chrono::steady_clock::now();
        std::memcpy(copy.data(), frame.Bits(), frame.ByteCount());
        benchmark::ClobberMemory();
        auto t2 = std::chrono::steady_clock::now();
        convTime += t1 - t0;
        copyTime += t2 - t1;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["convert_ms"] = Seconds(convTime) / n * 1e3;
    state.counters["memcpy_ms"] = Seconds(copyTime) / n * 1e3;
    state.counters["ratio_to_memcpy"] = Seconds(convTime) / Seconds(copyTime);
    state.counters["goal_max_ratio"] = 1;
    ReportLoad(state);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(frame.ByteCount()));
}
BENCHMARK(BM_BirchRaster1080p)->Unit(benchmark::kMillisecond)->UseRealTime();

// 270,000 nodes spread over the canvas (every 3rd column, every 2nd-3rd row), wired in 512-node
// ports that run in serpentine rows, 8 ports per controller, as a large facade would be.
struct Wiring {
    TArrayofArrayOfArrayOfPoint points;
    TArrayofArrayofInteger counts;
    TArrayofArrayofInteger codes;
    int64_t nodes = 0;
};

Wiring FacadeWiring(int32_t code)
{
    constexpr int cols = 600, rows = 450;  // 270,000 nodes
    std::vector<QPoint> all;
    all.reserve(cols * rows);
    for (int r = 0; r < rows; ++r)
        for (int i = 0; i < cols; ++i) {
            const int c = (r % 2 == 0) ? i : cols - 1 - i;
            all.emplace_back(c * kFrameW / cols, r * kFrameH / rows);
        }
    Wiring w;
    w.nodes = static_cast<int64_t>(all.size());
    for (size_t at = 0; at < all.size();) {
        if (w.points.empty() || w.points.back().size() == 8) {
            w.points.emplace_back();
            w.counts.emplace_back();
            w.codes.emplace_back();
        }
        const size_t n = std::min<size_t>(512, all.size() - at);
        w.points.back().emplace_back(all.begin() + static_cast<std::ptrdiff_t>(at),
                                     all.begin() + static_cast<std::ptrdiff_t>(at + n));
        w.counts.back().push_back(512);
        w.codes.back().push_back(code);
        at += n;
    }
    return w;
}

// Per-node codes: one code for every node, or runs of 32 nodes that change between a plain and a
// white kind, as a facade of mixed strips would be.
enum class NodeCodes { None, One, Mixed };

void AlderConversion(benchmark::State& state, int32_t code, NodeCodes perNode)
{
    const TBitmap32 frame = TestFrame();
    Wiring w = FacadeWiring(code);
    TConvertDataAlder conv;
    conv.SetMapping(w.points, w.counts, false);
    conv.PortCodes = w.codes;
    if (perNode != NodeCodes::None) {
        for (const auto& ports : w.points) {
            auto& c = conv.NodeCodes.emplace_back();
            for (const auto& p : ports) {
                std::vector<int32_t>& nodes = c.emplace_back(p.size(), code);
                if (perNode == NodeCodes::Mixed)
                    for (size_t i = 0; i < nodes.size(); ++i)
                        nodes[i] = (i / 32) % 2 ? 0x12 : code;
            }
        }
    }
    std::chrono::steady_clock::duration total{};
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        conv.ConvertFrame(frame);
        benchmark::DoNotOptimize(conv.Stream().Memory());
        total += std::chrono::steady_clock::now() - t0;
    }
    // Per-node conversion has its own goal of 0.5 ms for the 270,000 nodes, and 0.4 ms where the
    // codes change every few dozen nodes.
    const double goalMs = perNode == NodeCodes::None ? 3.0 : perNode == NodeCodes::Mixed ? 0.4 : 0.5;
    const double ms = Seconds(total) / static_cast<double>(state.iterations()) * 1e3;
    state.SetItemsProcessed(state.iterations() * w.nodes);
    state.counters["ms_per_frame"] = ms;
    state.counters["ratio_to_goal"] = ms / goalMs;
    ReportLoad(state);
}

void BM_AlderPlain270kNodes(benchmark::State& state) { AlderConversion(state, 0x02, NodeCodes::None); }
void BM_AlderWhiteLast270kNodes(benchmark::State& state) { AlderConversion(state, 0x12, NodeCodes::None); }
void BM_AlderPerNode270kNodes(benchmark::State& state) { AlderConversion(state, 0x02, NodeCodes::One); }
void BM_AlderPerNodeMixed270kNodes(benchmark::State& state) { AlderConversion(state, 0x02, NodeCodes::Mixed); }
BENCHMARK(BM_AlderPlain270kNodes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AlderWhiteLast270kNodes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AlderPerNode270kNodes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AlderPerNodeMixed270kNodes)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
