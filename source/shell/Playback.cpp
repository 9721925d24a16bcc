/*
 * Starts, stops, pauses and switches programs, and keeps the player, the play window, the output
 * and the buttons in step. SetPlaying is the common entry: it runs SetPlayingSteps, which prepares
 * the window and the program, starts or stops the view and then switches the output, and it falls
 * back to the stopped state if a step throws. The view and the window are fetched from the host at
 * each use and may be null. Selection is shared with the program tree, whose events are turned off
 * while this code changes it.
 */
#include "Playback.h"

#include <exception>

#include "DebugUtils.h"
#include "MainSettings.h"
#include "PlayFrm.h"
#include "ProgramTree.h"

namespace {

// Paints from a bitmap of its own, so the host's play bitmap keeps its content. The lower limit of
// 1 avoids an empty bitmap when the window has no width or height.
void FillBlack(TplayFrm& form)
{
    TBitmap32 black;
    black.SetSize(std::max(1, form.width()), std::max(1, form.height()));
    black.Clear(clBlack32);
    form.PaintFrame(black, QRect(0, 0, black.Width(), black.Height()), 0, 0);
}

}  // namespace

TPlaybackControl::TPlaybackControl(IPlaybackHost& host, TProgramTree& tree) : m_host(host), m_tree(tree) {}

// The flag is held both here and in the host; setting it through this method keeps the two equal.
void TPlaybackControl::SetQuickStopFlag(bool value)
{
    QuickStop = value;
    m_host.SetQuickStop(value);
}

// Asking for the state already in force skips the steps but still reports to the console, so a
// repeated command gets an answer.
void TPlaybackControl::SetPlaying(bool play, bool notifyConsole, bool switchOutput, bool loadStepDurations)
{
    if (play != Playing) {
        try {
            SetPlayingSteps(play, switchOutput, loadStepDurations);
        } catch (const std::exception& e) {
            XwLogger().Send(QStringLiteral("SetPlaying"), QString::fromLocal8Bit(e.what()));
            // Whatever failed, the program ends stopped: never "playing" with a dead player or
            // no output behind it.
            if (Playing) {
                // The flags are cleared before the clean-up, so the state is already stopped if
                // StopPlayer or SwitchOutput throws as well.
                Playing = false;
                Paused = false;
                try {
                    StopPlayer();
                    if (switchOutput)
                        SwitchOutput(false);
                } catch (const std::exception& stopError) {
                    XwLogger().Send(QStringLiteral("SetPlaying"), QString::fromLocal8Bit(stopError.what()));
                }
                m_host.SetPlayButtonState(1);
            }
        }
    }
    if (notifyConsole && m_host.ConsoleConnected())
        m_host.ReportToConsole();
}

void TPlaybackControl::SetPlayingSteps(bool play, bool switchOutput, bool loadStepDurations)
{
    const TMainFrmSettings& shared = m_host.SharedSettings();
    const TMainSettings& settings = m_host.MainSettings();
    TLEDView* view = m_host.CurrentView();
    TplayFrm* form = m_host.PlayWindow();
    if (play) {
        if (loadStepDurations && settings.TimeListed && view)
            m_host.LoadStepDurations();
        // Leaves before any state changes, so a refused start keeps the buttons and the output as
        // they were. Screen capture does not need a program and skips the check.
        if (!shared.Screencaptured && !CanPlay(m_tree.CurrentItem))
            return;
        // Replaces the pointer fetched above, which is null when there was no window yet.
        form = &m_host.MakePlayWindow();
        form->show();
        form->SetMode(0);
        PlacePlayWindow(view);
        form->BeforePlay();
    }

    Playing = play;
    // The start look while stopped, the running look while playing.
    m_host.SetPlayButtonState(play ? 0 : 1);
    if (!play)
        Paused = false;
    m_host.SetStopButtonsHover(!play);
    m_host.SetMiniPlayButtonState(0);
    m_host.RepaintMainForm();

    // Applies to starts and stops alike: with screen capture on, the view's player is not used,
    // and Playing and the output still follow the request.
    if (shared.Screencaptured) {
        if (form)
            form->hide();
        StopPlayer();
    } else if (play) {
        if (!m_tree.CurrentItem) {
            Playing = false;
            return;
        }
        // Preparing is done once per program; StopPlayer clears the flag, so the next start
        // prepares again.
        if (!m_tree.ItemPrepared) {
            m_tree.CurrentItem->SetState(1);
            m_tree.ItemPrepared = true;
        }
        if (view) {
            // The view gets its options before PlayItem, so the program starts with the current
            // settings. A setting changed during play reaches the view through here at the next
            // start.
            view->SetFoldWidth(shared.LineWidth);
            view->VideoStretch = settings.VLCStretch;
            view->DutyCycle = shared.schTestPlayed;
            view->DutyPlaySeconds = settings.schTestPlayLen;
            view->DutyBlankSeconds = settings.schTestStopLen;
            view->MirrorWindows = settings.CopyModed;
            m_host.FitMaskBitmap();
            view->PlayItem(m_tree.CurrentItem, form);
        }
    } else {
        StopPlayer();
    }

    if (play) {
        if (form) {
            form->SetControlsVisible(true);
            form->SetMode(0);
        }
        m_host.SetOrderClientPlaying();
    } else {
        LastTimedEntry = nullptr;
    }

    // Comes last, so the output is switched on after the view was told to play, and off after the
    // player has stopped and the window is black.
    if (switchOutput)
        SwitchOutput(play);
}

