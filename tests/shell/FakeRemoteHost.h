/*
 * Stands in for the main form in tests of remote input. Queries are answered from the fake shell's
 * tree, playback and settings, and most commands write a line to Log and are then passed on to the
 * shell, so a test can check both the command and its effect. A few commands stop at the record
 * because nothing lies behind them here. Log is never cleared by the class, so its lines add up
 * over a test.
 */
#pragma once
// The main form as the remote inputs see it, over the tree and playback of a fake shell; every
// command is recorded as a line.
#include <QStringList>

#include "FakeShell.h"
#include "RemoteHost.h"

class FakeRemoteHost : public IRemoteHost {
public:
    FakeRemoteHost()
    {
        // Gives the fake shell a 64 x 32 output before a program is added.
        shell.OutW = 64;
        shell.OutH = 32;
    }

    // A program with one window showing the text.
    ILEDDrawPtr AddProgram(const QString& text)
    {
        return shell.AddProgram(text);
    }
    // Makes the program at index the current one, as a stopped selection does.
    void Select(int32_t index)
    {
        // The index has to be stored first, since SelectRequestedProgram takes no index. Going
        // straight to playback keeps this setup step out of Log.
        shell.playback.RequestedProgram = index;
        shell.playback.SelectRequestedProgram(false);
    }
    // Gives -1 when there is no current view.
    int32_t CurrentIndex() { return CurrentView() ? CurrentView()->ItemIndex() : -1; }

    TLEDView* CurrentView() override { return shell.CurrentView(); }
    std::shared_ptr<ILEDDraw> CurrentItem() override { return shell.tree.CurrentItem; }
    IPlayForm* PlayForm() override { return shell.form.get(); }
    const TMainSettings& Settings() override { return shell.Settings; }
    bool Playing() override { return shell.playback.Playing; }
    bool Paused() override { return shell.playback.Paused; }
    int32_t RequestedProgram() override { return shell.playback.RequestedProgram; }
    // Leaves no line of its own; the index shows up in Log when SelectRequestedProgram is called.
    void SetRequestedProgram(int32_t index) override { shell.playback.RequestedProgram = index; }
    void SwitchPlaying(bool stop) override
    {
        // The line is written before the call, so anything logged during the call comes after it.
        Log << QStringLiteral("switch %1").arg(stop ? "stop" : "play");
        shell.playback.SwitchPlaying(stop);
    }
    void StopCommand() override
    {
        Log << QStringLiteral("stop command");
        shell.playback.StopCommand();
    }
    void SetPlaying(bool play, bool notify) override
    {
        // The flag is logged as a number, so starting reads "playing 1". The notify argument is
        // passed on but not logged.
        Log << QStringLiteral("playing %1").arg(play);
        shell.playback.SetPlaying(play, notify, true);
    }
    void SetPaused(bool value, bool notify) override
    {
        Log << QStringLiteral("paused %1").arg(value);
        shell.playback.SetPaused(value, notify);
    }
    void SelectRequestedProgram(bool report) override
    {
        Log << QStringLiteral("select requested %1").arg(shell.playback.RequestedProgram);
        shell.playback.SelectRequestedProgram(report);
    }
    void SelectProgram(int32_t index) override
    {
        Log << QStringLiteral("select %1").arg(index);
        shell.playback.SelectProgram(index);
    }
    // Recorded only: no file is written, and the brightness below reaches no output either.
    void SaveProgramFile() override { Log << QStringLiteral("save"); }
    void SetOutputBrightness(int32_t value) override { Log << QStringLiteral("brightness %1").arg(value); }
    // Keeps just the latest text and adds nothing to Log.
    void SetCaption(const QString& text) override { Caption = text; }
    void AddVideoProgram(const QString& fileName) override
    {
        Log << QStringLiteral("add video ") + fileName;
        shell.tree.AddFileAsProgram(fileName);
    }

    // Public, so a test can prepare programs and playback directly, without leaving lines in Log.
    FakeShell shell;
    QStringList Log;
    QString Caption;
};
