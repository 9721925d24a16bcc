#pragma once
// A screen of four picture windows for the frame-tick benchmarks: the players draw a prepared
// picture every tick, and the play window keeps a back buffer of what it shows, as the real ones do.
#include <QCoreApplication>
#include <QRect>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "LEDView.h"

namespace bench {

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
        if (OnShown)
            OnShown(m_back);
    }
    // Takes a whole frame of its size over, as the real one does.
    TBitmap32* TakeFrame(TBitmap32& frame) override
    {
        if (frame.Empty() || frame.Width() != m_back.Width() || frame.Height() != m_back.Height())
            return nullptr;
        m_back.SwapPixels(frame);
        if (OnShown)
            OnShown(m_back);
        return &m_back;
    }
    // Told every frame shown, as the real window tells its host (which hands it to the output).
    std::function<void(const TBitmap32&)> OnShown;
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
inline std::shared_ptr<TLEDView> FourWindowScreen(int w, int h, PlayForm& form)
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

// Runs the event loop until the screen has ticked count + 1 times: the moment of each tick.
inline std::vector<std::chrono::steady_clock::time_point> RecordTicks(TLEDView& view, int count)
{
    std::vector<std::chrono::steady_clock::time_point> at;
    at.reserve(static_cast<size_t>(count) + 1);
    view.OnFrame.Add([&](TBitmap32&) {
        at.push_back(std::chrono::steady_clock::now());
        if (static_cast<int>(at.size()) > count)
            QCoreApplication::quit();
    });
    QCoreApplication::exec();
    return at;
}

// How late each tick came after the one before, and the gaps themselves. The timer schedules from
// its own last deadline, so a late tick does not shift the ones after it onto a later grid.
inline void ReportTickLateness(benchmark::State& state, const std::vector<std::chrono::steady_clock::time_point>& at,
                               double periodMs)
{
    std::vector<double> gaps, late;
    for (size_t k = 1; k < at.size(); ++k) {
        const double gap = std::chrono::duration<double, std::milli>(at[k] - at[k - 1]).count();
        gaps.push_back(gap);
        late.push_back(std::max(0.0, gap - periodMs));
    }
    if (late.empty())
        return;
    auto pct = [](std::vector<double> v, double p) {
        std::sort(v.begin(), v.end());
        return v[static_cast<size_t>(p * static_cast<double>(v.size() - 1))];
    };
    state.counters["ticks"] = static_cast<double>(late.size());
    state.counters["late_p50_ms"] = pct(late, 0.50);
    state.counters["late_p99_ms"] = pct(late, 0.99);
    state.counters["late_max_ms"] = pct(late, 1.0);
    state.counters["gap_p50_ms"] = pct(gaps, 0.50);
    state.counters["gap_p99_ms"] = pct(gaps, 0.99);
}

}  // namespace bench
