// Painting a layout of 100,000 points into a 1920x1080 buffer: at zoom 1 (a part of the canvas in
// sight, points as 2x2 frames and wires) and zoomed to fit (every point in sight, single pixels).
#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include "Line.h"

namespace {

constexpr int kW = 1920, kH = 1080;
constexpr int kColumns = 400, kRows = 250;  // 100,000 grid nodes, every one a point

// Snake wiring over the whole canvas, 1024 points per port, eight ports per controller.
void FillLayout(TLineFrame& f)
{
    f.FLoaded = true;
    f.SetCanvasSize(kColumns, kRows, false);
    const int total = kColumns * kRows;
    int placed = 0;
    while (placed < total) {
        auto c = std::make_unique<TSDControl>();
        c->SetModel(6);
        TLEDControl* control = c.get();
        f.FDocument->AddControl(std::move(c));
        for (TCom* port : control->GetComs())
            for (int k = 0; k < 1024 && placed < total; ++k, ++placed) {
                const int row = placed / kColumns;
                const int col = row % 2 ? kColumns - 1 - placed % kColumns : placed % kColumns;
                auto n = TLnfData::Create();
                n->Column = col;
                n->Row = row;
                n->ViewX = (col + 1) * 10.0f;
                n->ViewY = (row + 1) * 10.0f;
                port->Add(n);
            }
    }
    f.UpdatePortLabels();
}

void Paint(benchmark::State& state, bool fit)
{
    TLineFrame f;
    FillLayout(f);
    TBitmap32 buffer(kW, kH);
    TImgViewTransform view;
    view.SetBufferSize(kW, kH);
    view.SetContentSize(f.FContentWidth, f.FContentHeight);
    view.SetScale(1.0f);
    view.CenterView();
    if (fit)
        view.ZoomToFit();
    for (auto _ : state) {
        buffer.Clear(clBlack32);
        f.PaintLayer(buffer, view);
        benchmark::DoNotOptimize(buffer.Bits());
    }
    state.counters["points"] = kColumns * kRows;
    state.counters["scale"] = view.Scale();
}

void BM_Paint100kZoom1(benchmark::State& state) { Paint(state, false); }
void BM_Paint100kFitted(benchmark::State& state) { Paint(state, true); }

}  // namespace

BENCHMARK(BM_Paint100kZoom1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Paint100kFitted)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // Port labels are outline texts, which need the fonts of a GUI application.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
