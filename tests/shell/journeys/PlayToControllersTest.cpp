// A program with a picture window played through a Birch layout: the packets that reach the
// controller's port on 127.0.0.1 carry the picture's pixels in wiring order.
#include <gtest/gtest.h>

#include <thread>

#include "BirchPattern.h"
#include "FakeShell.h"
#include "OutputPipeline.h"
#include "TestSupport.h"

namespace {

using birchpattern::Clock;

// The shell with the real output pipeline behind its play and stop.
class PipelineShell : public FakeShell {
public:
    explicit PipelineShell(TOutputPipeline& out) : Out(out) {}
    bool SetOutputActive(bool active) override
    {
        OutputSwitches.push_back(active);
        return Out.SetOutputActive(active);
    }
    void SetQuickStop(bool v) override
    {
        FakeShell::SetQuickStop(v);
        Out.SetQuickStop(v);
    }
    TOutputPipeline& Out;
};

// The play window's host as far as the output goes: what the window shows goes to the pipeline.
// The window is not edited here, so the rest stays as for a window standing alone.
class PipelineWindowHost : public TStandalonePlayHost {
public:
    explicit PipelineWindowHost(TOutputPipeline& out) : Out(out) {}
    void FrameShown(const TBitmap32& surface) override { Out.OfferFrame(surface); }
    TOutputPipeline& Out;
};

TEST(PlayToControllers, PictureWindowThroughABirchLayout)
{
    TempHome home;
    PortListener rx(birch::Port);
    GLIMORA_REQUIRE_PORT(rx.Bound(), birch::Port);

    FakeLayout layout;
    glimora::SetLayoutProvider(&layout);
    layout.Doc.SetGridSize(64, 32, false);
    AddMaster(layout.Doc, 9, 2, 1024, 64, 64);

    const QString file = home.File("pattern.bmp");
    ASSERT_TRUE(birchpattern::WritePicture(file));

    FakeMainForm main;
    TOutputPipeline out(main);
    out.ThreadStartDelayMs = 0;
    PipelineWindowHost windowHost(out);
    {
        PipelineShell shell(out);
        shell.FormHost = &windowHost;
        shell.OutW = 64;
        shell.OutH = 32;
        shell.tree.NewProgram(true);
        TLEDView* view = shell.CurrentView();
        view->Rec.Width = 64;
        view->Rec.Height = 32;
        ILEDDrawPtr program = shell.tree.CurrentItem;
        ILEDDrawPtr window = shell.tree.NewWindowIn(program, true);
        ILEDDrawPtr item = shell.tree.Editor.AddMediaFile(window, file, false);
        ASSERT_TRUE(Supports<IBitmapDisplay>(item));
        birchpattern::HoldStill(item);
        shell.tree.RebuildTree();

        TplayFrm& form = shell.EnsureForm();
        main.PlayWindow = &form;
        main.SetCurrentView(view);
        main.SetCurrentItem(program);

        const auto started = Clock::now();
        shell.playback.btspdpnl1Click();
        ASSERT_TRUE(shell.playback.Playing);
        ASSERT_TRUE(out.Running()) << out.LastError().toStdString();

        const std::string missed = birchpattern::AwaitPicture(rx, started);
        EXPECT_TRUE(missed.empty()) << missed;

        shell.playback.SetPlaying(false, false, true);
        EXPECT_FALSE(out.Running());
        main.PlayWindow = nullptr;
    }
    glimora::SetLayoutProvider(nullptr);
}

}  // namespace
