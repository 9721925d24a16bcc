// Scrolling characters: one frame (clear and strip copy) in a 1920 x 128 output, and the one-off
// rendering of the strip at an item's start.
#include <QGuiApplication>
#include <benchmark/benchmark.h>

#include "FontMovie.h"
#include "FontNames.h"
#include "LEDDisplay.h"

namespace {

std::shared_ptr<TLEDFont> Ticker()
{
    auto item = std::make_shared<TLEDFont>();
    item->FontName = QStringLiteral("黑体");
    item->FontSize = 72;
    item->Color = 0xFFFFFF00;
    item->BackColor = 0xFF000000;
    QString text;
    // Repeating the phrase lengthens the text and so the strip that Setup renders.
    for (int i = 0; i < 4; ++i)
        text += QStringLiteral("欢迎光临 Glimora LED 显示 12:34 ");
    item->Text = text;
    return item;
}

void BM_FontMovieFrame1920x128(benchmark::State& state)
{
    TFontMovie movie;
    movie.Output.SetSize(1920, 128);
    // Runs once, before the loop, so the frame timing leaves out the rendering of the strip.
    movie.Setup(Ticker());
    int32_t frame = 0;
    for (auto _ : state) {
        movie.RenderFrame(frame);
        // Steps through the scroll and wraps, keeping the number in 0 to length - 1: with a length
        // of 100, 99 is followed by 0. The length must not be zero.
        frame = (frame + 1) % movie.GetLength();
        benchmark::DoNotOptimize(movie.Output.Bits());
    }
    state.counters["strip_w"] = movie.StripWidth();
    // One frame is 1920 x 128 x 4 = 983040 bytes.
    state.SetBytesProcessed(state.iterations() * int64_t(1920) * 128 * 4);
}
BENCHMARK(BM_FontMovieFrame1920x128)->Unit(benchmark::kMicrosecond);

void BM_FontMovieSetup1920x128(benchmark::State& state)
{
    TFontMovie movie;
    movie.Output.SetSize(1920, 128);
    // Built once, so the loop times Setup without the making of the item.
    const auto item = Ticker();
    for (auto _ : state) {
        movie.Setup(item);
        benchmark::DoNotOptimize(movie.Strip->Bits());
    }
}
BENCHMARK(BM_FontMovieSetup1920x128)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    // Has to precede the application object, which picks its platform while being constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    InstallFontSubstitutes();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
