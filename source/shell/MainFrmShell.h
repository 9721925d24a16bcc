#pragma once
// Ties the program tree, playback and the output pipeline to the main form: the form's members
// serve the tree's and playback's host interfaces, and the form's play window is the one the screen
// paints on. The output reads the layout document from the layout editor frame, which registers
// itself. The main form creates one and places Tree() in its page "节目". The pipeline is held by
// the form's application state from this adapter's start to its end.
#include <functional>
#include <memory>

#include "Playback.h"
#include "ProgramTree.h"

class TMainFrm;
class TOutputPipeline;

class TMainFrmShell : public IProgramTreeHost, public IPlaybackHost {
public:
    TMainFrmShell(TMainFrm& main, QWidget* treeParent);
    ~TMainFrmShell() override;

    TProgramTree* Tree() const { return m_tree; }
    TPlaybackControl& Playback() { return *m_playback; }
    TOutputPipeline& Output() { return *m_output; }

    // The main form's buttons and keys; they keep the form's Playing and Paused in step.
    void PlayPauseClick();
    void StopClick();
    void StopAndHidePlayWindow();
    void SetPaused(bool value, bool notifyConsole);
    // Close and destruction: playback stops and the output threads end, before the tree and the
    // document go.
    void StopAll();
    // After the form loaded a program file or made the default screen: the tree takes the form's
    // selection, listens to the screen's content changes and is rebuilt.
    void ProgramLoaded();
    // Shows the play button's state (1 the start look, 0 the running look).
    std::function<void(int32_t state)> OnPlayButtonState;
    std::function<void(int32_t state)> OnMiniPlayButtonState;

    // ILEDFormHost
    void SetSelectedNodeText(const QString& text) override;
    TLEDView* CurrentView() override;
    bool IsCommOutput() override;
    int32_t ClampToRange(int32_t value, int32_t range, int32_t size) override;
    int32_t DesktopWidth() override;
    int32_t DesktopHeight() override;
    int32_t PlayWindowWidth() override;
    int32_t PlayWindowHeight() override;
    void SetPlayWindowLeft(int32_t value) override;
    void SetPlayWindowTop(int32_t value) override;
    void SetPlayWindowWidth(int32_t value) override;
    void SetPlayWindowHeight(int32_t value) override;
    void SetPlayBackground(const QString& fileName, uint32_t color, int32_t fit, bool enabled) override;
    void PaintPlayBackground() override;
    void SetPlayWindowRec(const TWindowRec& rec) override;
    void SetPlayCropRect(const TRect& rect) override;
    void RedrawCrop() override;
    void SetOutputWidth(int32_t value) override;
    void SetOutputHeight(int32_t value) override;
    void ResizePlayBitmap(int32_t width, int32_t height) override;
    void ClearPlayBitmap() override;
    int32_t OutputMode() override;
    int32_t BriBirch() override;
    void SetOutputBrightness(int32_t value) override;
    void BuildTimingList() override;
    void ResetItemPrepared() override;
    bool ShowNetCameraPassword() override;
    bool ChoosePictureFile(QString& fileName) override;
    bool ChooseColor(uint32_t& color) override;
    bool ChooseFont(TFont& font) override;
    bool ChooseOpenFile(const QString& filter, QString& fileName) override;
    bool ChooseSaveFile(const QString& filter, const QString& defaultSuffix, QString& fileName) override;

    // IProgramTreeHost
    void CreateDefaultScreen() override;
    int32_t OutputWidth() override;
    int32_t OutputHeight() override;
    void SaveProgramFile() override;
    void MessageBox(const QString& caption, const QString& text) override;
    bool PlayWindowExists() override;
    void EnsurePlayWindow() override;
    void SetPlayMode(int32_t mode) override;
    void SetPlayControlsVisible(bool value) override;
    void ShowPlayWindow() override;
    bool Playing() override;
    void SetPlaying(bool play, bool notifyConsole, bool switchOutput, bool loadStepDurations) override;
    void SetPlayingFlag(bool value) override;
    void SetQuickStop(bool value) override;
    void SetPlayButtonState(int32_t state) override;

    // IPlaybackHost
    const TMainFrmSettings& SharedSettings() override;
    const TMainSettings& MainSettings() override;
    TplayFrm* PlayWindow() override;
    TplayFrm& MakePlayWindow() override;
    TBitmap32& PlayBitmap() override;
    void SetOutputSize(int32_t width, int32_t height) override;
    bool SetOutputActive(bool active) override;
    void FitMaskBitmap() override;
    void ViewFrameToMask(TBitmap32& frame) override;
    void LoadStepDurations() override;
    void SetExpandActive(bool value) override;
    void SetBlueToothActive(bool value) override;
    void SetUltrasonicActive(bool value) override;
    bool ConsoleConnected() override;
    void ReportToConsole() override;
    void SetOrderClientPlaying() override;
    void SetMiniPlayButtonState(int32_t state) override;
    void SetStopButtonsHover(bool value) override;
    void RepaintMainForm() override;

    // The output reads the current program through the main form.
    void SyncToMain();

private:
    TMainFrm& m_main;
    TOutputPipeline* m_output;  // held by the main form's state, released with this adapter
    TProgramTree* m_tree;  // owned by its parent widget
    std::unique_ptr<TPlaybackControl> m_playback;
};
