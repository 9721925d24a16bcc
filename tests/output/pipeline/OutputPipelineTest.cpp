#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <chrono>
#include <thread>

#include "TestSupport.h"
#include "Convert.h"
#include "OutputPipeline.h"
#include "PipelineFakes.h"
#include "QvThread.h"
#include "Resamplers.h"
#include "WhiteBalance.h"

namespace {

using Clock = std::chrono::steady_clock;

// Records the senders' packets instead of sending them.
class RecordingSink : public TPacketSink {
public:
    void Packet(int, const QString&, uint16_t, std::span<const uint8_t> Bytes) override
    {
        std::lock_guard lock(m_lock);
        m_packets.emplace_back(Bytes.begin(), Bytes.end());
    }
    size_t Count()
    {
        std::lock_guard lock(m_lock);
        return m_packets.size();
    }

private:
    std::mutex m_lock;
    std::vector<std::vector<uint8_t>> m_packets;
};

// A colour per pixel that differs in every channel.
TColor32 PatternPixel(int x, int y) { return Color32(static_cast<uint8_t>(x * 3 + 1), static_cast<uint8_t>(y * 5 + 2), static_cast<uint8_t>(x + y + 3)); }

void PaintPattern(TBitmap32& b)
{
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x)
            b.SetPixel(x, y, PatternPixel(x, y));
}

std::shared_ptr<FakeProgram> Program(int speed, int brightness) { return std::make_shared<FakeProgram>(speed, brightness); }

class OutputPipelineTest : public ::testing::Test {
protected:
    RegisteredServices services;
    FakeMainForm main;
    TLEDControlHelper& doc = services.Layout.Doc;
    RecordingSink sink;
    std::unique_ptr<TOutputPipeline> pipeline;

    void SetUp() override { doc.SetGridSize(64, 32, false); }
    // A fresh pipeline whose senders record their packets; the run event opens at once.
    TOutputPipeline& Pipeline()
    {
        pipeline.reset();
        pipeline = std::make_unique<TOutputPipeline>(main);
        pipeline->SetPacketSink(&sink);
        pipeline->ThreadStartDelayMs = 0;
        return *pipeline;
    }

    // One Birch master with a sub-controller of two 1024-pixel ports.
    void BirchLayout() { AddMaster(doc, 9, 2, 1024, 64, 64); }
    // One Alder master at 127.0.0.1 with two 512-pixel ports of 64 nodes each.
    TMasterControl* AlderLayout()
    {
        TMasterControl* m = AddMaster(doc, 8, 2, 512, 64, 64);
        m->SubsFromZero = 1;
        m->HasAddress = 1;
        m->Address = 0x0100007F;
        return m;
    }
    void LarchLayout() { AddMaster(doc, 28, 2, 512, 64, 64); }
};


}  // namespace

// ----- periods and brightness ------------------------------------------------------------------

