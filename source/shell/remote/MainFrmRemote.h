#pragma once
// The main form as host of the remote inputs: playback commands go through its shell adapter,
// which keeps the form's Playing, Paused and current program in step.
#include "RemoteHost.h"

class TMainFrm;

class TMainFrmRemoteHost : public IRemoteHost {
public:
    explicit TMainFrmRemoteHost(TMainFrm& main) : m_main(main) {}

    TLEDView* CurrentView() override;
    std::shared_ptr<ILEDDraw> CurrentItem() override;
    IPlayForm* PlayForm() override;
    const TMainSettings& Settings() override;
    bool Playing() override;
    bool Paused() override;
    int32_t RequestedProgram() override;
    void SetRequestedProgram(int32_t index) override;
    void SwitchPlaying(bool stop) override;
    void StopCommand() override;
    void SetPlaying(bool play, bool notifyConsole) override;
    void SetPaused(bool value, bool notifyConsole) override;
    void SelectRequestedProgram(bool report) override;
    void SelectProgram(int32_t index) override;
    void SaveProgramFile() override;
    void SetOutputBrightness(int32_t value) override;
    void SetCaption(const QString& text) override;
    void AddVideoProgram(const QString& fileName) override;

private:
    template <class Step>
    void WithPlayback(Step step);

    TMainFrm& m_main;
};
