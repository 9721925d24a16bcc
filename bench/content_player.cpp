// The screen's frame tick: four picture windows composed into a 1920x1080 frame and into a
// 4096x256 canvas, and how late the 40 ms timer fires over 500 ticks on a real event loop.
#include <QCoreApplication>
#include <QRect>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <vector>

#include "LEDView.h"

namespace {

// Stands in for the picture player: draws its prepared picture into the region every tick.
class PicturePlayer : public TRegionPlayer {
public:
    void Start(const ILEDDrawPtr&) override
    {
        const TRect& r = Window->Rect;
        TBitmap32& work = Window->WorkBitmap();
        work.SetSize(r.Width(), r.Height());
        for (int y = 0; y < work.Height(); ++y) {
            TColor32* line = work.ScanLine(y);
            for (int x = 0; x < work.Width(); ++x)
                line[x] = Color32(x & 0xFF, y & 0xFF, (x ^ y) & 0xFF);
        }
    }
    void RenderFrame(TBitmap32& bitmap) override
    {
        const TRect& r = Window->Rect;
        bitmap.Draw(r.Left, r.Top, Window->WorkBitmap());
        Window->Pace();
    }
    // As the picture player: its opaque picture fills the window.
    bool CoversWindow() const override { return true; }
};

class Item : public TInterfacedObjectEx, public ILEDDraw, public IDisplayKind {
public:
    void GoToFrame(TBitmap32&, int32_t) override {}
    int32_t GetLength() override { return 0; }
    uint8_t GetLevel() override { return 4; }
    QString GetName() override { return "picture"; }
    void SetState(int32_t) override {}
    void SetActive(bool) override {}
    void SetMarked(bool) override {}
    bool GetSelected() override { return false; }
    void SetSelected(bool) override {}
    void RenumberNames() override {}
    uint8_t GetKind() override { return 3; }
};

// The play window keeps a back buffer of what it shows, as the real one does.
class PlayForm : public IPlayForm {
public:
    PlayForm(int w, int h) : m_w(w), m_h(h) { m_back.SetSize(w, h); }
    int32_t ClientWidth() const override { return m_w; }
    int32_t ClientHeight() const override { return m_h; }
    void SetClientSize(int32_t w, int32_t h) override
    {
        m_w = w;
        m_h = h;
        if (m_back.Width() != w || m_back.Height() != h)
            m_back.SetSize(w, h);
    }
    void PaintFrame(const TBitmap32& frame, const QRect& src, int32_t x, int32_t y) override
    {
        m_back.Draw(x, y, src, frame);
    }
    // Takes a whole frame of its size over, as the real one does.
    TBitmap32* TakeFrame(TBitmap32& frame) override
    {
        if (frame.Empty() || frame.Width() != m_back.Width() || frame.Height() != m_back.Height())
            return nullptr;
        m_back.SwapPixels(frame);
        return &m_back;
    }
    TBitmap32* Bitmap() override { return &m_back; }
    int32_t Left() const override { return 0; }
    int32_t Top() const override { return 0; }
    void ResetBitmap() override { m_back.Clear(clBlack32); }
    void CaptureWindow() override {}

private:
    int m_w, m_h;
    TBitmap32 m_back;
};

// A screen playing one program of four windows side by side (2x2 when the frame is tall enough).
std::shared_ptr<TLEDView> FourWindowScreen(int w, int h, PlayForm& form)
{
    auto view = std::make_shared<TLEDView>();
    view->SetPlayerFactory([](uint8_t) { return std::make_unique<PicturePlayer>(); });
    ILEDDrawPtr node = view->NewItem();
    auto* program = NodeObject<TLEDItem>(node);
    const bool grid = h >= 512;
    for (int i = 0; i < 4; ++i) {
        auto* window = NodeObject<TLEDWindow>(program->NewWindow());
        TWindowRec rec = window->GetWindowRec();
        rec.Rect = grid ? TRect{(i % 2) * w / 2, (i / 2) * h / 2, (i % 2 + 1) * w / 2, (i / 2 + 1) * h / 2}
                        : TRect{i * w / 4, 0, (i + 1) * w / 4, h};
        window->StoreWindowRec(rec);
        window->AddContent(std::make_shared<Item>());
    }
    view->StartItem(node, &form, false, -1);
    return view;
}

void BM_FrameTick(benchmark::State& state)
{
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    PlayForm form(w, h);
    auto view = FourWindowScreen(w, h, form);
    view->StopPlay();  // ticks are driven here, not by the timer
    int frames = 0;
    view->OnFrame.Add([&](TBitmap32&) { ++frames; });
    for (auto _ : state) {
        view->FrameTick();
        benchmark::DoNotOptimize(view->FrameBitmap().Bits());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(w) * h);
    state.counters["frames"] = frames;
}
BENCHMARK(BM_FrameTick)->Args({1920, 1080})->Args({3840, 2160})->Args({4096, 256})->Unit(benchmark::kMillisecond);

// How late the 40 ms timer fires, with the 1080p composition running in each tick.
void BM_TickJitter(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    constexpr int kTicks = 500;
    for (auto _ : state) {
        PlayForm form(1920, 1080);
        auto view = FourWindowScreen(1920, 1080, form);
        std::vector<Clock::time_point> at;
        at.reserve(kTicks + 1);
        view->OnFrame.Add([&](TBitmap32&) {
            at.push_back(Clock::now());
            if (static_cast<int>(at.size()) > kTicks)
                QCoreApplication::quit();
        });
        QCoreApplication::exec();
        view->StopPlay();
        // Lateness of each tick after the one before; the timer schedules from its own last
        // deadline, so a late tick does not shift the ones after it onto a later grid.
        std::vector<double> gaps, late;
        for (size_t k = 1; k < at.size(); ++k) {
            const double gap = std::chrono::duration<double, std::milli>(at[k] - at[k - 1]).count();
            gaps.push_back(gap);
            late.push_back(std::max(0.0, gap - 40.0));
        }
        auto pct = [](std::vector<double> v, double p) {
            std::sort(v.begin(), v.end());
            return v[static_cast<size_t>(p * (v.size() - 1))];
        };
        state.counters["late_p50_ms"] = pct(late, 0.50);
        state.counters["late_p99_ms"] = pct(late, 0.99);
        state.counters["late_max_ms"] = pct(late, 1.0);
        state.counters["gap_p50_ms"] = pct(gaps, 0.50);
        state.counters["gap_p99_ms"] = pct(gaps, 0.99);
    }
}
BENCHMARK(BM_TickJitter)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
