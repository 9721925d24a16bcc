// The test dialog driven headless: the pattern page's frame counts and colour list, the run and
// its tick through the real output to a loopback Birch listener, and stopping while a tick waits
// for the main thread.
#include "TestDlgUnit.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QFileInfo>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QThread>
#include <atomic>
#include <chrono>
#include <functional>
#include <set>

#include "../output/PipelineFakes.h"
#include "BirchWire.h"
#include "LEDView.h"
#include "OutputPipeline.h"
#include "Numbers.h"
#include "PatternTestUtil.h"
#include "TestSupport.h"
#include "VrLEDChipControls.h"

using Clock = std::chrono::steady_clock;

namespace {

// The play window: what is painted goes to the output, as the real window hands its host every
// frame it shows.
class PaintedPlayForm : public FakePlayForm {
public:
    using FakePlayForm::FakePlayForm;
    std::atomic<int> Paints{0};
    TOutputPipeline* Output = nullptr;
    void PaintFrame(const TBitmap32& frame, const QRect&, int32_t, int32_t) override
    {
        Frame.Assign(frame);
        ++Paints;
        if (Output)
            Output->OfferFrame(Frame);
    }
};

class TestHost : public ITestDlgHost {
public:
    explicit TestHost(int w = 16, int h = 8) : Play(w, h), W(w), H(h)
    {
        Form.PlayWindow = &Play;
        Play.ResetBitmap();
        glimora::SetLayoutProvider(&Layout);
        Layout.Doc.SetGridSize(w, h, false);
    }
    ~TestHost() override { glimora::SetLayoutProvider(nullptr); }

    FakeMainForm Form;
    PaintedPlayForm Play;
    FakeLayout Layout;
    std::unique_ptr<TOutputPipeline> Output;  // null: the output calls are only counted
    TTestDlgSettings Values;
    int W, H;
    int Starts = 0, Stops = 0;
    std::atomic<int> HookCalls{0};
    // When set, each tick of the output thread is handed on to the dialog through it.
    std::function<void(TQvThread*, const std::function<void()>&)> PassTick;
    std::vector<int32_t> Brightnesses;
    QStringList Written;