void TPlaybackControl::SwitchOutput(bool play)
{
    TLEDView* view = m_host.CurrentView();
    // Clearing first keeps repeated starts from stacking mask handlers, which would process each
    // frame several times. It removes every handler on OnFrame, including any added elsewhere.
    if (view)
        view->OnFrame.Clear();
    m_host.SetOutputActive(play);
    m_host.SetBlueToothActive(play);
    m_host.SetExpandActive(play);
    if (play && view && m_host.SharedSettings().Masked)
        view->OnFrame.Add([this](TBitmap32& frame) { m_host.ViewFrameToMask(frame); });
    m_host.SetUltrasonicActive(play);
}

// The view stops before the window is painted black; otherwise a late frame could cover the black
// again.
void TPlaybackControl::StopPlayer()
{
    if (TLEDView* view = m_host.CurrentView())
        view->StopPlay();
    if (TplayFrm* form = m_host.PlayWindow())
        FillBlack(*form);
    m_tree.ItemPrepared = false;
}

// Unlike SetPlaying, a call that changes nothing returns at once and sends no report.
void TPlaybackControl::SetPaused(bool value, bool notifyConsole)
{
    if (value == Paused)
        return;
    Paused = value;
    m_host.SetPlayButtonState(value ? 1 : 0);
    m_host.SetMiniPlayButtonState(value ? 1 : 0);
    m_host.RepaintMainForm();
    if (TLEDView* view = m_host.CurrentView())
        view->SetPaused(value);
    if (notifyConsole && m_host.ConsoleConnected())
        m_host.ReportToConsole();
}

// The quick stop flag is on just for the duration of this switch, so ordinary starts and stops do
// not see it.
void TPlaybackControl::SwitchPlaying(bool stop)
{
    SetQuickStopFlag(true);
    SetPlaying(!stop, true, true, false);
    SetQuickStopFlag(false);
}

void TPlaybackControl::StopCommand()
{
    SwitchPlaying(true);
    m_host.SetPlayButtonState(1);
}

// Changes the program without passing through SetPlaying, so Playing and the output stay as they
// are. An index out of range or equal to the current one does nothing.
void TPlaybackControl::SelectProgram(int32_t index)
{
    TLEDView* view = m_host.CurrentView();
    if (!view || index < 0 || index >= view->GetItemCount() || index == view->ItemIndex())
        return;
    // Without this, clearing and setting the selection would call the tree's own handlers halfway
    // through the change. The old item is deselected before SetItemIndex, because afterwards
    // ItemIndex names the new one.
    m_tree.TreeEventsEnabled = false;
    m_tree.tv1->clearSelection();
    if (TLEDItem* old = view->GetItem(view->ItemIndex()))
        old->SetSelected(false);
    view->SetItemIndex(index);
    ILEDDrawPtr program = view->GetItems()->Get(index);
    program->SetSelected(true);
    m_tree.CurrentItem = program;
    m_tree.SelectedNode = program;
    TplayFrm* form = m_host.PlayWindow();
    if (form && m_host.SharedSettings().LineWidth == 0)
        form->resize(m_host.OutputWidth(), m_host.OutputHeight());
    view->PlayNode(program, form);
    m_tree.SelectTreeNode(program);
    m_tree.TreeEventsEnabled = true;
    // The frame beside the tree shows the program now selected.
    m_tree.FollowSelection();
}

