// Video sources at 1080p: frames per second of DecodeFrame in order, latency of a random jump, and
// the CPU time one second of libVLC playback into a 512x256 region costs.
#include "FFDecImport.h"
#include "VLCUtils.h"
#include "../tests/content/VideoFixtures.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QTemporaryDir>
#include <chrono>
#include <ctime>
#include <random>
#include <thread>

namespace {

const QString& Clip1080()
{
    static QTemporaryDir dir;
    static QString path = [] {
        TTestVideo clip;
        clip.Path = dir.filePath("clip1080.mp4");
        clip.Width = 1920;
        clip.Height = 1080;
        clip.Frames = 60;
        clip.GopSize = 12;
        WriteTestVideo(clip);
        return clip.Path;
    }();
    return path;
}

void BM_DecodeFrameInOrder(benchmark::State& state)
{
    TFFDecode dec;
    dec.CacheFrames = state.range(0) != 0;
    dec.Open(Clip1080());
    int32_t i = 0;
    for (auto _ : state) {
        dec.DecodeFrame(i);
        i = (i + 1) % dec.FrameCount();
        if (i == 0)
            dec.DecodeFrame(0);
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DecodeFrameInOrder)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DecodeFrameRandomJump(benchmark::State& state)
{
    TFFDecode dec;
    dec.CacheFrames = false;
    dec.Open(Clip1080());
    std::mt19937 random(3);
    for (auto _ : state)
        dec.DecodeFrame(int32_t(random() % uint32_t(dec.FrameCount())));
}
BENCHMARK(BM_DecodeFrameRandomJump)->Unit(benchmark::kMillisecond)->UseRealTime();

// Scrubbing: random frames within 8 of a play position that moves on one frame in four, the
// access the frame cache is for; the argument turns the cache off (0) or on (1).
void BM_DecodeFrameScrub(benchmark::State& state)
{
    TFFDecode dec;
    dec.CacheFrames = state.range(0) != 0;
    dec.Open(Clip1080());
    std::mt19937 random(5);
    int32_t position = 8;
    int64_t step = 0;
    for (auto _ : state) {
        dec.DecodeFrame(position - int32_t(random() % 8u));
        if (++step % 4 == 0)
            position = position + 1 < dec.FrameCount() ? position + 1 : 8;
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DecodeFrameScrub)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

double ProcessCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// One iteration plays one second of the clip (looped) into a 512x256 bitmap.
void BM_VlcPlayback1080pInto512x256(benchmark::State& state)
{
    TVLCDec dec;
    dec.SetStretch(true);
    dec.SetMute(true);
    dec.Open(Clip1080(), 512, 256);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    double cpu = 0;
    uint64_t frames = 0;
    for (auto _ : state) {
        const double c0 = ProcessCpuSeconds();
        const uint64_t f0 = dec.FramesDelivered();
        for (int i = 0; i < 20; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (dec.IsEnded())
                dec.Resume();
        }
        cpu += ProcessCpuSeconds() - c0;
        frames += dec.FramesDelivered() - f0;
    }
    state.counters["cpu_s_per_s"] = cpu / double(state.iterations());
    state.counters["frames_per_s"] = double(frames) / double(state.iterations());
}
BENCHMARK(BM_VlcPlayback1080pInto512x256)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