    IMainForm& Main() override { return Form; }
    TTestDlgSettings Settings() override { return Values; }
    void StoreConsole(bool maxed, int32_t index, const std::vector<int32_t>& values) override
    {
        Values.ChannelMaxed = maxed;
        Values.ChannelIndex = index;
        Values.ChannelDatas = values;
    }
    void StoreChannelMaxed(bool maxed) override { Values.ChannelMaxed = maxed; }
    TLEDControlHelper* Document() override { return &Layout.Doc; }
    QSize OutputSize() override { return {W, H}; }
    bool SetOutputWithHook(bool run, int32_t period, TOutputCycleHook hook, int32_t brightness) override
    {
        run ? ++Starts : ++Stops;
        if (run)
            Brightnesses.push_back(brightness);
        if (!Output)
            return true;
        TOutputCycleHook counted;
        if (hook)
            counted = [this, hook](TQvThread* t) {
                ++HookCalls;
                if (PassTick)
                    PassTick(t, [&] { hook(t); });
                else
                    hook(t);
            };
        return Output->SetOutputWithHook(run, period, counted, brightness);
    }
    void SetQuickStop(bool value) override
    {
        if (Output)
            Output->SetQuickStop(value);
    }
    void SetOutputPeriod(int32_t) override {}
    void SetOutputBrightness(int32_t value) override { Brightnesses.push_back(value); }
    void SetExpandActive(bool) override {}
    void DrawExpand(const TBitmap32&) override {}
    void SetBlueToothActive(bool) override {}
    int BlueToothDraws = 0;
    void DrawBlueTooth(TBitmap32&) override { ++BlueToothDraws; }
    void ShowPlayWindow(bool) override {}
    bool PlayWindowVisible() override { return true; }
    void HidePlayWindow() override {}
    void StopAndHidePlayWindow() override {}
    QString SaveParamFile(const QString& fileName) override
    {
        Written << QFileInfo(fileName).fileName();
        return {};
    }
    QString SaveOfflineConfig(const QString& fileName) override
    {
        Written << QFileInfo(fileName).fileName();
        return {};
    }
    int64_t GetBlockCount() override { return 1; }
    void ShowLocator() override {}
};

// A Birch layout of 16 x 8: a master (one sub of two ports) and two plain controllers of two
// ports each. Port k's nodes sit in row k, so every port lights its own row.
void BuildBirchLayout(TLEDControlHelper& doc)
{
    AddMaster(doc, 9, 2, 16, 5, 16);
    for (int c = 0; c < 2; ++c) {
        auto plain = std::make_unique<TSDControl>();
        plain->SetModel(4);
        doc.AddControl(std::move(plain));
    }
    int row = 0;
    for (TCom* port : doc.GetComs()) {
        port->Clear();
        for (int i = 0; i < 4 + row % 3; ++i) {
            auto node = TLnfData::Create();
            node->Column = 2 * i + row % 2;
            node->Row = row;
            port->Add(node);
        }
        ++row;
    }
}

// The host's output over a Birch layout, its thread started without the start delay.
void OutputOverBirchLayout(TestHost& host)
{
    BuildBirchLayout(host.Layout.Doc);
    host.Output = std::make_unique<TOutputPipeline>(host.Form);
    host.Output->ThreadStartDelayMs = 0;
    host.Play.Output = host.Output.get();
}

// The canvas pixels a port lights, as (x, y).
std::set<std::pair<int, int>> PointsOf(const TCom* port, int first = 0, int count = 1 << 20)
{
    std::set<std::pair<int, int>> points;
    for (int i = std::max(first, 0); i < std::min(port->Count(), first + count); ++i)
        points.insert({port->GetItem(i)->Column, port->GetItem(i)->Row});
    return points;
}

// Waits (events running) for a Birch first slice whose lit pixels of the 16 x 8 canvas are
// exactly expected. Empty when one came, else what was seen last.
std::string AwaitLit(PortListener& rx, const std::set<std::pair<int, int>>& expected, uint8_t level)
{
    std::set<std::pair<int, int>> last;
    const auto until = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < until) {
        QCoreApplication::processEvents();
        const PortListener::Datagram d = rx.Receive(5);
        if (d.Bytes.size() != birch::PacketSize || d.Bytes[0] != birch::DataCommand || d.Bytes[1] != 0 || d.Bytes[2] != 0)
            continue;
        std::set<std::pair<int, int>> lit;
        bool levelsRight = true;
        for (int p = 0; p < 128; ++p) {
            const uint8_t* px = d.Bytes.data() + birch::DataOffset + 3 * p;
            if (px[0] || px[1] || px[2]) {
                lit.insert({p % 16, p / 16});
                levelsRight = levelsRight && px[0] == level && px[1] == level && px[2] == level;
            }
        }
        if (lit == expected && levelsRight)
            return {};
        last = lit;
    }
    std::string seen;
    for (auto [x, y] : last)
        seen += "(" + std::to_string(x) + "," + std::to_string(y) + ")";
    return "last lit: " + seen;
}

