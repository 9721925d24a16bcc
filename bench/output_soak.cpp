// Soak run of the output pipeline: the Birch family at 25 frames/s for a set time, with every
// datagram redirected to a receiver on 127.0.0.1 that checks what the controllers would see.
// Each cycle has the next frame shown, numbered in the first canvas row (one white or black pixel a bit), so
// the receiver counts frames, frames lost and frames sent twice, and measures the cadence of the
// frames' first slices. Resident memory is sampled once the output runs and again at the end.
//
//   build-release/bench/bench_output_soak [--seconds=N] [--strict]
//
// N defaults to 600 (or GLIMORA_SOAK_SECONDS). It prints its figures; with --strict it ends with 1
// when a frame was lost, repeated or came out of order.
#include <QCoreApplication>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../tests/output/PipelineFakes.h"
#include "BirchWire.h"
#include "OutputPipeline.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kPeriodMs = 40;
constexpr int kCanvasW = 64, kCanvasH = 32;
constexpr int kCounterBits = 24;

// The play window: every frame it shows carries the next frame number.
class NumberedPlayForm : public IPlayForm {
public:
    TBitmap32 Frame{kCanvasW, kCanvasH};
    std::atomic<uint32_t> Shown{0};

    int32_t ClientWidth() const override { return kCanvasW; }
    int32_t ClientHeight() const override { return kCanvasH; }
    void SetClientSize(int32_t, int32_t) override {}
    void PaintFrame(const TBitmap32&, const QRect&, int32_t, int32_t) override {}
    TBitmap32* Bitmap() override { return &Frame; }
    int32_t Left() const override { return 0; }
    int32_t Top() const override { return 0; }
    void ResetBitmap() override { Frame.Clear(0xFF000000); }
    void CaptureWindow() override {}
    // Main thread: paints the next number and hands the frame to the output, as the real window
    // does with every frame it shows.
    void ShowNext(TOutputPipeline& out)
    {
        const uint32_t n = ++Shown;
        for (int bit = 0; bit < kCounterBits; ++bit)
            Frame.SetPixel(bit, 0, (n >> bit) & 1 ? 0xFFFFFFFF : 0xFF000000);
        out.OfferFrame(Frame);
    }
};

class SoakMainForm : public TMainFrmServices {
public:
    NumberedPlayForm Play;
    void AutoCloseMessageBox(const QString&, int32_t) override {}
    IPlayForm* PlayForm() override { return &Play; }
};

struct Figures {
    uint64_t frames = 0, lost = 0, repeated = 0, reordered = 0, packets = 0;
    std::vector<double> cadenceError;  // |interval between first slices - period|, ms
};

// Takes every datagram of the Birch port on its own thread.
class Receiver {
public:
    Receiver() : m_listener(birch::Port)
    {
        if (m_listener.Bound())
            m_thread = std::thread([this] { Run(); });
    }
    ~Receiver() { Stop(); }
    bool Bound() const { return m_listener.Bound(); }
    void Stop()
    {
        m_done = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    // Frames before this call are not counted (the start-up cycles).
    void StartCounting() { m_counting = true; }
    Figures Result()
    {
        std::lock_guard g(m_lock);
        return m_figures;
    }

private:
    void Run()
    {
        bool haveLast = false;
        uint32_t last = 0;
        Clock::time_point lastAt{};
        while (!m_done) {
            PortListener::Datagram d = m_listener.Receive(20);
            if (d.Bytes.size() != birch::PacketSize || d.Bytes[0] != birch::DataCommand || !m_counting)
                continue;
            std::lock_guard g(m_lock);
            ++m_figures.packets;
            if (d.Bytes[1] != 0 || d.Bytes[2] != 0)
                continue;  // not the frame's first slice
            uint32_t n = 0;
            for (int bit = 0; bit < kCounterBits; ++bit)
                if (d.Bytes[birch::DataOffset + 3 * static_cast<size_t>(bit)] > 127)
                    n |= 1u << bit;
            if (n == 0)
                continue;  // black: the gate's first cycles
            if (haveLast) {
                if (n == last)
                    ++m_figures.repeated;
                else if (n < last)
                    ++m_figures.reordered;
                else
                    m_figures.lost += n - last - 1;
                const double ms = std::chrono::duration<double, std::milli>(d.At - lastAt).count();
                m_figures.cadenceError.push_back(std::fabs(ms - kPeriodMs));
            }
            if (!haveLast || n != last)
                ++m_figures.frames;
            haveLast = true;
            last = n;
            lastAt = d.At;
        }
    }

    PortListener m_listener;
    std::atomic<bool> m_done{false}, m_counting{false};
    std::thread m_thread;
    std::mutex m_lock;
    Figures m_figures;
};

long ResidentKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

std::string LoadAverage()
{
    std::ifstream f("/proc/loadavg");
    std::string a, b, c;
    f >> a >> b >> c;
    return a + " " + b + " " + c;
}

double Quantile(std::vector<double> v, double q)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(q * static_cast<double>(v.size())))];
}

