// Program file with 1000 content items: saving (memory and file) and loading (memory and file).
#include "LEDText.h"
#include "LEDViews.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QTemporaryDir>

namespace {

// One screen, 10 programs of 10 windows of 10 items, every kind in turn; the text pages carry a
// 128 x 32 picture each, as the editor renders them.
void BuildTree(TLEDViews& views)
{
    auto view = std::make_shared<TLEDView>();
    for (int p = 0; p < 10; ++p) {
        auto program = Supports<ILEDItem>(view->NewItem());
        for (int w = 0; w < 10; ++w) {
            auto window = Supports<ILEDWindow>(program->NewWindow());
            for (int i = 0; i < 10; ++i) {
                // The expression p * 100 + w * 10 + i numbers the items 0 to 999, so the kinds run
                // 1 to 8 in turn, 125 items of each; p = 1, w = 2, i = 3 gives 123 % 8 + 1 = 4.
                uint8_t kind = static_cast<uint8_t>(1 + (p * 100 + w * 10 + i) % 8);
                ILEDDrawPtr item = CreateDisplayByKind(kind);
                if (auto* text = NodeObject<TLEDText>(item)) {
                    text->AddPage();
                    text->Page(0)->Image.SetSize(128, 32);
                    // 12 is the length of the literal without its terminating zero: the backslash
                    // is escaped in the source and counts once.
                    text->Page(0)->RichText->WriteBuffer("{\\rtf1 text}", 12);
                }
                if (auto* font = NodeObject<TLEDFont>(item))
                    font->Text = QStringLiteral("滚动文字 scrolling text");
                window->AddContent(item);
            }
        }
    }
    views.Add(view);
}

void BM_SaveToStream(benchmark::State& state)
{
    TLEDViews views;
    BuildTree(views);
    for (auto _ : state) {
        // A fresh stream for each iteration, so growing its buffer from nothing is part of the
        // measured time.
        TMemoryStream m;
        views.SaveToStream(m);
        benchmark::DoNotOptimize(m.Memory());
    }
    // 1000 is 10 programs x 10 windows x 10 items; it has to follow the loops in BuildTree, here
    // and in the three benchmarks below.
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_SaveToStream)->Unit(benchmark::kMillisecond);

void BM_LoadFromStream(benchmark::State& state)
{
    TLEDViews views;
    BuildTree(views);
    TMemoryStream m;
    views.SaveToStream(m);
    state.counters["file_bytes"] = static_cast<double>(m.Size());
    for (auto _ : state) {
        // Every iteration reads the same stream, so it has to go back to the start first. The new
        // tree's construction and its destruction at the end of the loop body are timed along with
        // the load.
        m.SetPosition(0);
        TLEDViews loaded;
        loaded.LoadFromStream(m);
        benchmark::DoNotOptimize(loaded.GetCount());
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_LoadFromStream)->Unit(benchmark::kMillisecond);

void BM_SaveToFile(benchmark::State& state)
{
    QTemporaryDir dir;
    TLEDViews views;
    BuildTree(views);
    const QString path = dir.filePath("bench.gmv");
    // Each pass writes to the same path, so from the second iteration on the file already exists.
    for (auto _ : state)
        views.SaveToFile(path);
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_SaveToFile)->Unit(benchmark::kMillisecond);

void BM_LoadFromFile(benchmark::State& state)
{
    QTemporaryDir dir;
    TLEDViews views;
    BuildTree(views);
    const QString path = dir.filePath("bench.gmv");
    // Written once, outside the timed loop; the repeated loads then usually find the file in the
    // system's cache, so the figure says little about the disk.
    views.SaveToFile(path);
    for (auto _ : state) {
        TLEDViews loaded;
        loaded.LoadFromFile(path);
        benchmark::DoNotOptimize(loaded.GetCount());
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_LoadFromFile)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