TEST(TestDlgFrm, PatternFrameCountsAndColours)
{
    TestHost host(64, 16);
    TTestDlgFrm dlg(host);
    ASSERT_EQ(dlg.Pattern->Colors().size(), 192u);
    EXPECT_EQ(dlg.Pattern->GradientSteps(), 32);
    EXPECT_EQ(dlg.Pattern->Section(), nullptr);  // "推移" chosen, nothing built yet

    // A direction button builds with a computed count and writes it back.
    dlg.Pattern->DirectionClick(1);
    ASSERT_TRUE(dlg.Pattern->Section());
    const int computed = dlg.Pattern->Section()->Count();
    EXPECT_EQ(dlg.Pattern->FrameCountSpin->value(), computed);
    EXPECT_TRUE(dlg.Running());

    // Typed 500: exactly 500 frames; a direction button computes the count again.
    dlg.Pattern->FrameCountSpin->setValue(500);
    EXPECT_EQ(dlg.Pattern->Section()->Count(), 500);
    EXPECT_EQ(dlg.Pattern->ExportFrameCount(), 500);
    dlg.Pattern->DirectionClick(1);
    EXPECT_EQ(dlg.Pattern->Section()->Count(), computed);
    EXPECT_EQ(dlg.Pattern->FrameCountSpin->value(), computed);

    // With Bluetooth on every shown pattern frame is handed to its drawing.
    host.Values.BlueToothed = true;
    dlg.DoTick();
    EXPECT_EQ(host.BlueToothDraws, 1);
    host.Values.BlueToothed = false;

    // Step 3 moves three pixels a frame: the count divided by 3, rounded up.
    dlg.Pattern->StepSpin->setValue(3);
    EXPECT_EQ(dlg.Pattern->Section()->Count(), (computed + 2) / 3);
    EXPECT_EQ(dlg.Pattern->FrameCountSpin->value(), (computed + 2) / 3);

    // The colour list through the dialog: Ctrl click on white after red adds 32, a drag over the
    // whole palette 112.
    dlg.Pattern->MutableColors() = {pattern_test::kRed};
    dlg.Pattern->PaletteClick(6, 0, true);
    EXPECT_EQ(dlg.Pattern->Colors().size(), 33u);
    EXPECT_EQ(dlg.Pattern->CountEdit->text(), QStringLiteral("33"));
    dlg.Pattern->PaletteDrag(6, 15, 0, 0);
    ASSERT_EQ(dlg.Pattern->Colors().size(), 145u);
    EXPECT_EQ(dlg.Pattern->Colors()[33], 0u);
    EXPECT_EQ(dlg.Pattern->Colors().back(), pattern_test::kRed);
    dlg.Pattern->StepsCombo->setCurrentText(QStringLiteral("1"));
    EXPECT_EQ(dlg.Pattern->GradientSteps(), 2);
    dlg.Pattern->SetCurrentColor(pattern_test::kBlue);
    dlg.Pattern->StripClick(true);
    EXPECT_EQ(dlg.Pattern->Colors().size(), 147u);

    // After "清空" the pattern plays on until its next tick finds no frames and stops.
    dlg.Pattern->ClearColors();
    EXPECT_TRUE(dlg.Pattern->CountEdit->text().isEmpty());
    EXPECT_TRUE(dlg.Running());
    dlg.StartClick(0);  // stops
    EXPECT_FALSE(dlg.Running());
    dlg.StartClick(0);  // starts again: the build finds no colours and silences the section
    EXPECT_TRUE(dlg.Running());
    EXPECT_EQ(dlg.Pattern->Section()->Count(), 0);
    dlg.DoTick();
    EXPECT_FALSE(dlg.Running());
    EXPECT_EQ(dlg.Pattern->PlayButton->text(), QStringLiteral("播放"));
}

TEST(TestDlgFrm, TickRunsTheModeAndThePhases)
{
    TestHost host(32, 32);
    TTestDlgFrm dlg(host);

    // Grid: spacing 16 on 32 rows, moving a pixel a tick and wrapping at the spacing.
    dlg.SelectPage(2);
    dlg.Grid->TickGrid();  // phase 0
    for (int tick = 1; tick <= 17; ++tick) {
        dlg.DoTick();
        const int phase = tick % 16;
        EXPECT_EQ(host.Play.Frame.Pixel(5, phase), 0xFFFF0000u) << tick;
        EXPECT_EQ(host.Play.Frame.Pixel(5, phase + 16), 0xFFFF0000u) << tick;
        EXPECT_EQ(host.Play.Frame.Pixel(5, (phase + 1) % 16), clBlack32) << tick;
    }

    // Grey: a channel at 255 counting down by one a tick, 0 back to 255.
    dlg.SelectPage(1);
    dlg.Grey->SelectGreyChannel(1);
    EXPECT_EQ(host.Play.Frame.Pixel(0, 0), Color32(0, 255, 0));
    dlg.DoTick();
    EXPECT_EQ(host.Play.Frame.Pixel(31, 31), Color32(0, 254, 0));

    // Console: four channels packed along each row.
    dlg.SelectPage(4);
    for (int i = 0; i < 4; ++i) {
        dlg.Console->FaderBoxes[i]->setChecked(true);
        dlg.Console->ConsoleBoxClicked(i);
    }
    const int values[4] = {4, 8, 12, 16};  // of 100: levels 10, 20, 31, 41
    for (int i = 0; i < 4; ++i)
        dlg.Console->SetFaderValue(i, values[i]);
    dlg.DoTick();
    EXPECT_EQ(host.Play.Frame.Pixel(0, 3), Color32(10, 20, 31));
    EXPECT_EQ(host.Play.Frame.Pixel(1, 3), Color32(41, 10, 20));
    // A box can be ticked only after the one before it; clearing one clears those after it.
    dlg.Console->FaderBoxes[1]->setChecked(false);
    dlg.Console->ConsoleBoxClicked(1);
    EXPECT_FALSE(dlg.Console->FaderBoxes[3]->isChecked());
    dlg.Console->FaderBoxes[3]->setChecked(true);
    dlg.Console->ConsoleBoxClicked(3);
    EXPECT_FALSE(dlg.Console->FaderBoxes[3]->isChecked());
    // "255" rescales the faders: 50 of 100 becomes 128 of 255.
    dlg.Console->SetFaderValue(0, 50);
    dlg.Console->ScaleBox->setChecked(true);
    dlg.Console->ConsoleScaleClicked();
    EXPECT_EQ(dlg.Console->FaderValue(0), 255 - glimora::MulDiv(50, 255, 100));
    EXPECT_EQ(dlg.Console->FaderEdits[0]->text(), QString::number(dlg.Console->FaderValue(0)));
    EXPECT_TRUE(host.Values.ChannelMaxed);

    // The on/off alternation: a run started with it on begins in its on phase; the phase
    // gates the tick (pinned: the alternation's own flag arms the first phase).
    host.Values.schTestPlayed = true;
    host.Values.schTestPlayLen = 3600;
    TLEDView view;
    host.Form.SetCurrentView(&view);
    view.SetDutyContentPhase(false);
    dlg.SelectPage(1);
    dlg.Grey->GreyStillBox->setChecked(false);
    dlg.Grey->GreyValueSpin->setValue(100);
    dlg.StartClick(1);
    EXPECT_TRUE(dlg.Running());
    EXPECT_TRUE(view.DutyContentPhase());
    dlg.DoTick();
    EXPECT_EQ(dlg.Grey->GreyValueSpin->value(), 99);
    dlg.StartClick(1);
    host.Form.SetCurrentView(nullptr);
}

