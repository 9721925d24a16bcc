#pragma once
// Playing and stopping, decided in one place: the checks, the play window, the screen's player
// and its options, and the switch of the output and the frame consumers. Pause, the play and stop
// buttons, program selection by index for the remote inputs and the play window's place and size
// complete it, and so does what playing does when the program tree's selection moves while
// playing.
#include <cstdint>

#include "LEDView.h"

class TplayFrm;
class TProgramTree;
struct TMainSettings;
struct TMainFrmSettings;

// The main form and the peripherals as playback sees them. Every hook has to be answered: a
// peripheral or button that is not told of a play or stop keeps running or shows the wrong state.
class IPlaybackHost {
public:
    virtual ~IPlaybackHost() = default;

    virtual TLEDView* CurrentView() = 0;
    virtual const TMainFrmSettings& SharedSettings() = 0;
    virtual const TMainSettings& MainSettings() = 0;
    // The play window; null when it does not exist yet.
    virtual TplayFrm* PlayWindow() = 0;
    // Creates the play window when it does not exist yet.
    virtual TplayFrm& MakePlayWindow() = 0;
    virtual TBitmap32& PlayBitmap() = 0;
    virtual void SetOutputSize(int32_t width, int32_t height) = 0;
    virtual int32_t OutputWidth() = 0;
    virtual int32_t OutputHeight() = 0;

    // Output to the controllers; false when the start was refused or failed.
    virtual bool SetOutputActive(bool active) = 0;
    virtual void SetQuickStop(bool value) = 0;
    virtual void FitMaskBitmap() = 0;
    virtual void ViewFrameToMask(TBitmap32& frame) = 0;

    // Peripherals and other parts of the main form
    virtual void LoadStepDurations() = 0;
    virtual void SetBlueToothActive(bool value) = 0;
    virtual void SetExpandActive(bool value) = 0;
    virtual void SetUltrasonicActive(bool value) = 0;
    virtual bool ConsoleConnected() = 0;
    virtual void ReportToConsole() = 0;
    virtual void SetOrderClientPlaying() = 0;
    // The play buttons of the main and mini windows (1 the start look, 0 the running look) and
    // the hover look of the stop buttons.
    virtual void SetPlayButtonState(int32_t state) = 0;
    virtual void SetMiniPlayButtonState(int32_t state) = 0;
    virtual void SetStopButtonsHover(bool value) = 0;
    virtual void RepaintMainForm() = 0;
};

// What playing does when the program tree's selection moves while playing.
enum class TSelectionPlay {
    Keep,               // the program playing stays
    Reload,             // a content item of the program playing: that program is loaded again
    Switch,             // the node's program plays instead, with the output kept running
    Stop,               // a program that cannot play: playing stops on it
    StopAndDeactivate,  // a window of a program that cannot play: as Stop, and the window goes off
};

class TPlaybackControl {
public:
    TPlaybackControl(IPlaybackHost& host, TProgramTree& tree);

    void SetPlaying(bool play, bool notifyConsole, bool switchOutput, bool loadStepDurations = false);
    void StopPlayer();
    void SetPaused(bool value, bool notifyConsole);
    void SwitchPlaying(bool stop);
    void StopCommand();
    void SetPlayButtonState(int32_t state) { m_host.SetPlayButtonState(state); }
    void SelectProgram(int32_t index);
    void SelectRequestedProgram(bool report);
    void PlacePlayWindow(TLEDView* view);
    void StorePlayWindowPos();
    void StorePlayWindowBounds();
    void SetPlayWindowVisible(bool value);
    void RepaintPlayWindow();
    void ClearPlayBitmap();
    void SetScreenSize(int32_t width, int32_t height);

    // Buttons and keys
    void btspdpnl1Click();
    void btpnl7Click();
    void StopAndHidePlayWindow();

    // The selection moved to a node of level while playing: program is the node's program (the
    // node itself for a program), current the program playing.
    static TSelectionPlay SelectionPlay(TLEDLevel level, const ILEDDrawPtr& program, const ILEDDrawPtr& current);

    bool Playing = false;
    bool Paused = false;
    bool QuickStop = false;
    int32_t RequestedProgram = -1;
    ILEDDrawPtr LastTimedEntry;

private:
    void SetPlayingSteps(bool play, bool switchOutput, bool loadStepDurations);
    void SwitchOutput(bool play);
    void SetQuickStopFlag(bool value);

    IPlaybackHost& m_host;
    TProgramTree& m_tree;
};
