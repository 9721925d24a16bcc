#pragma once
// The main form as the remote inputs (UDP listeners, console link, DMX desk, order client) see
// it: playback commands, program selection, the screen and its play window, and the settings.
// The main form implements it; tests implement it over the tree and playback of a fake shell.
#include <QString>
#include <cstdint>
#include <memory>

class TLEDView;
class ILEDDraw;
class IPlayForm;
struct TMainSettings;

class IRemoteHost {
public:
    virtual ~IRemoteHost() = default;

    virtual TLEDView* CurrentView() = 0;
    // The current program, also while stopped; null when none.
    virtual std::shared_ptr<ILEDDraw> CurrentItem() = 0;
    // The play window; null when it does not exist yet.
    virtual IPlayForm* PlayForm() = 0;
    virtual const TMainSettings& Settings() = 0;

    virtual bool Playing() = 0;
    virtual bool Paused() = 0;
    // The program index the command port and the console ask for.
    virtual int32_t RequestedProgram() = 0;
    virtual void SetRequestedProgram(int32_t index) = 0;

    // Playback (main thread), as the main form's methods of the same names.
    virtual void SwitchPlaying(bool stop) = 0;
    virtual void StopCommand() = 0;
    virtual void SetPlaying(bool play, bool notifyConsole) = 0;
    virtual void SetPaused(bool value, bool notifyConsole) = 0;
    virtual void SelectRequestedProgram(bool report) = 0;
    virtual void SelectProgram(int32_t index) = 0;
    virtual void SaveProgramFile() = 0;
    virtual void SetOutputBrightness(int32_t value) = 0;

    // The main window's title (the caption of the order on screen).
    virtual void SetCaption(const QString& text) = 0;
    // Adds a program that plays the video file fileName and rebuilds the program tree.
    virtual void AddVideoProgram(const QString& fileName) = 0;
};