TEST(TestDlgFrm, BrightnessByFamily)
{
    // A grey test starts at full brightness in the family's own scale; the pattern's "亮度" too.
    for (auto [model, full] : {std::pair{9, 255}, std::pair{8, 100}, std::pair{25, 255}}) {
        TestHost host;
        AddMaster(host.Layout.Doc, model, 1, 16, 1, 16);
        TTestDlgFrm dlg(host);
        dlg.SelectPage(1);
        dlg.StartClick(1);
        ASSERT_FALSE(host.Brightnesses.empty());
        EXPECT_EQ(host.Brightnesses.back(), full) << "model " << model;
        dlg.StartClick(1);
        dlg.Pattern->BrightnessSpin->setValue(50);
        EXPECT_EQ(host.Brightnesses.back(), full == 255 ? 128 : 50) << "model " << model;
    }
}

TEST(TestDlgFrm, OfflineExportWritesTheFramesOnScreen)
{
    TempHome home;
    TestHost host(100, 10);
    AddMaster(host.Layout.Doc, 2, 1, 16, 1, 16);
    TTestDlgFrm dlg(host);
    dlg.Pattern->ShowExportProgress = false;
    dlg.Pattern->DirectionClick(0);
    dlg.Pattern->FrameCountSpin->setValue(37);  // typed: the file holds the count on screen
    const QString target = home.File("show.dat");
    dlg.Pattern->AskSaveFile = [&] { return target; };
    dlg.Pattern->OfflineFileClick();
    EXPECT_EQ(QFileInfo(target).size(), 37 * 6144);
    EXPECT_EQ(host.Written, (QStringList{"para.par", "QXJ.cfg"}));

    // Computed again by a direction button: the file follows.
    dlg.Pattern->DirectionClick(0);
    const int computed = dlg.Pattern->FrameCountSpin->value();
    host.Written.clear();
    dlg.Pattern->OfflineFileClick();
    EXPECT_EQ(QFileInfo(target).size(), int64_t(computed) * 6144);

    // Cancelled: the file stays as it was and no side file is written.
    dlg.Pattern->OnExportProgress = [](testdlg::TPatternExportJob& job) { job.Cancel = true; };
    dlg.Pattern->FrameCountSpin->setValue(10000);
    host.Written.clear();
    dlg.Pattern->OfflineFileClick();
    EXPECT_EQ(QFileInfo(target).size(), int64_t(computed) * 6144);
    EXPECT_TRUE(host.Written.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(target + ".part"));
}

