// The output pipeline's hot path: one cycle from the 1920x1080 frame the play window shows to the
// Birch packets of a 512x512 canvas (mask, the scale into the mailbox and the take, white balance,
// conversion, gamma, hand-over, send over loopback), its steps one by one, and how late the sending thread's cycles come at
// 20 ms and 40 ms periods.
#include <QCoreApplication>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "../tests/output/PipelineFakes.h"
#include "BenchLoad.h"
#include "CanvasHandOver.h"
#include "Convert.h"
#include "ConvertWiring.h"
#include "FourWindowScreen.h"
#include "FrameMailbox.h"
#include "OutputPipeline.h"
#include "QvThread.h"
#include "WhiteBalance.h"

namespace {

constexpr int kPlayW = 1920, kPlayH = 1080, kCanvas = 512;

void Paint(TBitmap32& b)
{
    for (int y = 0; y < b.Height(); ++y) {
        TColor32* line = b.ScanLine(y);
        for (int x = 0; x < b.Width(); ++x)
            line[x] = Color32(x & 0xFF, y & 0xFF, (x ^ y) & 0xFF);
    }
}

// Drains the Birch port so that loopback sends never meet a closed port.
class Drain {
public:
    Drain() : m_listener(birch::Port)
    {
        m_thread = std::thread([this] {
            while (!m_done)
                m_listener.Receive(10);
        });
    }
    ~Drain()
    {
        m_done = true;
        m_thread.join();
    }

private:
    PortListener m_listener;
    std::atomic<bool> m_done{false};
    std::thread m_thread;
};

struct CycleParts {
    TBitmap32 play{kPlayW, kPlayH}, source, mask{kPlayW, kPlayH}, canvas{kCanvas, kCanvas}, balance{kCanvas, kCanvas};
    TCanvasScaler scaler, putScaler;
    TFrameMailbox box;
    TConvertDataBirch conv;
    TSendDataBirch sender;
    CycleParts()
    {
        Paint(play);
        source.SetSize(kPlayW, kPlayH);
        mask.Clear(Color32(255, 255, 255, 0));
        mask.FillRect(0, 0, 100, kPlayH, 0);
        balance.Clear(Color32(250, 200, 128));
        box.Open();
        TLEDControlHelper doc;
        doc.GridWidth = doc.GridHeight = kCanvas;
        conv.SetMapping({}, BuildBirchCounts(doc), false);
        conv.Gamma = true;
        sender.Setup(conv.Regions().ControllerCount(), conv.ControllerBytes(), nullptr);
        sender.SetTarget(birch::Port, QString::fromLatin1(birch::BroadcastHost));
    }
};

void BM_CaptureToPackets(benchmark::State& state)
{
    Drain drain;
    CycleParts c;
    for (auto _ : state) {
        ApplyMask(c.play, c.mask);  // frame handler
        // The play window hands the frame over at the canvas size; the conversion thread takes it.
        PutFrameForCanvas(c.box, c.putScaler, c.play, kCanvas, kCanvas);
        c.box.Take(c.source);
        if (!SwapInCanvas(c.source, c.canvas))
            c.scaler.Scale(c.source, c.canvas);
        ApplyWhiteBalance(c.canvas, c.balance);
        c.conv.ConvertFrame(c.canvas);
        c.conv.ApplyGamma();
        c.sender.PutFrame(c.conv.Stream());
        c.sender.Send();
    }
    state.counters["packets_per_cycle"] = static_cast<double>(c.conv.Stream().Size() / 768 + 1);
    state.counters["goal_ms"] = 2;
    ReportLoad(state);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CaptureToPackets)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Step(benchmark::State& state)
{
    Drain drain;
    CycleParts c;
    c.conv.ConvertFrame(c.canvas);
    c.play.Resampler = state.range(0) == 2 ? rkLinear : rkNearest;
    std::copy_n(c.play.Bits(), static_cast<size_t>(kPlayW) * kPlayH, c.source.Bits());
    c.source.Resampler = c.play.Resampler;
    for (auto _ : state) {
        switch (state.range(0)) {
        case 0: std::copy_n(c.play.Bits(), static_cast<size_t>(kPlayW) * kPlayH, c.source.Bits()); break;
        case 1:
        case 2: c.scaler.Scale(c.source, c.canvas); break;
        case 3: ApplyWhiteBalance(c.canvas, c.balance); break;
        case 4: ApplyMask(c.play, c.mask); break;
        case 5:
            c.conv.ConvertFrame(c.canvas);
            c.conv.ApplyGamma();
            break;
        case 6:
            c.sender.PutFrame(c.conv.Stream());
            c.sender.Send();
            break;
        }
        benchmark::ClobberMemory();
    }
    static const char* const names[] = {"copy 1080p", "scale nearest", "scale linear", "white balance 512",
                                        "mask 1080p", "convert+gamma 512", "send 1025 packets"};
    state.SetLabel(names[state.range(0)]);
}
BENCHMARK(BM_Step)->DenseRange(0, 6)->Unit(benchmark::kMicrosecond);

// Runs the whole pipeline on its two threads for Length, the main thread serving the capture
// calls; OnSent runs after every sending cycle.
void RunOutput(int Period, std::chrono::milliseconds Length, std::function<void(TSendData*)> OnSent)
{
    RegisteredServices services;
    AddMaster(services.Layout.Doc, 9, 2, 1024, 1, 1);
    services.Layout.Doc.SetGridSize(kCanvas, kCanvas, false);
    FakeMainForm main;
    main.Play.W = kPlayW;
    main.Play.H = kPlayH;
    main.Play.Paint = Paint;
    main.Settings().WhiteBalanced = true;
    main.WhiteBalanceBitmap().SetSize(kCanvas, kCanvas);
    main.WhiteBalanceBitmap().Clear(Color32(250, 200, 128));
    TOutputPipeline out(main);
    out.SetSendProgressEvent(std::move(OnSent));
    out.SetOutputWithHook(true, Period, {}, 255);
    const auto end = std::chrono::steady_clock::now() + Length;
    while (std::chrono::steady_clock::now() < end) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    out.SetQuickStop(true);
    out.StopOutput();
}

// The value at fraction q of the sorted values.
double Quantile(const std::vector<double>& sorted, double q)
{
    return sorted.empty() ? 0 : sorted[std::min(sorted.size() - 1, static_cast<size_t>(static_cast<double>(sorted.size()) * q))];
}

// The lateness of a sending cycle is how much longer than the period it came after the one before.
void BM_SendCycleJitter(benchmark::State& state)
{
    const int period = static_cast<int>(state.range(0));
    Drain drain;
    std::vector<double> late;
    for (auto _ : state) {
        std::mutex lock;
        std::vector<std::chrono::steady_clock::time_point> sent;
        RunOutput(period, std::chrono::milliseconds(period * 150), [&](TSendData*) {
            std::lock_guard g(lock);
            sent.push_back(std::chrono::steady_clock::now());
        });
        std::lock_guard g(lock);
        for (size_t i = 2; i < sent.size(); ++i)  // the first cycles wait for the gate
            late.push_back(std::chrono::duration<double, std::milli>(sent[i] - sent[i - 1]).count() - period);
    }
    std::sort(late.begin(), late.end());
    if (!late.empty()) {
        state.counters["cycles"] = static_cast<double>(late.size());
        state.counters["p50_late_ms"] = Quantile(late, 0.5);
        state.counters["p99_late_ms"] = Quantile(late, 0.99);
        state.counters["max_late_ms"] = late.back();
    }
    ReportLoad(state);
}
BENCHMARK(BM_SendCycleJitter)->Arg(20)->Arg(40)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// A minute of output at 40 ms to a loopback receiver: the frames that arrive within 60 s of the
// first (1,500 at the configured rate), and how late each frame's first packet arrives against
// its place on the grid of the first one, and against the one before.
void BM_SendCycleMinute(benchmark::State& state)
{
    constexpr int kPeriod = 40;
    const int seconds = static_cast<int>(state.range(0));
    PortListener listener(birch::Port);
    std::atomic<bool> done{false};
    std::vector<std::chrono::steady_clock::time_point> frames;
    std::thread receiver([&] {
        while (!done) {
            const PortListener::Datagram d = listener.Receive(10);
            // The first data packet of a frame: command 48, slice 0.
            if (d.Bytes.size() > 3 && d.Bytes[0] == 48 && d.Bytes[1] == 0 && d.Bytes[2] == 0)
                frames.push_back(d.At);
        }
    });
    for (auto _ : state)
        RunOutput(kPeriod, std::chrono::seconds(seconds + 2), {});
    done = true;
    receiver.join();
    std::vector<double> gridLate, stepLate;
    int64_t inWindow = 0;
    // From the third frame on: the first cycles wait for the gate.
    if (frames.size() > 3) {
        const auto first = frames[2];
        for (size_t i = 2; i < frames.size(); ++i) {
            const double since = std::chrono::duration<double, std::milli>(frames[i] - first).count();
            if (since >= seconds * 1000.0)
                break;
            ++inWindow;
            gridLate.push_back(since - static_cast<double>(i - 2) * kPeriod);
            if (i > 2)
                stepLate.push_back(std::chrono::duration<double, std::milli>(frames[i] - frames[i - 1]).count() - kPeriod);
        }
        // The grid is where the earliest frame lies, not where the third one happened to come:
        // a late third frame would otherwise count every frame after it as early.
        if (!gridLate.empty()) {
            const double grid = *std::min_element(gridLate.begin(), gridLate.end());
            for (double& late : gridLate)
                late -= grid;
        }
    }
    std::sort(gridLate.begin(), gridLate.end());
    std::sort(stepLate.begin(), stepLate.end());
    state.counters["frames"] = static_cast<double>(inWindow);
    state.counters["frames_goal"] = seconds * 1000.0 / kPeriod;
    state.counters["grid_p50_late_ms"] = Quantile(gridLate, 0.5);
    state.counters["grid_p99_late_ms"] = Quantile(gridLate, 0.99);
    state.counters["grid_max_late_ms"] = gridLate.empty() ? 0 : gridLate.back();
    state.counters["step_p99_late_ms"] = Quantile(stepLate, 0.99);
    ReportLoad(state);
}
BENCHMARK(BM_SendCycleMinute)->Arg(60)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// How late the screen's 40 ms tick fires while the output threads send at 25 frames/s: the tick
// composes four 1080p windows, and the output captures that frame on the same main thread.
void BM_TickLatenessWhileSending(benchmark::State& state)
{
    constexpr int kTicks = 500;
    Drain drain;
    for (auto _ : state) {
        RegisteredServices services;
        AddMaster(services.Layout.Doc, 9, 2, 1024, 1, 1);
        services.Layout.Doc.SetGridSize(kCanvas, kCanvas, false);
        bench::PlayForm form(kPlayW, kPlayH);
        FakeMainForm main;
        main.PlayWindow = &form;
        auto view = bench::FourWindowScreen(kPlayW, kPlayH, form);
        std::atomic<int> sent{0};
        TOutputPipeline out(main);
        form.OnShown = [&](const TBitmap32& shown) { out.OfferFrame(shown); };
        out.SetSendProgressEvent([&](TSendData*) { ++sent; });
        out.SetOutputWithHook(true, 40, {}, 255);
        const auto at = bench::RecordTicks(*view, kTicks);
        out.SetQuickStop(true);
        out.StopOutput();
        view->StopPlay();
        form.OnShown = {};
        bench::ReportTickLateness(state, at, 40.0);
        state.counters["frames_sent"] = sent.load();
    }
    ReportLoad(state);
}
BENCHMARK(BM_TickLatenessWhileSending)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    // Every datagram stays on this machine.
    setenv("GLIMORA_UDP_REDIRECT", "127.0.0.1", 1);
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