TEST_F(OutputPipelineTest, PeriodAndBrightnessByFamily)
{
    struct Case {
        const char* name;
        int mode;  // 3 Alder, 2 Birch, 10 Larch
        int speed, brightness;  // 0: no program
        int briBirch;
        int convertMs, sendMs;
        int byte;
    };
    const Case cases[] = {
        {"Alder speed 50", 3, 50, 80, 50, 40, 40, 40},
        {"Birch speed 50", 2, 50, 80, 50, 20, 20, 102},
        {"Alder no program", 3, 0, 0, 100, 40, 40, 100},
        {"Birch no program", 2, 0, 0, 100, 20, 20, 255},
        {"Birch slow program", 2, 2, 100, 100, 200, 200, 255},
        {"Larch speed 20", 10, 20, 80, 100, 50, 50, 204},
        // 255 * 150 / 100 = 382 would wrap to 126 in a byte.
        {"Birch BriBirch 150", 2, 20, 100, 150, 50, 50, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        doc.Clear();
        doc.SetGridSize(64, 32, false);
        if (c.mode == 3)
            AlderLayout();
        else if (c.mode == 10)
            LarchLayout();
        else
            BirchLayout();
        main.Settings().BriBirch = c.briBirch;
        main.SetCurrentItem(c.speed ? Program(c.speed, c.brightness) : nullptr);
        TOutputPipeline& out = Pipeline();
        ASSERT_TRUE(out.SetOutputActive(true)) << out.LastError().toStdString();
        EXPECT_EQ(out.SendMode(), c.mode);
        EXPECT_EQ(out.ConvertThread()->Interval(), c.convertMs);
        EXPECT_EQ(out.SendThread()->Interval(), c.sendMs);
        EXPECT_EQ(out.OutputBrightness(), c.byte);
        EXPECT_EQ(out.Sender()->Brightness.load(), c.byte);
        out.SetQuickStop(true);
        out.SetOutputActive(false);
        EXPECT_FALSE(out.Running());
    }
}

TEST_F(OutputPipelineTest, ExplicitPeriodAndLaterChanges)
{
    BirchLayout();
    TOutputPipeline& out = Pipeline();
    // An explicit period and brightness pass unchanged (only BriBirch scales the byte).
    ASSERT_TRUE(out.SetOutputWithHook(true, 10, {}, 77));
    EXPECT_EQ(out.ConvertThread()->Interval(), 10);
    EXPECT_EQ(out.SendThread()->Interval(), 20);
    EXPECT_EQ(out.OutputBrightness(), 77);

    struct Case {
        int period, sendMs, convertMs;
    };
    for (const Case& c : {Case{300, 200, 300}, Case{10, 20, 10}, Case{0, 20, 10}, Case{-5, 20, 10}}) {
        out.SetOutputPeriod(c.period);
        EXPECT_EQ(out.SendThread()->Interval(), c.sendMs) << c.period;
        EXPECT_EQ(out.ConvertThread()->Interval(), c.convertMs) << c.period;
    }
    out.SetOutputBrightness(300);
    EXPECT_EQ(out.Sender()->Brightness.load(), 255);
    out.SetOutputBrightness(12);
    EXPECT_EQ(out.Sender()->Brightness.load(), 12);
    out.SetQuickStop(true);
    out.SetOutputWithHook(false, 0, {}, 0);

    for (auto [v, lo, hi, r] : {std::tuple{5, 20, 200, 20}, {300, 20, 200, 200}, {50, 20, 200, 50}, {20, 20, 200, 20}})
        EXPECT_EQ(TOutputPipeline::EnsureRange(v, lo, hi), r);
}

TEST_F(OutputPipelineTest, QueriesAndOncePerRunConfig)
{
    FakeParamForm param;
    glimora::SetParamForm(&param);
    TOutputPipeline& out = Pipeline();
    EXPECT_EQ(out.Barrier().Parties(), 2);
    EXPECT_FALSE(out.RunEvent().IsSet());
    EXPECT_EQ(out.GetBlockCount(), 1);  // 64 x 32 = 2048
    doc.SetGridSize(65, 32, false);
    EXPECT_EQ(out.GetBlockCount(), 2);
    EXPECT_TRUE(out.IsCommOutput());  // an empty layout sends through the serial card

    QString target;
    out.GetCommandTarget(target);
    EXPECT_EQ(target, QStringLiteral("192.168.1.20"));
    param.Address = QStringLiteral("10.0.0.9");
    out.GetCommandTarget(target);
    EXPECT_EQ(target, QStringLiteral("10.0.0.9"));
    doc.AddressText = QStringLiteral("192.168.1.77");
    out.GetCommandTarget(target);
    EXPECT_EQ(target, QStringLiteral("192.168.1.77"));
    glimora::SetParamForm(nullptr);

    // No serial port "COM3" for the sending card here: a clear refusal, no threads.
    QString reported;
    out.OnOutputError = [&](const QString& m) { reported = m; };
    EXPECT_FALSE(out.SetOutputActive(true));
    EXPECT_FALSE(reported.isEmpty());
    EXPECT_EQ(out.ConvertThread(), nullptr);
    out.SetOutputActive(false);
    EXPECT_EQ(services.Layout.Loads, 1);  // loaded at the first call of the run only

    out.SetAborted(true);
    QElapsedTimer t;
    t.start();
    out.WaitAbortable(305);
    EXPECT_LT(t.elapsed(), 100);
}

TEST_F(OutputPipelineTest, StartRefusals)
{
    TMasterControl* m = AlderLayout();
    TOutputPipeline& out = Pipeline();
    QStringList reports;
    out.OnOutputError = [&](const QString& msg) { reports << msg; };

    // Alder masters are addressed one by one: without an address or numbering nothing could go
    // out, and the start says so.
    m->HasAddress = 0;
    EXPECT_FALSE(out.SetOutputActive(true));
    EXPECT_EQ(reports.size(), 1);
    m->HasAddress = 1;
    m->SubsFromZero = 0;
    EXPECT_FALSE(out.SetOutputActive(true));
    EXPECT_EQ(reports.size(), 2);
    EXPECT_FALSE(out.Running());
    m->SubsFromZero = 1;

    // A second start while running does nothing.
    ASSERT_TRUE(out.SetOutputActive(true));
    TSendData* first = out.Sender();
    EXPECT_FALSE(out.SetOutputActive(true));
    EXPECT_EQ(out.Sender(), first);
    out.SetQuickStop(true);
    out.SetOutputActive(false);

    // No lamp node at all: the network starts do nothing.
    doc.Clear();
    AddMaster(doc, 8, 2, 512, 0, 64);
    EXPECT_FALSE(out.SetOutputWithHook(true, 40, {}, 100));
    EXPECT_FALSE(out.Running());
}

// ----- the scaler ------------------------------------------------------------------------------

TEST(CanvasScaler, MatchesStretchedDrawing)
{
    struct Case {
        int sw, sh, dw, dh;
    };
    for (TResamplerKind kind : {rkNearest, rkLinear}) {
        for (const Case& c : {Case{1920, 1080, 512, 512}, Case{64, 32, 64, 32}, Case{30, 20, 97, 41}, Case{7, 3, 2, 1},
                              Case{300, 200, 101, 77}}) {
            TBitmap32 src(c.sw, c.sh);
            PaintPattern(src);
            // Every channel over its whole range, alpha too, so that no lane's sum can hide.
            if (c.sw == 300)
                for (int y = 0; y < c.sh; ++y)
                    for (int x = 0; x < c.sw; ++x)
                        src.SetPixel(x, y, static_cast<TColor32>((x * 2654435761u) ^ (y * 40503u * 65537u)));
            src.Resampler = kind;
            TBitmap32 expected(c.dw, c.dh), ours(c.dw, c.dh);
            StretchTransfer(expected, src);
            TCanvasScaler scaler;
            scaler.Scale(src, ours);
            scaler.Scale(src, ours);  // the cached tables give the same again
            EXPECT_TRUE(std::equal(ours.Bits(), ours.Bits() + c.dw * c.dh, expected.Bits()))
                << kind << " " << c.sw << "x" << c.sh << " -> " << c.dw << "x" << c.dh;
        }
    }
}

// ----- cycles without a network ----------------------------------------------------------------

TEST_F(OutputPipelineTest, CycleBalancesTheCaptureAndRunsTheHook)
{
    BirchLayout();
    main.Play.Paint = PaintPattern;
    main.Settings().WhiteBalanced = true;
    main.WhiteBalanceBitmap().SetSize(64, 32);
    main.WhiteBalanceBitmap().Clear(Color32(255, 128, 0));
    TOutputPipeline& out = Pipeline();
    std::atomic<int> hooks{0};
    std::atomic<bool> hookOnWorker{false};
    ASSERT_TRUE(out.SetOutputWithHook(
        true, 20,
        [&](TQvThread* t) {
            hookOnWorker = t == out.ConvertThread() && TQvThread::Current() == t;
            ++hooks;
        },
        255));
    ASSERT_TRUE(PumpUntil([&] { return out.ConvertedFrames() >= 3 && sink.Count() > 0; }));
    EXPECT_GE(main.Play.Captures.load(), 1);
    EXPECT_GE(hooks.load(), 3);
    EXPECT_TRUE(hookOnWorker.load());

    // The frame went through white balance: blue 0, green halved.
    const std::vector<uint8_t>& sent = out.Sender()->SendStream();
    out.SetQuickStop(true);
    out.StopOutput();
    ASSERT_GE(sent.size(), 6144u);
    for (int p : {0, 1, 100, 2047}) {
        const TColor32 c = PatternPixel(p % 64, p / 64);
        EXPECT_EQ(sent[3 * p], RedComponent(c)) << p;
        EXPECT_EQ(sent[3 * p + 1], ProductTable()[GreenComponent(c) + 256 * 128]) << p;
        EXPECT_EQ(sent[3 * p + 2], 0) << p;
    }
    const int after = hooks.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_EQ(hooks.load(), after);  // no hook once stopped
}

// A play window larger than the canvas: the controllers get the window scaled to the layout's
// grid with the window's resampler, whichever thread does the scaling.
TEST_F(OutputPipelineTest, AWindowLargerThanTheGridIsSentScaled)
{
    BirchLayout();
    main.Play.W = 150;
    main.Play.H = 70;
    main.Play.Paint = [](TBitmap32& b) {
        PaintPattern(b);
        b.Resampler = rkLinear;
    };
    TOutputPipeline& out = Pipeline();
    ASSERT_TRUE(out.SetOutputWithHook(true, 20, {}, 255));
    ASSERT_TRUE(PumpUntil([&] { return out.ConvertedFrames() >= 2 && sink.Count() > 0; }));
    // Read once the threads have stopped: the sending thread swaps the stream while it runs.
    out.SetQuickStop(true);
    out.StopOutput();
    const std::vector<uint8_t>& sent = out.Sender()->SendStream();

    TBitmap32 expected(64, 32);
    StretchTransfer(expected, main.Play.Frame);
    ASSERT_GE(sent.size(), 6144u);
    for (int p : {0, 1, 63, 64, 100, 1000, 2047}) {
        const TColor32 c = expected.Pixel(p % 64, p / 64);
        EXPECT_EQ(sent[3 * p], RedComponent(c)) << p;
        EXPECT_EQ(sent[3 * p + 1], GreenComponent(c)) << p;
        EXPECT_EQ(sent[3 * p + 2], BlueComponent(c)) << p;
    }
}

TEST_F(OutputPipelineTest, SingleThreadedSendsFromTheConversionThread)
{
    BirchLayout();
    main.Settings().SingleThreaded = true;
    TOutputPipeline& out = Pipeline();
    ASSERT_TRUE(out.SetOutputWithHook(true, 20, {}, 255));
    EXPECT_TRUE(out.SendThread()->Paused());
    ASSERT_TRUE(PumpUntil([&] { return sink.Count() >= 18; }));  // two frames of 8 slices and a table
    out.SetQuickStop(true);
    out.StopOutput();
}

TEST_F(OutputPipelineTest, SerialModeWithHookRunsOnlyTheHook)
{
    TOutputPipeline& out = Pipeline();  // empty layout: send mode 1
    std::atomic<int> hooks{0};
    doc.AddControl(std::make_unique<TSDControl>());
    doc.GetControl(0)->SetModel(3);
    ASSERT_EQ(doc.GetOutputMode(), 1);
    ASSERT_TRUE(out.SetOutputWithHook(true, 20, [&](TQvThread*) { ++hooks; }, 255));
    EXPECT_TRUE(out.SendThread()->Paused());
    ASSERT_TRUE(PumpUntil([&] { return hooks.load() >= 3; }));
    EXPECT_EQ(sink.Count(), 0u);
    EXPECT_EQ(out.ConvertedFrames(), 0);
    out.SetQuickStop(true);
    out.SetOutputWithHook(false, 0, {}, 0);
    EXPECT_FALSE(out.Running());
}

// ----- stop --------------------------------------------------------------------------------------

TEST_F(OutputPipelineTest, StopInsideTheCaptureCallNeverBlocks)
{
    BirchLayout();
    // Screen capture: the frames come through a call into the main thread. That thread serves no
    // call here, so the conversion thread sits in its capture call (and the sending thread at the
    // barrier) whenever the stop comes.
    main.Settings().Screencaptured = true;
    TOutputPipeline& out = Pipeline();
    out.SetQuickStop(true);
    int64_t slowest = 0;
    for (int i = 0; i < 200; ++i) {
        ASSERT_TRUE(out.SetOutputWithHook(true, 20, {}, 255)) << i << " " << out.LastError().toStdString();
        if (i % 2)
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        QElapsedTimer t;
        t.start();
        out.SetOutputWithHook(false, 0, {}, 0);
        slowest = std::max<int64_t>(slowest, t.elapsed());
        ASSERT_FALSE(out.Running()) << i;
    }
    EXPECT_LT(slowest, 1000);
    // The threads are torn down with a capture call still queued.
    ASSERT_TRUE(out.SetOutputWithHook(true, 20, {}, 255));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    out.FreeOutputThreads();
    QCoreApplication::processEvents();
}

TEST_F(OutputPipelineTest, ACycleTheStopCutShortDoesNoWorkOfTheNextRun)
{
    BirchLayout();
    TOutputPipeline& out = Pipeline();
    out.SetQuickStop(true);
    // The first run's hook holds its cycle until the next run has started: the stop does not
    // wait for a cycle outside the work region, so that cycle comes back after the restart.
    std::atomic<bool> held{false}, release{false};
    ASSERT_TRUE(out.SetOutputWithHook(
        true, 5,
        [&](TQvThread* t) {
            held = true;
            while (!release && !t->Terminated())
                std::this_thread::sleep_for(std::chrono::microseconds(100));
        },
        255));
    const auto until = Clock::now() + std::chrono::seconds(5);
    while (!held && Clock::now() < until)
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    ASSERT_TRUE(held);
    out.SetOutputWithHook(false, 0, {}, 0);

    // The next run's first frame is taken after its first hook, which draws the frame to send.
    const int64_t convertedBefore = out.ConvertedFrames();
    std::atomic<int> hooks{0};
    std::atomic<int64_t> convertedAtFirstHook{-1};
    ASSERT_TRUE(out.SetOutputWithHook(
        true, 5,
        [&](TQvThread*) {
            if (hooks++ == 0)
                convertedAtFirstHook = out.ConvertedFrames();
        },
        255));
    release = true;
    ASSERT_TRUE(PumpUntil([&] { return hooks.load() >= 2 && out.ConvertedFrames() > convertedBefore; }));
    EXPECT_EQ(convertedAtFirstHook.load(), convertedBefore);
    out.SetOutputWithHook(false, 0, {}, 0);
    EXPECT_FALSE(out.Running());
}

TEST_F(OutputPipelineTest, PlayDuringTheStopIsCarriedOutAfterIt)
{
    BirchLayout();
    TOutputPipeline& out = Pipeline();
    ASSERT_TRUE(out.SetOutputActive(true));
    bool accepted = false;
    // Arrives while the stop lets the message queue run.
    QTimer::singleShot(0, [&] {
        EXPECT_TRUE(out.Stopping());
        accepted = out.SetOutputActive(true);
    });
    out.SetOutputActive(false);
    EXPECT_TRUE(accepted);
    EXPECT_TRUE(out.Running());
    EXPECT_FALSE(out.Sender()->Blank());  // a new sender, not the blanked one
    out.SetQuickStop(true);
    out.SetOutputActive(false);
    EXPECT_FALSE(out.Running());
}

// ----- capture, mask and white balance through the main form ------------------------------------

TEST_F(OutputPipelineTest, MaskFollowsTheSettingAndTheCanvas)
{
    TOutputPipeline& out = Pipeline();
    TBitmap32& mask = main.MaskBitmap();
    mask.SetSize(2, 1);
    mask.SetPixel(1, 0, Color32(255, 255, 255, 0));
    TBitmap32 frame(64, 32);
    frame.Clear(Color32(9, 9, 9));

    out.FitMaskBitmap();  // masking off: the mask keeps its size
    EXPECT_EQ(mask.Width(), 2);
    main.Settings().Masked = true;
    out.FitMaskBitmap();  // stretched to the 64 x 32 canvas: left half black
    ASSERT_EQ(mask.Width(), 64);
    ASSERT_EQ(mask.Height(), 32);
    out.ViewFrameToMask(frame);
    EXPECT_EQ(frame.Pixel(31, 5), 0u);
    EXPECT_EQ(frame.Pixel(32, 5), Color32(9, 9, 9));
    main.Settings().Masked = false;
    frame.Clear(Color32(9, 9, 9));
    out.ViewFrameToMask(frame);
    EXPECT_EQ(frame.Pixel(0, 0), Color32(9, 9, 9));
}

TEST_F(OutputPipelineTest, ScreenCaptureKeepsThePlayBitmap)
{
    TOutputPipeline& out = Pipeline();
    main.Play.ResetBitmap();
    for (bool all : {false, true}) {
        main.Settings().Screencaptured = true;
        main.Settings().AllScreencaptured = all;
        out.CaptureFrame();
        EXPECT_EQ(main.Play.Frame.Width(), 64);
        EXPECT_EQ(main.Play.Frame.Height(), 32);
    }
    main.Settings().Screencaptured = false;
    out.CaptureFrame();
    EXPECT_EQ(main.Play.Captures.load(), 1);
}

TEST_F(OutputPipelineTest, AspenConverterGetsTheChannelMaps)
{
    AddMaster(doc, 25, 2, 512, 8, 64);
    auto map = std::make_unique<TRGBData>();
    map->Name = QStringLiteral("rgbw");
    map->PinBytes = {0, 1, 2, 3};
    map->Order = QStringLiteral("R1G1B1W1");
    doc.RGBDatas.Add(std::move(map));
    TOutputPipeline& out = Pipeline();
    ASSERT_TRUE(out.SetOutputActive(true)) << out.LastError().toStdString();
    EXPECT_EQ(out.SendMode(), smAspen);
    auto* conv = dynamic_cast<TConvertDataAspen*>(out.Converter());
    ASSERT_NE(conv, nullptr);
    ASSERT_EQ(conv->ChannelMaps.size(), 1u);
    EXPECT_TRUE(conv->ChannelMaps[0].White);
    out.SetQuickStop(true);
    out.SetOutputActive(false);
}
