// One frame of every pattern effect the test dialog offers, rendered through its section at
// 1920x1080 with the dialog's first colour list (192 rainbow colours) and its default parameters,
// and the memory the note bars keep for 200 frames.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "HYAction.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// Six 32-step gradients round the colour wheel, both ends included.
TColorArray Rainbow()
{
    const TColor corners[7] = {0x0000FF, 0x00FFFF, 0x00FF00, 0xFFFF00, 0xFF0000, 0xFF00FF, 0x0000FF};
    TColorArray colors;
    for (int g = 0; g < 6; ++g)
        for (int i = 0; i < 32; ++i) {
            TColor c = 0;
            for (int shift = 0; shift < 24; shift += 8) {
                const int a = (corners[g] >> shift) & 0xFF, b = (corners[g + 1] >> shift) & 0xFF;
                c |= static_cast<TColor>(a + (b - a) * i / 31) << shift;
            }
            colors.push_back(c);
        }
    return colors;
}

std::unique_ptr<TActionSection> Build(int type, int variant)
{
    THYActionEX factory;
    factory.TargetRect = {0, 0, kWidth, kHeight};
    factory.FrameCount = 100;
    const TColorArray colors = Rainbow();
    switch (type) {
    case 0:
        return factory.BuildMove(variant, kWidth, kHeight, colors);
    case 1:
        return factory.BuildJianBian(false, kWidth, kHeight, colors);
    case 3:
        return factory.BuildFangGuang(variant, kWidth, kHeight, colors);
    case 4:
        return factory.BuildXuanZhuan(variant, kWidth, kHeight, colors);
    case 5:
        return factory.BuildColorMove(variant, kWidth, kHeight, colors);
    case 6:
        return factory.BuildDuiChengMove(variant, kWidth, kHeight, colors);
    case 7:
        return factory.BuildJiaoCuo(variant, kWidth, kHeight, colors);
    case 8:
        return factory.BuildYingfu(variant, kWidth, kHeight, colors);
    default:
        return nullptr;
    }
}

const char* const kNames[] = {"推移", "渐变", "", "扩散", "旋转", "移动2", "对称", "交错", "音符"};

void BM_GetFrame(benchmark::State& state)
{
    const int type = static_cast<int>(state.range(0)), variant = static_cast<int>(state.range(1));
    std::unique_ptr<TActionSection> section = Build(type, variant);
    const int count = std::max(section->Count(), 1);
    int index = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(section->GetFrame(index)->Bits());
        index = index + 1 == count ? 0 : index + 1;
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.SetLabel(std::string(kNames[type]) + " variant " + std::to_string(variant));
}

// Test-dialog types and variants: every direction of the sliding strips, each ring kind, both
// gradient kinds and both note-bar forms.
BENCHMARK(BM_GetFrame)
    ->ArgsProduct({{0}, {0, 1, 2, 3, 4, 6}})
    ->Args({1, 1})
    ->ArgsProduct({{3}, {0, 2, 5}})
    ->ArgsProduct({{4}, {0, 2, 3}})
    ->ArgsProduct({{5, 6}, {0, 2}})
    ->ArgsProduct({{7}, {0, 1}})
    ->ArgsProduct({{8}, {0, 2}})
    ->Unit(benchmark::kMillisecond);

int64_t ResidentBytes()
{
    std::ifstream statm("/proc/self/statm");
    int64_t pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * 4096;
}

std::unique_ptr<TActionSection> BuildNoteBarSection()
{
    THYActionEX factory;
    factory.FrameCount = 200;
    return factory.BuildYingfu(0, kWidth, kHeight, Rainbow());
}

// Given as the only argument, the program builds the note bars once and prints how much its
// resident memory grew, then exits.
const char kNoteBarGrowthFlag[] = "--note-bar-rss-growth";

// The growth of resident memory from building the note bars in a process that has built nothing
// yet. It cannot be measured here: the pages that earlier repetitions and benchmarks freed are
// reused, so only a process's first build shows it (later ones read 0). This program is started
// again with kNoteBarGrowthFlag for it, once; -1 when that fails.
int64_t FreshProcessGrowth()
{
    static const int64_t growth = [] {
        std::error_code error;
        const std::string self = std::filesystem::read_symlink("/proc/self/exe", error).string();
        if (error)
            return int64_t{-1};
        const std::string command = "'" + self + "' " + kNoteBarGrowthFlag;
        FILE* child = popen(command.c_str(), "r");
        if (!child)
            return int64_t{-1};
        long long bytes = -1;
        if (std::fscanf(child, "%lld", &bytes) != 1)
            bytes = -1;
        return pclose(child) == 0 ? static_cast<int64_t>(bytes) : int64_t{-1};
    }();
    return growth;
}

// What the note bars of 200 frames keep after Prepare, counted and as resident memory.
void BM_NoteBarPrepare(benchmark::State& state)
{
    int64_t kept = 0;
    for (auto _ : state) {
        std::unique_ptr<TActionSection> section = BuildNoteBarSection();
        auto* notes = static_cast<TNoteBarSection*>(static_cast<TYingfuAction*>(section->Action())->Section.get());
        kept = static_cast<int64_t>(notes->LengthBytes());
        benchmark::DoNotOptimize(section.get());
    }
    const int64_t grown = FreshProcessGrowth();
    state.counters["lengths_MB"] = static_cast<double>(kept) / (1 << 20);
    state.counters["rss_growth_MB"] = grown < 0 ? -1.0 : static_cast<double>(grown) / (1 << 20);
}
BENCHMARK(BM_NoteBarPrepare)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], kNoteBarGrowthFlag) == 0) {
        const int64_t before = ResidentBytes();
        std::unique_ptr<TActionSection> section = BuildNoteBarSection();
        benchmark::DoNotOptimize(section.get());
        std::printf("%lld\n", static_cast<long long>(ResidentBytes() - before));
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
