/*
 * Answers the host calls of the tree and the property frames from plain public fields: a test sets
 * a field to choose an answer, then reads a counter, a list or the last value to see what was
 * asked. Selected node texts and prepared resets are also passed on to the tree, through a pointer
 * that may be null. Playback is only simulated here: a request is logged first and then changes
 * the state if it is new and the program can play. Sizes written through the setters are the ones
 * later size queries return, so a test sees its own changes come back.
 */
#pragma once
// A main form stand-in for the tree and the property frames: owns the screens and records what
// the widgets ask of the play window, the output and the dialogs.
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

#include "LEDDisplay.h"
#include "LEDViews.h"
#include "ProgramTree.h"

class FakeTreeHost : public IProgramTreeHost {
public:
    // SetPlaying fills this by position, so the order of the members must match its parameters.
    struct SetPlayingCall {
        bool play, notify, switchOutput, loadSteps;
    };

    // Starts empty, so CurrentView returns null until CreateDefaultScreen runs or a test adds a
    // screen.
    TLEDViews Views;
    // Not owned. It is set after construction because a tree takes its host in its constructor, so
    // the host has to exist first; calls made before that find null and skip the tree.
    TProgramTree* Tree = nullptr;

    // ILEDFormHost
    void SetSelectedNodeText(const QString& text) override
    {
        // Recorded before the check, so a test without a tree still sees the text.
        NodeTexts << text;
        if (Tree)
            Tree->SetSelectedNodeText(text);
    }
    TLEDView* CurrentView() override { return Views.GetCount() > 0 ? Views.Get(0) : nullptr; }
    bool IsCommOutput() override { return CommOutput; }
    int32_t ClampToRange(int32_t value, int32_t range, int32_t size) override
    {
        if (value < 0)
            return 0;
        // With range 200 and size 100, a value of 150 would end at 250 and is moved back to 100.
        // With size 300 the difference is -100, so max gives 0 and the item starts at the edge
        // although it doesn't fit.
        if (value + size > range)
            return std::max(0, range - size);
        return value;
    }
    int32_t DesktopWidth() override { return 1920; }
    int32_t DesktopHeight() override { return 1080; }
    int32_t PlayWindowWidth() override { return PlayW; }
    int32_t PlayWindowHeight() override { return PlayH; }
    void SetPlayWindowLeft(int32_t v) override { PlayLeft = v; }
    void SetPlayWindowTop(int32_t v) override { PlayTop = v; }
    void SetPlayWindowWidth(int32_t v) override { PlayW = v; }
    void SetPlayWindowHeight(int32_t v) override { PlayH = v; }
    // The last flag is dropped, so a test can't check it through this host.
    void SetPlayBackground(const QString& file, uint32_t color, int32_t fit, bool) override
    {
        BackgroundFile = file;
        BackgroundColor = color;
        BackgroundFit = fit;
    }
    void PaintPlayBackground() override { ++BackgroundPaints; }
    void SetPlayWindowRec(const TWindowRec& rec) override { PlayWindowRecs.push_back(rec); }
    void SetPlayCropRect(const TRect& rect) override { CropRect = rect; }
    void RedrawCrop() override { ++CropRedraws; }
    void SetOutputWidth(int32_t v) override { OutW = v; }
    void SetOutputHeight(int32_t v) override { OutH = v; }
    void ResizePlayBitmap(int32_t w, int32_t h) override { BitmapSizes.push_back({w, h}); }
    void ClearPlayBitmap() override { ++BitmapClears; }
    int32_t OutputMode() override { return Mode; }
    int32_t BriBirch() override { return BriBirchValue; }
    void SetOutputBrightness(int32_t v) override { Brightness.push_back(v); }
    void BuildTimingList() override { ++TimingBuilds; }
    // The flag lives in the tree, so counting alone would leave the tree believing its item is
    // still prepared.
    void ResetItemPrepared() override
    {
        ++PreparedResets;
        if (Tree)
            Tree->ItemPrepared = false;
    }
    bool ShowNetCameraPassword() override { return ShowPassword; }
    bool ChoosePictureFile(QString& file) override
    {
        // An empty choice plays the part of a cancelled dialog: the caller's file name is left
        // untouched.
        if (PictureChoice.isEmpty())
            return false;
        file = PictureChoice;
        return true;
    }
    bool ChooseColor(uint32_t& color) override
    {
        if (ColorChoice < 0)
            return false;
        color = static_cast<uint32_t>(ColorChoice);
        return true;
    }