void Serve(Clock::duration d)
{
    const auto end = Clock::now() + d;
    while (Clock::now() < end) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
}

}  // namespace

int main(int argc, char** argv)
{
    // Every datagram, the broadcasts included, stays on this machine.
    setenv("GLIMORA_UDP_REDIRECT", "127.0.0.1", 1);
    int seconds = 600;
    if (const char* env = std::getenv("GLIMORA_SOAK_SECONDS"))
        seconds = std::atoi(env);
    bool strict = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--seconds=", 10) == 0)
            seconds = std::atoi(argv[i] + 10);
        else if (std::strcmp(argv[i], "--strict") == 0)
            strict = true;
    }
    seconds = std::max(seconds, 5);
    QCoreApplication app(argc, argv);

    Receiver rx;
    if (!rx.Bound()) {
        std::printf("soak: port %u is held by another program\n", birch::Port);
        return 1;
    }
    RegisteredServices services;
    services.Layout.Doc.SetGridSize(kCanvasW, kCanvasH, false);
    AddMaster(services.Layout.Doc, 9, 2, 1024, 64, 64);
    SoakMainForm main;
    TOutputPipeline out(main);
    // Every conversion cycle first has a frame shown on the main thread, as the test dialog's
    // tick does: each cycle converts a frame of its own.
    auto show = [&](TQvThread*) { TQvThread::Synchronize([&] { main.Play.ShowNext(out); }); };
    if (!out.SetOutputWithHook(true, kPeriodMs, show, 255)) {
        std::printf("soak: the output did not start: %s\n", out.LastError().toLocal8Bit().constData());
        return 1;
    }
    const std::string loadBefore = LoadAverage();
    Serve(std::chrono::seconds(2));
    rx.StartCounting();
    const uint32_t firstCapture = main.Play.Shown;
    const long rssStart = ResidentKiB();
    long rssPeak = rssStart;
    const auto start = Clock::now();
    for (int s = 0; s < seconds; ++s) {
        Serve(std::chrono::seconds(1));
        rssPeak = std::max(rssPeak, ResidentKiB());
    }
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    const long rssEnd = ResidentKiB();
    const uint32_t captures = main.Play.Shown - firstCapture;
    out.SetQuickStop(true);
    out.StopOutput();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    rx.Stop();

    const Figures f = rx.Result();
    std::printf("soak: %.0f s at %d ms: %" PRIu64 " frames received of %u captured (%.2f/s), %" PRIu64
                " lost, %" PRIu64 " repeated, %" PRIu64 " out of order, %" PRIu64 " data packets\n",
                elapsed, kPeriodMs, f.frames, captures, static_cast<double>(f.frames) / elapsed, f.lost, f.repeated,
                f.reordered, f.packets);
    std::printf("soak: cadence error p50 %.2f ms, p99 %.2f ms, max %.2f ms; intervals over 1.5 periods: %zu\n",
                Quantile(f.cadenceError, 0.5), Quantile(f.cadenceError, 0.99), Quantile(f.cadenceError, 1.0),
                static_cast<size_t>(std::count_if(f.cadenceError.begin(), f.cadenceError.end(),
                                                  [](double e) { return e > kPeriodMs / 2.0; })));
    std::printf("soak: resident memory %ld KiB at the start, %ld KiB at the end (%+.2f%%), peak %ld KiB\n", rssStart,
                rssEnd, rssStart > 0 ? 100.0 * static_cast<double>(rssEnd - rssStart) / static_cast<double>(rssStart) : 0.0,
                rssPeak);
    std::printf("soak: load average before %s, after %s\n", loadBefore.c_str(), LoadAverage().c_str());
    return !strict || (f.lost == 0 && f.repeated == 0 && f.reordered == 0) ? 0 : 1;
}
