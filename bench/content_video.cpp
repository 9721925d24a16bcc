// Video sources at 1080p: frames per second of DecodeFrame in order (and what the frame cache
// costs of it), latency of a random jump, and the CPU time one second of libVLC playback into a
// 512x256 region costs.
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

// Shows frame i of the looped clip and moves i on; at the loop's end frame 0 is asked for again.
void StepInOrder(TFFDecode& dec, int32_t& i)
{
    dec.DecodeFrame(i);
    i = (i + 1) % dec.FrameCount();
    if (i == 0)
        dec.DecodeFrame(0);
}

void BM_DecodeFrameInOrder(benchmark::State& state)
{
    TFFDecode dec;
    dec.CacheFrames = state.range(0) != 0;
    dec.Open(Clip1080());
    int32_t i = 0;
    for (auto _ : state)
        StepInOrder(dec, i);
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DecodeFrameInOrder)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// What the frame cache costs in-order decoding: a decoder with the cache off and one with it on
// take turns of 60 frames in one process, so both see the same load of a shared machine, which
// separate runs of the benchmark above do not. "ratio" is the cached decoder's frame rate over
// the other's: 1 when the cache costs nothing.
void BM_DecodeFrameInOrderCacheOffOn(benchmark::State& state)
{
    TFFDecode decoders[2];
    int32_t next[2] = {0, 0};
    double seconds[2] = {0, 0};
    for (int k : {0, 1}) {
        decoders[k].CacheFrames = k == 1;
        decoders[k].Open(Clip1080());
    }
    int64_t frames = 0;
    for (auto _ : state) {
        for (int k : {0, 1}) {
            const auto start = std::chrono::steady_clock::now();
            for (int step = 0; step < 60; ++step)
                StepInOrder(decoders[k], next[k]);
            seconds[k] += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
        frames += 60;
    }
    state.counters["fps_off"] = double(frames) / seconds[0];
    state.counters["fps_on"] = double(frames) / seconds[1];
    state.counters["ratio"] = seconds[0] / seconds[1];
}
BENCHMARK(BM_DecodeFrameInOrderCacheOffOn)->Unit(benchmark::kMillisecond)->UseRealTime();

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
