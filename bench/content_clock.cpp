// One analog clock drawn from scratch into a 512 x 512 area, as every tick of the frame loop does.
#include <QGuiApplication>
#include <benchmark/benchmark.h>

#include "FontNames.h"
#include "Injectables.h"
#include "LEDText.h"
#include "TimeMovie.h"

namespace {

void BM_AnalogClock512(benchmark::State& state)
{
    // A fixed time keeps the hands at the same angles in every iteration, so rows and runs draw
    // the same picture.
    glimora::SetWallClock(std::make_shared<glimora::FixedClock>(QDateTime(QDate(2029, 3, 5), QTime(10, 8, 37))));
    TTimeMovie movie;
    movie.Item = std::make_shared<TLEDTime>();
    TLEDTime& item = *movie.Item;
    item.Transparent = false;
    item.ShowDate = item.ShowWeekday = true;
    item.FixedTextFont = {QStringLiteral("黑体"), 24, 0x00FFFF, 0, 1};
    item.DateFont = {QStringLiteral("宋体"), 16, 0x0000FF, 0, 1};
    item.WeekdayFont = {QStringLiteral("宋体"), 16, 0xFF0000, 0, 1};
    item.SecondHandWidth = static_cast<int32_t>(state.range(0));
    // The row {1, 0} differs from {1, 1} only by the caption, date and weekday, so the gap between
    // the two is the cost of the text.
    if (state.range(1) == 0) {
        item.FixedText.clear();
        item.ShowDate = item.ShowWeekday = false;
    }
    item.HourHandLength = 150;
    item.MinuteHandLength = 220;
    item.HourMarkWidth = item.HourMarkHeight = 12;
    item.MinuteMarkWidth = item.MinuteMarkHeight = 5;
    // Allocated once outside the loop, so the timing covers the drawing and not the frame's
    // allocation.
    TBitmap32 frame(512, 512);
    for (auto _ : state) {
        movie.Draw(frame, {0, 0, 512, 512});
        benchmark::DoNotOptimize(frame.Bits());
    }
    // The clock is global to the process; without this reset the fixed time would stay set after
    // the benchmark.
    glimora::SetWallClock(nullptr);
}
// Arguments: second-hand width; 1 with caption, date and weekday, 0 marks and hands only.
BENCHMARK(BM_AnalogClock512)->Args({1, 1})->Args({4, 1})->Args({1, 0})->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    // Qt reads this variable when the application object is constructed, so it must be set first.
    // The offscreen platform needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    InstallFontSubstitutes();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