TEST(TestDlgFrm, PortAndPixelTestsLightExactlyTheirPoints)
{
    PortListener rx(birch::Port);
    if (!rx.Bound())
        GTEST_SKIP() << "port " << birch::Port << " is held by another program";
    TestHost host;
    OutputOverBirchLayout(host);
    {
        TTestDlgFrm dlg(host);
        dlg.PrepareShow();
        dlg.SelectPage(3);
        ASSERT_EQ(dlg.Ports->PortList->count(), static_cast<int>(host.Layout.Doc.GetComs().size()));
        const TComList& ports = host.Layout.Doc.GetComs();
        ASSERT_EQ(ports.size(), 6u);

        // Ports: the first of the master and the second of the last plain controller.
        const int last = dlg.Ports->PortList->count() - 1;
        dlg.Ports->PortList->item(0)->setSelected(true);
        dlg.Ports->PortList->item(last)->setSelected(true);
        ASSERT_TRUE(dlg.Running()) << host.Output->LastError().toStdString();
        std::set<std::pair<int, int>> expected = PointsOf(ports[0]);
        const auto lastPoints = PointsOf(ports[last]);
        expected.insert(lastPoints.begin(), lastPoints.end());
        std::string missed = AwaitLit(rx, expected, 255);
        EXPECT_TRUE(missed.empty()) << missed;
        EXPECT_EQ(dlg.Ports->PortSpin->value(), last + 1);

        // Pixel test: points 2 and 3 of port 3 (the first plain controller's first).
        dlg.Ports->IncrementSpin->setValue(2);
        dlg.Ports->PortSpin->setValue(3);
        dlg.Ports->PixelSpin->setValue(2);
        EXPECT_EQ(dlg.TestMode(), TTestDlgFrm::tmPoint);
        missed = AwaitLit(rx, PointsOf(ports[2], 1, 2), 255);
        EXPECT_TRUE(missed.empty()) << missed;

        dlg.SetRunning(false, 0, 0);
        EXPECT_FALSE(host.Output->Running());
    }
    host.Play.Output = nullptr;
    host.Output.reset();
}

TEST(TestDlgFrm, StopWhileTheTickWaitsNeverDeadlocks)
{
    TestHost host;
    OutputOverBirchLayout(host);
    TTestDlgFrm dlg(host);
    dlg.SelectPage(2);
    for (int round = 0; round < 200; ++round) {
        const int calls = host.HookCalls;
        dlg.SetRunning(true, 1, 255);
        ASSERT_TRUE(host.Output->Running()) << host.Output->LastError().toStdString();
        // The main thread takes no events: the tick stands waiting for it, and the stop below
        // meets it there. Every run's first cycle begins with its tick, even when the cycle the
        // last stop overtook gets back to the output thread only after this start: that cycle's
        // tick stays out of this run's gate and the cycle does none of this run's work, so
        // nothing holds the thread on the main thread before the tick.
        const auto until = Clock::now() + std::chrono::seconds(2);
        while (host.HookCalls == calls && Clock::now() < until)
            QThread::usleep(200);
        ASSERT_GT(host.HookCalls, calls) << "round " << round << ": the stop would not meet a waiting tick";
        dlg.SetRunning(false, 0, 0);
        EXPECT_FALSE(host.Output->Running());
        // No tick runs after the stop, even once the events run again.
        const int paints = host.Play.Paints;
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        ASSERT_EQ(host.Play.Paints, paints) << "round " << round;
    }
    host.Play.Output = nullptr;
    host.Output.reset();
}

TEST(TestDlgFrm, ATickTheStopOvertookStaysOutOfTheNextRun)
{
    TestHost host;
    OutputOverBirchLayout(host);
    TTestDlgFrm dlg(host);
    dlg.SelectPage(2);
    // The first tick is held on its way to the dialog until the next run has started.
    std::atomic<bool> held{false}, release{false}, heldLeft{false};
    host.PassTick = [&](TQvThread* t, const std::function<void()>& tick) {
        if (held.exchange(true)) {
            tick();
            return;
        }
        while (!release && !t->Terminated())
            QThread::usleep(100);
        tick();
        heldLeft = true;
    };
    auto await = [](const std::function<bool()>& done) {
        const auto until = Clock::now() + std::chrono::seconds(2);
        while (!done() && Clock::now() < until)
            QThread::usleep(200);
        return done();
    };
    dlg.SetRunning(true, 1, 255);
    ASSERT_TRUE(await([&] { return held.load(); }));
    dlg.SetRunning(false, 0, 0);
    const int calls = host.HookCalls;
    dlg.SetRunning(true, 1, 255);
    ASSERT_TRUE(host.Output->Running()) << host.Output->LastError().toStdString();
    release = true;
    // The main thread takes no events. The held tick finds its own run's gate closed and leaves
    // at once; let into this run's gate it would wait for the main thread until the next stop,
    // and this run's first tick with it.
    EXPECT_TRUE(await([&] { return heldLeft.load(); }));
    EXPECT_TRUE(await([&] { return host.HookCalls > calls; }));
    dlg.SetRunning(false, 0, 0);
    host.Play.Output = nullptr;
    host.Output.reset();
}

}  // namespace