// Stops playback before it selects, even if the requested program is already the current one. A
// negative request means there is none. With report set, the last report is sent after the
// selection has changed.
void TPlaybackControl::SelectRequestedProgram(bool report)
{
    TLEDView* view = m_host.CurrentView();
    if (!view || RequestedProgram < 0)
        return;
    SetPlaying(false, report, true, false);
    m_tree.TreeEventsEnabled = false;
    m_tree.tv1->clearSelection();
    if (m_tree.SelectedNode)
        m_tree.SelectedNode->SetSelected(false);
    if (RequestedProgram < view->GetItemCount()) {
        ILEDDrawPtr program = view->GetItems()->Get(RequestedProgram);
        program->SetSelected(true);
        m_tree.SelectedNode = program;
        m_tree.CurrentItem = program;
        m_tree.SelectTreeNode(program);
    }
    view->SetItemIndex(RequestedProgram);
    m_tree.TreeEventsEnabled = true;
    if (RequestedProgram < view->GetItemCount())
        m_tree.FollowSelection();
    if (report && m_host.ConsoleConnected())
        m_host.ReportToConsole();
}

void TPlaybackControl::PlacePlayWindow(TLEDView* view)
{
    TplayFrm* form = m_host.PlayWindow();
    if (!form || !view)
        return;
    form->setGeometry(view->Rec.Left, view->Rec.Top, view->Rec.Width, view->Rec.Height);
}

// The reverse of PlacePlayWindow for the position alone; StorePlayWindowBounds adds the size.
// Without a window or a view the stored rectangle stays unchanged.
void TPlaybackControl::StorePlayWindowPos()
{
    TplayFrm* form = m_host.PlayWindow();
    TLEDView* view = m_host.CurrentView();
    if (!form || !view)
        return;
    view->Rec.Left = form->x();
    view->Rec.Top = form->y();
}

void TPlaybackControl::StorePlayWindowBounds()
{
    StorePlayWindowPos();
    TplayFrm* form = m_host.PlayWindow();
    TLEDView* view = m_host.CurrentView();
    if (!form || !view)
        return;
    view->Rec.Width = form->width();
    view->Rec.Height = form->height();
}

void TPlaybackControl::SetPlayWindowVisible(bool value)
{
    if (TplayFrm* form = m_host.PlayWindow())
        form->setVisible(value);
}

void TPlaybackControl::RepaintPlayWindow()
{
    TplayFrm* form = m_host.PlayWindow();
    const TBitmap32& bitmap = m_host.PlayBitmap();
    if (form && !bitmap.Empty())
        form->PaintFrame(bitmap, QRect(0, 0, bitmap.Width(), bitmap.Height()), 0, 0);
}

void TPlaybackControl::ClearPlayBitmap() { m_host.PlayBitmap().Clear(clBlack32); }

// A zero in either direction is ignored as a whole, so 1920 by 0 changes nothing. The view is
// sized first, then the output, then the window, whose background is set again and painted at the
// new size.
void TPlaybackControl::SetScreenSize(int32_t width, int32_t height)
{
    TLEDView* view = m_host.CurrentView();
    if (width == 0 || height == 0 || !view)
        return;
    view->SetScreenSize(width, height);
    m_host.SetOutputSize(width, height);
    if (TplayFrm* form = m_host.PlayWindow()) {
        form->resize(width, height);
        form->SetBackground(view->Rec.BackgroundFile, Color32ToWinColor(view->Rec.BackgroundColor),
                            view->Rec.BackgroundFit, true);
        form->PaintBackground();
    }
}

// The same button starts, pauses and resumes. A start from here asks for the step durations to be
// loaded, which SwitchPlaying does not.
void TPlaybackControl::btspdpnl1Click()
{
    if (Playing)
        SetPaused(!Paused, true);
    else
        SetPlaying(true, true, true, true);
}

void TPlaybackControl::btpnl7Click()
{
    SetPlaying(false, true, true, false);
    m_host.SetPlayButtonState(1);
}

// The window is hidden even when nothing was playing.
void TPlaybackControl::StopAndHidePlayWindow()
{
    if (Playing)
        btpnl7Click();
    SetPlayWindowVisible(false);
}

// Decides what a click in the tree does to playback, without changing anything itself. Choosing
// the current program again reloads it at Display level and otherwise keeps it; another playable
// program is switched to at any of the three levels. For one that cannot play, an Item stops
// playback and a Window also deactivates. Two null programs count as equal and give Keep.
TSelectionPlay TPlaybackControl::SelectionPlay(TLEDLevel level, const ILEDDrawPtr& program, const ILEDDrawPtr& current)
{
    if (level != TLEDLevel::Item && level != TLEDLevel::Window && level != TLEDLevel::Display)
        return TSelectionPlay::Keep;
    if (program == current)
        return level == TLEDLevel::Display && current ? TSelectionPlay::Reload : TSelectionPlay::Keep;
    if (CanPlay(program))
        return TSelectionPlay::Switch;
    // A content item of a program that cannot play leaves playing as it is.
    switch (level) {
    case TLEDLevel::Item: return TSelectionPlay::Stop;
    case TLEDLevel::Window: return TSelectionPlay::StopAndDeactivate;
    default: return TSelectionPlay::Keep;
    }
}
