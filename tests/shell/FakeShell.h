#pragma once
// A main form stand-in for playback tests: the tree and playback over a real play window.
#include <stdexcept>

#include "FakeTreeHost.h"
#include "LEDText.h"
#include "MainSettings.h"
#include "PlayFrm.h"
#include "Playback.h"

// The tree and playback together, over a real play window and screen; the output is a recorder.
class FakeShell : public FakeTreeHost, public IPlaybackHost {
public:
    FakeShell() : tree(this), playback(*this, tree) { Tree = &tree; }

    // Shared by both host interfaces
    TLEDView* CurrentView() override { return FakeTreeHost::CurrentView(); }
    int32_t OutputWidth() override { return OutW; }
    int32_t OutputHeight() override { return OutH; }

    // The tree reaches playback through the main form.
    bool Playing() override { return playback.Playing; }
    void SetPlaying(bool play, bool notify, bool switchOutput, bool loadSteps) override
    {
        Calls.push_back({play, notify, switchOutput, loadSteps});
        playback.SetPlaying(play, notify, switchOutput, loadSteps);
    }
    void SetPlayingFlag(bool v) override { playback.Playing = v; }
    void SetQuickStop(bool v) override { QuickStop = v; }
    void SetPlayButtonState(int32_t s) override { ButtonState = s; }
    bool PlayWindowExists() override { return form != nullptr; }
    void EnsurePlayWindow() override { EnsureForm(); }

    // IPlaybackHost
    const TMainFrmSettings& SharedSettings() override { return Shared; }
    const TMainSettings& MainSettings() override { return Settings; }
    TplayFrm* PlayWindow() override { return form.get(); }
    TplayFrm& MakePlayWindow() override { return EnsureForm(); }
    TBitmap32& PlayBitmap() override { return Bitmap; }
    void SetOutputSize(int32_t w, int32_t h) override
    {
        OutW = w;
        OutH = h;
    }
    bool SetOutputActive(bool active) override
    {
        OutputSwitches.push_back(active);
        if (FailOutput)
            throw std::runtime_error("output start failed");
        OutputOn = active;
        return true;
    }
    void ReportToConsole() override { ++ConsoleReports; }
    bool ConsoleConnected() override { return true; }
    void FitMaskBitmap() override { ++MaskFits; }
    void ViewFrameToMask(TBitmap32&) override { ++MaskedFrames; }
    void LoadStepDurations() override { ++StepDurationLoads; }
    void SetBlueToothActive(bool v) override { BlueToothOn = v; }
    void SetExpandActive(bool v) override { ExpandOn = v; }
    void SetUltrasonicActive(bool v) override { UltrasonicOn = v; }
    void SetOrderClientPlaying() override { ++OrderClientPlays; }
    void SetMiniPlayButtonState(int32_t s) override { MiniButtonState = s; }
    void SetStopButtonsHover(bool v) override { StopHover = v; }
    void RepaintMainForm() override { ++MainRepaints; }

    // A program with one window showing the text; it becomes the tree's current program.
    ILEDDrawPtr AddProgram(const QString& text)
    {
        tree.NewProgram(true);
        ILEDDrawPtr program = tree.CurrentItem;
        ILEDDrawPtr window = tree.NewWindowIn(program, true);
        auto font = std::make_shared<TLEDFont>();
        font->Text = text;
        font->SetOwnerWindow(Supports<ILEDWindow>(window));
        Supports<ILEDWindow>(window)->AddContent(font);
        tree.RebuildTree();
        return program;
    }

    TplayFrm& EnsureForm()
    {
        if (!form)
            form = std::make_unique<TplayFrm>(FormHost);
        return *form;
    }
    // The play window's host; none: the window stands alone.
    IPlayFormHost* FormHost = nullptr;

    TMainFrmSettings Shared;
    TMainSettings Settings;
    TBitmap32 Bitmap;
    std::unique_ptr<TplayFrm> form;
    std::vector<bool> OutputSwitches;
    bool FailOutput = false;
    int ConsoleReports = 0;
    int MaskFits = 0, MaskedFrames = 0, StepDurationLoads = 0, OrderClientPlays = 0, MainRepaints = 0;
    bool BlueToothOn = false, ExpandOn = false, UltrasonicOn = false;
    int32_t MiniButtonState = -1;
    bool StopHover = false;
    TProgramTree tree;
    TPlaybackControl playback;
};

// Nothing but black on the play window.
inline bool SurfaceBlack(const TplayFrm& form)
{
    const QImage& s = form.Surface();
    for (int y = 0; y < s.height(); ++y)
        for (int x = 0; x < s.width(); ++x)
            if ((s.pixel(x, y) & 0xFFFFFF) != 0)
                return false;
    return true;
}
