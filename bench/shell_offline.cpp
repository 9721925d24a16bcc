// SD-card offline export: a 1280x720 25 fps clip into frames for a 512x256 canvas. Reports how many
// times faster than real time the export runs and the frames file's write rate.
#include "OfflineExport.h"
#include "../tests/content/VideoFixtures.h"
#include "BenchLoad.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>
#include <chrono>

namespace {

// Encodes one test clip on first use, then exports it once per iteration, adding up elapsed time
// and bytes written. The clock readings enclose just the RunOfflineExport call, so neither
// encoding the clip nor filling in the job counts towards the two rates.
constexpr int kFrames = 125;  // five seconds
constexpr int kFps = 25;

const QString& Clip720(QTemporaryDir& dir)
{
    // Runs the encoder on the first call only; later calls return the same path and ignore their
    // dir.
    static QString path = [&dir] {
        TTestVideo clip;
        clip.Path = dir.filePath("clip720.mp4");
        clip.Width = 1280;
        clip.Height = 720;
        clip.Frames = kFrames;
        clip.Fps = kFps;
        clip.GopSize = 25;
        WriteTestVideo(clip);
        return clip.Path;
    }();
    return path;
}

void BM_OfflineExport720pTo512x256(benchmark::State& state)
{
    // Static because Clip720 keeps a path inside this directory, which must still exist if the
    // benchmark function is entered again.
    static QTemporaryDir dir;
    const QString clip = Clip720(dir);
    double seconds = 0;
    int64_t bytes = 0;
    for (auto _ : state) {
        glimora::TOfflineExportJob job;
        job.VideoFile = clip;
        job.FileName = dir.filePath("show.dat");
        job.Width = 512;
        job.Height = 256;
        const auto start = std::chrono::steady_clock::now();
        glimora::RunOfflineExport(job);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!job.Ok) {
            state.SkipWithError(job.Error.toStdString().c_str());
            return;
        }
        bytes += job.BytesWritten;
    }
    // Three iterations of 125 / 25 = 5 s give 15 s of video; exported in 3 s, that reads as 5
    // times real time.
    const double clipSeconds = double(kFrames) / kFps * double(state.iterations());
    state.counters["x_realtime"] = clipSeconds / seconds;
    state.counters["MB_per_s"] = double(bytes) / 1e6 / seconds;
    ReportLoad(state);
}
BENCHMARK(BM_OfflineExport720pTo512x256)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
