// The test dialog's hot paths: the offline frames file of a pattern at a 512 x 256 canvas (goal
// at least 100 MB/s) and one live pattern tick at 1920 x 1080 (goal under 10 ms): the section's
// frame rendered and copied into the frame bitmap that is painted on the play window.
#include <benchmark/benchmark.h>

#include "BenchLoad.h"
#include "Streams.h"
#include "TestDlgLogic.h"

namespace {

// Counts what is written and keeps none of it, so the figure is the export's own cost.
class TCountingStream : public TStream {
public:
    int64_t Written = 0;
    int64_t Read(void*, int64_t) override { return 0; }
    int64_t Write(const void*, int64_t Count) override
    {
        Written += Count;
        return Count;
    }
    int64_t Seek(int64_t, TSeekOrigin) override { return Written; }
};

std::unique_ptr<TActionSection> Pattern(int type, int variant, int width, int height)
{
    TActionParams params;
    params.EffectType = type;
    params.Variant = variant;
    return testdlg::BuildPatternSection(params, false, width, height, testdlg::RainbowColors());
}

void BM_ExportFrames(benchmark::State& state)
{
    const int type = static_cast<int>(state.range(0));
    std::unique_ptr<TActionSection> section = Pattern(type, 0, 512, 256);
    const int frames = std::min(section->Count(), 100);
    int64_t bytes = 0;
    for (auto _ : state) {
        TCountingStream sink;
        testdlg::WritePatternFrames(*section, frames, sink);
        bytes += sink.Written;
    }
    state.SetBytesProcessed(bytes);
    state.SetLabel(type == 0 ? "推移 512x256" : "扩散 512x256");
    ReportLoad(state);
}
BENCHMARK(BM_ExportFrames)->Arg(0)->Arg(3)->Unit(benchmark::kMillisecond);

void BM_LivePatternTick(benchmark::State& state)
{
    std::unique_ptr<TActionSection> section = Pattern(0, 0, 1920, 1080);
    TBitmap32 frame(1920, 1080);
    const int count = std::max(section->Count(), 1);
    int index = 0;
    for (auto _ : state) {
        section->GetFrame(index)->CopyToBitmap32(frame, ptRGB);
        benchmark::DoNotOptimize(frame.Bits());
        index = index + 1 == count ? 0 : index + 1;
    }
    state.SetLabel("推移 1920x1080");
    ReportLoad(state);
}
BENCHMARK(BM_LivePatternTick)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