    bool ChooseFont(TFont& font) override
    {
        // Kept before the choice is looked at, so the font the dialog was opened with is known
        // even when it is cancelled.
        FontAsked = font;
        if (!FontChoice)
            return false;
        font = *FontChoice;
        return true;
    }
    bool ChooseOpenFile(const QString& filter, QString& file) override
    {
        // Open and save requests share this list in the order they came, cancelled ones included;
        // a save entry has its suffix appended after a bar.
        Filters << filter;
        if (OpenChoice.isEmpty())
            return false;
        file = OpenChoice;
        return true;
    }
    bool ChooseSaveFile(const QString& filter, const QString& suffix, QString& file) override
    {
        Filters << filter + "|" + suffix;
        if (SaveChoice.isEmpty())
            return false;
        file = SaveChoice;
        return true;
    }

    // IProgramTreeHost
    void CreateDefaultScreen() override
    {
        // The size is taken from the output at this moment, 200 x 200 unless a test or a setter
        // changed it; later output changes don't reach the screen from here.
        auto view = std::make_shared<TLEDView>();
        view->Rec.Name = QStringLiteral("播放窗");
        view->Rec.Width = OutW;
        view->Rec.Height = OutH;
        Views.Add(view);
    }
    int32_t OutputWidth() override { return OutW; }
    int32_t OutputHeight() override { return OutH; }
    void SaveProgramFile() override { ++Saves; }
    void MessageBox(const QString& caption, const QString& text) override { Messages << caption + "|" + text; }
    bool PlayWindowExists() override { return PlayWindowMade; }
    void EnsurePlayWindow() override { PlayWindowMade = true; }
    void SetPlayMode(int32_t mode) override { Modes.push_back(mode); }
    void SetPlayControlsVisible(bool v) override { ControlsVisible = v; }
    void ShowPlayWindow() override { PlayWindowShown = true; }
    bool Playing() override { return IsPlaying; }
    // FakeShell overrides this with the real playback control and logs to the same Calls list, so
    // tests can read the requests in the same way.
    void SetPlaying(bool play, bool notify, bool switchOutput, bool loadSteps) override
    {
        Calls.push_back({play, notify, switchOutput, loadSteps});
        // A repeated request ends here: it is logged but leaves the output alone, even with
        // switchOutput set.
        if (play == IsPlaying)
            return;
        // Only a start is checked against the current program; a stop goes through whatever the
        // program holds. Without a tree, CanPlay is asked about null.
        if (play && !CanPlay(Tree ? Tree->CurrentItem : nullptr))
            return;
        IsPlaying = play;
        // A stop without switchOutput ends playing but leaves OutputOn as it was.
        if (switchOutput)
            OutputOn = play;
    }
    // Sets the state directly: no entry in Calls, no check of the program and no change to the
    // output.
    void SetPlayingFlag(bool v) override { IsPlaying = v; }
    void SetQuickStop(bool v) override { QuickStop = v; }
    void SetPlayButtonState(int32_t s) override { ButtonState = s; }

    // Recorded state and choices
    bool CommOutput = false;
    int32_t PlayLeft = 0, PlayTop = 0, PlayW = 200, PlayH = 200;
    QString BackgroundFile;
    uint32_t BackgroundColor = 0;
    int32_t BackgroundFit = -1;
    int BackgroundPaints = 0;
    std::vector<TWindowRec> PlayWindowRecs;
    TRect CropRect;
    int CropRedraws = 0;
    int32_t OutW = 200, OutH = 200;
    std::vector<std::pair<int32_t, int32_t>> BitmapSizes;
    int BitmapClears = 0;
    int32_t Mode = 2;
    int32_t BriBirchValue = 100;
    std::vector<int32_t> Brightness;
    int TimingBuilds = 0;
    int PreparedResets = 0;
    QString PictureChoice;
    bool ShowPassword = false;
    QString OpenChoice;
    QString SaveChoice;
    QStringList Filters;
    std::optional<TFont> FontChoice;
    TFont FontAsked;
    // Wider than a colour so that -1 can mean cancelled while 0xFFFFFFFF, which is 4294967295
    // here, stays a colour that can be chosen.
    int64_t ColorChoice = -1;
    QStringList NodeTexts;
    int Saves = 0;
    QStringList Messages;
    bool PlayWindowMade = false;
    std::vector<int32_t> Modes;
    bool ControlsVisible = true;
    bool PlayWindowShown = false;
    bool IsPlaying = false;
    bool OutputOn = false;
    bool QuickStop = false;
    int32_t ButtonState = 1;
    // Holds the refused and repeated requests too, so its size is not the number of state changes.
    std::vector<SetPlayingCall> Calls;
};
