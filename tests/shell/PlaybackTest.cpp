/*
 * Runs the playback control against a fake shell and checks what each action leaves behind. A case
 * adds programs, then clicks play or stop, moves the tree's selection, or asks for a program or
 * screen size directly. The results are read from the state the control shares with its
 * surroundings: its own Playing and Paused flags, the shell's recorded output switches and button
 * state, the view's frame timer and the play window. Programs have to be added before play is
 * clicked, because a program without a window cannot play.
 */
#include <gtest/gtest.h>

#include "FakeShell.h"
#include "LEDText.h"

namespace {

// The test framework builds a new fixture for each case, so the recorded switches and counters
// start afresh. The 64 by 32 size is set before a case adds its programs.
struct Playback : ::testing::Test {
    FakeShell shell;

    void SetUp() override
    {
        shell.OutW = 64;
        shell.OutH = 32;
    }
    TLEDView* View() { return shell.CurrentView(); }
    ILEDDrawPtr AddProgram(const QString& text)
    {
        return shell.AddProgram(text);
    }
};

TEST_F(Playback, PlayPausesAndResumesOnTheSameButton)
{
    AddProgram("A");
    auto& p = shell.playback;
    p.btspdpnl1Click();
    EXPECT_TRUE(p.Playing);
    EXPECT_FALSE(p.Paused);
    EXPECT_EQ(shell.ButtonState, 0);
    EXPECT_TRUE(View()->FrameTimerActive());
    EXPECT_TRUE(shell.form->isVisible());
    EXPECT_EQ(shell.form->Mode(), 0);
    EXPECT_FALSE(shell.StopHover) << "the stop buttons' hover look only while stopped";
    EXPECT_TRUE(shell.BlueToothOn && shell.ExpandOn && shell.UltrasonicOn) << "the peripherals run with play";
    EXPECT_EQ(shell.OrderClientPlays, 1);
    // Pausing is a state within playing: Playing stays true and only the frame timer stops. The
    // button state goes to 1, the same value as when stopped, so Paused is what tells the two
    // apart.
    p.btspdpnl1Click();
    EXPECT_TRUE(p.Playing);
    EXPECT_TRUE(p.Paused);
    EXPECT_EQ(shell.ButtonState, 1);
    EXPECT_FALSE(View()->FrameTimerActive());
    p.btspdpnl1Click();
    EXPECT_FALSE(p.Paused);
    EXPECT_EQ(shell.ButtonState, 0);
    EXPECT_TRUE(View()->FrameTimerActive());
    // Three clicks give a single switch, because pausing and resuming leave the output on.
    EXPECT_EQ(shell.OutputSwitches, std::vector<bool>{true});
    EXPECT_GE(shell.ConsoleReports, 3);
}

TEST_F(Playback, StopBlanksAndEscHides)
{
    AddProgram("A");
    auto& p = shell.playback;
    p.btspdpnl1Click();
    // One frame is stepped by hand, as the case runs no event loop of its own to fire the timer.
    View()->FrameTick();
    p.btpnl7Click();
    EXPECT_FALSE(p.Playing);
    EXPECT_FALSE(shell.OutputOn);
    EXPECT_TRUE(shell.StopHover);
    EXPECT_FALSE(shell.BlueToothOn || shell.ExpandOn || shell.UltrasonicOn);
    EXPECT_EQ(shell.ButtonState, 1);
    EXPECT_FALSE(View()->FrameTimerActive());
    EXPECT_FALSE(shell.tree.ItemPrepared);
    EXPECT_TRUE(SurfaceBlack(*shell.form));
    // Play is started again so that the second way of stopping also begins from a playing state;
    // this one has to hide the window as well as blank it.
    p.btspdpnl1Click();
    p.StopAndHidePlayWindow();
    EXPECT_FALSE(p.Playing);
    EXPECT_FALSE(shell.form->isVisible());
    EXPECT_TRUE(SurfaceBlack(*shell.form));
}

TEST_F(Playback, ProgramThatCannotPlayChangesNothing)
{
    shell.tree.NewProgram(true);
    // Showing the new program's frame may make the play window; play neither makes nor shows it.
    TplayFrm* before = shell.form.get();
    shell.playback.btspdpnl1Click();
    EXPECT_FALSE(shell.playback.Playing);
    EXPECT_TRUE(shell.OutputSwitches.empty());
    EXPECT_EQ(shell.form.get(), before);
    EXPECT_TRUE(!shell.form || !shell.form->isVisible());
}

TEST_F(Playback, ScreenCaptureFeedsTheOutputWithoutAPlayableProgram)
{
    shell.tree.NewProgram(true);
    // The same kind of program without a window is refused in the case above; with this flag set,
    // play starts and the window is made but stays hidden.
    shell.Shared.Screencaptured = true;
    shell.playback.btspdpnl1Click();
    EXPECT_TRUE(shell.playback.Playing);
    EXPECT_TRUE(shell.OutputOn);
    ASSERT_NE(shell.form, nullptr);
    EXPECT_FALSE(shell.form->isVisible());
}

TEST_F(Playback, AFailureEndsStoppedNeverPlayingWithoutOutput)
{
    AddProgram("A");
    shell.FailOutput = true;
    shell.playback.btspdpnl1Click();
    EXPECT_FALSE(shell.playback.Playing);
    EXPECT_EQ(shell.ButtonState, 1);
    EXPECT_FALSE(View()->FrameTimerActive());
    EXPECT_FALSE(shell.OutputOn);
    // It can start again once the output works.
    shell.FailOutput = false;
    // The failed start must leave nothing that blocks a second click, so no stop or reset comes
    // between.
    shell.playback.btspdpnl1Click();
    EXPECT_TRUE(shell.playback.Playing);
    EXPECT_TRUE(shell.OutputOn);
}

TEST_F(Playback, SwitchingProgramsFromTheTreeKeepsTheOutput)
{
    ILEDDrawPtr first = AddProgram("A");
    ILEDDrawPtr second = AddProgram("B");
    shell.tree.tv1->setCurrentItem(shell.tree.FindTreeNode(first));
    shell.playback.btspdpnl1Click();
    ASSERT_TRUE(shell.playback.Playing);
    // The selection goes to a window inside the second program, not to the program's own node, so
    // the control has to find the program that owns it.
    shell.tree.tv1->setCurrentItem(shell.tree.FindTreeNode(Supports<ILEDItem>(second)->GetWindows()->Get(0)));
    EXPECT_TRUE(shell.playback.Playing);
    EXPECT_EQ(shell.tree.CurrentItem, second);
    EXPECT_TRUE(View()->FrameTimerActive());
    // Still the one switch from the first click: changing programs must not turn the output off
    // and on.
    EXPECT_EQ(shell.OutputSwitches, std::vector<bool>{true});
    EXPECT_FALSE(shell.playback.QuickStop);
}

TEST_F(Playback, SelectionWhilePlayingSwitchesStopsOrKeepsByLevelAndProgram)
{
    using L = TLEDLevel;
    using S = TSelectionPlay;
    ILEDDrawPtr playing = AddProgram("A");
    ILEDDrawPtr other = AddProgram("B");
    ILEDDrawPtr empty = View()->NewItem();  // no window: cannot play
    ASSERT_FALSE(CanPlay(empty));
    struct Case {
        L Level;
        ILEDDrawPtr Program;
        S Expected;
    };
    // The level decides as much as the program does. A program that cannot play stops playback
    // when chosen itself, stops and deactivates through its window, and changes nothing through a
    // content item. The check after the loop passes null for both programs: they compare equal,
    // yet the answer must be Keep and not the Reload of the playing program's content.
    const Case cases[] = {
        {L::Item, playing, S::Keep},  {L::Window, playing, S::Keep},           {L::Display, playing, S::Reload},
        {L::Item, other, S::Switch},  {L::Window, other, S::Switch},           {L::Display, other, S::Switch},
        {L::Item, empty, S::Stop},    {L::Window, empty, S::StopAndDeactivate}, {L::Display, empty, S::Keep},
        {L::View, other, S::Keep},    {L::None, other, S::Keep},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TPlaybackControl::SelectionPlay(c.Level, c.Program, playing), c.Expected)
            << "level " << int(c.Level) << (c.Program == playing ? " playing" : c.Program == other ? " other" : " empty");
    // A content item with no program while none is current leaves playing as it is.
    EXPECT_EQ(TPlaybackControl::SelectionPlay(L::Display, nullptr, nullptr), S::Keep);
}

TEST_F(Playback, SelectProgramByIndex)
{
    ILEDDrawPtr first = AddProgram("A");
    ILEDDrawPtr second = AddProgram("B");
    // The view's index and the tree's current item are set to agree, so that a refused index can
    // be seen to move neither.
    View()->SetItemIndex(0);
    shell.tree.CurrentItem = first;
    shell.EnsureForm();
    // With two programs, 0 is already current, 2 is one past the end and -1 lies below the range;
    // all three leave the selection alone.
    for (int index : {0, 2, -1}) {
        shell.playback.SelectProgram(index);
        EXPECT_EQ(View()->ItemIndex(), 0);
        EXPECT_EQ(shell.tree.CurrentItem, first);
    }
    shell.playback.SelectProgram(1);
    EXPECT_EQ(View()->ItemIndex(), 1);
    EXPECT_EQ(shell.tree.CurrentItem, second);
    EXPECT_EQ(shell.tree.SelectedTreeData(), second);
    // The frame timer runs after the selection although play was never clicked in this case.
    EXPECT_TRUE(View()->FrameTimerActive());
    EXPECT_EQ(shell.form->width(), 64);
    EXPECT_TRUE(shell.tree.TreeEventsEnabled);
}

TEST_F(Playback, RequestBeyondTheLastProgramStopsAndClearsTheSelection)
{
    AddProgram("A");
    AddProgram("B");
    shell.playback.btspdpnl1Click();
    ASSERT_TRUE(shell.playback.Playing);
    // Moved off 0 first, so that the index of 0 expected after the stop shows a real change.
    View()->SetItemIndex(1);
    // The request is left in a field and read by the call that follows; 5 is out of range for two
    // programs.
    shell.playback.RequestedProgram = 5;
    shell.playback.SelectRequestedProgram(true);
    EXPECT_FALSE(shell.playback.Playing);
    EXPECT_FALSE(shell.OutputOn);
    EXPECT_TRUE(shell.tree.tv1->selectedItems().isEmpty());
    EXPECT_EQ(View()->ItemIndex(), 0);
    shell.playback.RequestedProgram = 1;
    shell.playback.SelectRequestedProgram(false);
    EXPECT_EQ(shell.tree.CurrentItem, View()->GetItems()->Get(1));
    EXPECT_EQ(View()->ItemIndex(), 1);
}

TEST_F(Playback, ScreenSizeNeedsBothSides)
{
    AddProgram("A");
    shell.EnsureForm();
    ILEDDrawPtr window = Supports<ILEDItem>(View()->GetItems()->Get(0))->GetWindows()->Get(0);
    // A copy of the rectangle, kept to compare with after each call.
    const TRect before = Supports<ILEDWindow>(window)->GetWindowRec().Rect;
    // One side is zero in each pair. The whole request is refused, so the width stays 64 even when
    // a valid 100 is given for it.
    for (auto [w, h] : {std::pair{0, 100}, std::pair{100, 0}}) {
        shell.playback.SetScreenSize(w, h);
        EXPECT_EQ(shell.OutW, 64);
        EXPECT_EQ(Supports<ILEDWindow>(window)->GetWindowRec().Rect, before);
    }
    shell.playback.SetScreenSize(128, 48);
    EXPECT_EQ(shell.OutW, 128);
    EXPECT_EQ(shell.OutH, 48);
    EXPECT_EQ(View()->Rec.Width, 128);
    EXPECT_EQ(shell.form->width(), 128);
    // The window is widened from its own left edge, so its right edge is expected at Left + 128.
    EXPECT_EQ(Supports<ILEDWindow>(window)->GetWindowRec().Rect.Right, before.Left + 128);
}

}  // namespace
