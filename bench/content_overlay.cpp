// The screen's picture-overlay tick at 1920x1080 over four play regions: background, the mask
// coming in and the picture's transition inside it, the caption, and the stretch into every
// region. The goal is well under the 40 ms tick (15 ms).
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include "Injectables.h"
#include "LEDDisplay.h"
#include "LEDView.h"

namespace {

QImage Pattern(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgba(x & 0xFF, y & 0xFF, (x ^ y) & 0xFF, 255));
    return image;
}

// The overlay's folders as an installation has them: one mask with a hole, one background.
void WriteOverlayFolders(const QString& home)
{
    QDir(home).mkpath("weixin/mask");
    QDir(home).mkpath("weixin/back");
    QImage mask(800, 600, QImage::Format_ARGB32);
    mask.fill(qRgba(180, 30, 90, 255));
    for (int y = 100; y < 500; ++y)
        for (int x = 150; x < 650; ++x)
            mask.setPixel(x, y, qRgba(0, 0, 0, 0));
    mask.save(home + "/weixin/mask/1.png", "PNG");
    Pattern(960, 540).save(home + "/weixin/back/1.png", "PNG");
}

void BM_PictureOverlayTick(benchmark::State& state)
{
    QTemporaryDir home;
    qputenv("GLIMORA_HOME", home.path().toUtf8());
    WriteOverlayFolders(home.path());
    glimora::SetRandomSource(std::make_shared<glimora::SeededRandom>(7));

    const int w = 1920, h = 1080;
    auto view = std::make_shared<TLEDView>();
    view->SetPlayerFactory([](uint8_t) { return std::make_unique<TRegionPlayer>(); });
    ILEDDrawPtr node = view->NewItem();
    auto* program = NodeObject<TLEDItem>(node);
    for (int i = 0; i < 4; ++i) {
        auto* window = NodeObject<TLEDWindow>(program->NewWindow());
        TWindowRec rec = window->GetWindowRec();
        rec.Rect = {(i % 2) * w / 2, (i / 2) * h / 2, (i % 2 + 1) * w / 2, (i / 2 + 1) * h / 2};
        window->StoreWindowRec(rec);
        // Any item: the regions are paused under the overlay and their players draw nothing here.
        window->AddContent(std::make_shared<TLEDFont>());
    }
    int64_t clock = 0;
    view->SetTickSource([&clock] { return clock; });
    view->StartItem(node, nullptr, false, -1);
    view->FrameBitmap().SetSize(w, h);

    TBitmap32 picture;
    picture.AssignImage(Pattern(640, 480));
    TTextDataRec rec;
    rec.Text = QStringLiteral("订单 1024");
    rec.FontName = QStringLiteral("黑体");
    rec.Scene = 1;  // number 0: the first mask
    // Long enough never to end while measured.
    view->ShowOverlay(&picture, rec, 16, 1'000'000);
    for (auto _ : state) {
        view->FrameTick();
        clock += 40;
        benchmark::DoNotOptimize(view->FrameBitmap().Bits());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(w) * h);
    state.counters["mask_loaded"] = view->Mask() != nullptr;
    glimora::SetRandomSource(nullptr);
    qunsetenv("GLIMORA_HOME");
}
BENCHMARK(BM_PictureOverlayTick)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
