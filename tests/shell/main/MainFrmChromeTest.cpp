/*
 * Drives a whole main window through its title buttons, drags, tabs and mini bar, and checks the
 * window state and settings that result. The window and its bar share state: ShowMiniForm() makes
 * the bar when there is none, makes the main window translucent and sets FormModel to 1, and the
 * bar's btpnl12Click() undoes the last two. Requests to the system are read from the fixture's
 * actions->Calls. SaveOnClose is turned off except for the window whose closing must write the
 * settings file.
 */
#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QMenu>
#include <QMessageBox>
#include <QStackedWidget>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "BitPanels.h"
#include "IniFiles.h"
#include "LEDDisplay.h"
#include "Line.h"
#include "MainFrm.h"
#include "MainFrmShell.h"
#include "MessageBoxes.h"
#include "MiniFrm.h"
#include "ShellTestUtil.h"
#include "MainFrmTestUtil.h"
#include "TestSupport.h"
#include "sysTool.h"

namespace {

using namespace mainfrmtest;

class MainFrmChromeTest : public mainfrmtest::TRecordedActionsFixture {
protected:
    // Press at from, move to to with the left button, release; with or without Ctrl.
    static void Drag(QWidget* w, QPoint from, QPoint to, Qt::KeyboardModifiers mods)
    {
        shelltest::Press(w, from, Qt::LeftButton, mods);
        shelltest::MoveTo(w, to, Qt::LeftButton, mods);
        shelltest::Release(w, to);
    }
};

}  // namespace

TEST(MainFrmClamp, KeepsAWindowInsideItsRange)
{
    struct Case {
        int32_t pos, limit, size, expected;
    };
    // The upper bound is limit - size, so 750 with limit 800 and size 100 becomes 700. When the
    // size exceeds the limit, as in (10, 50, 100), that bound is negative and 0 wins: the window's
    // start stays in view.
    for (const Case& c : {Case{-5, 800, 100, 0}, Case{750, 800, 100, 700}, Case{10, 50, 100, 0},
                          Case{100, 800, 100, 100}, Case{700, 800, 100, 700}, Case{0, 0, 0, 0}})
        EXPECT_EQ(TMainFrm::ClampToRange(c.pos, c.limit, c.size), c.expected) << c.pos << " " << c.limit << " " << c.size;
}

TEST_F(MainFrmChromeTest, MinimiseTogglesInvisibilityInPlaceAndIsIgnoredInMiniMode)
{
    TMainFrm form{nullptr, actions};
    form.SaveOnClose = false;
    form.show();
    form.move(120, 80);
    const QPoint place = form.pos();
    // The button sets the opacity to 0 instead of minimising the window, so the window keeps its
    // place and still counts as visible. The same button brings it back.
    form.btpnl13->OnClick();
    EXPECT_TRUE(form.Translucent());
    EXPECT_EQ(form.windowOpacity(), 0.0);
    EXPECT_EQ(form.pos(), place);
    EXPECT_TRUE(form.isVisible()) << "it stays on the task bar";
    form.btpnl13->OnClick();
    EXPECT_FALSE(form.Translucent());
    EXPECT_EQ(form.windowOpacity(), 1.0);
    EXPECT_EQ(form.pos(), place);

    // Mini mode hides the main window by the same translucency. Were btpnl13 to toggle it here,
    // the main window would reappear beside the bar.
    form.btpnl12->OnClick();
    ASSERT_NE(form.MiniForm(), nullptr);
    EXPECT_TRUE(form.MiniForm()->isVisible());
    EXPECT_EQ(form.State().MainSettings.FormModel, 1);
    EXPECT_TRUE(form.Translucent());
    form.btpnl13->OnClick();
    EXPECT_TRUE(form.Translucent()) << "minimise does nothing in mini mode";

    form.MiniForm()->btpnl12Click();
    EXPECT_FALSE(form.MiniForm()->isVisible());
    EXPECT_FALSE(form.Translucent());
    EXPECT_EQ(form.State().MainSettings.FormModel, 0);
}

// Restoring the window from the task bar hides the bar in mini mode, and makes it first when
// there is none yet, so that later calls find it.
TEST_F(MainFrmChromeTest, RestoringTheWindowHidesTheMiniBar)
{
    TMainFrm form{nullptr, actions};
    form.SaveOnClose = false;
    form.show();
    form.showMinimized();
    form.showNormal();
    ASSERT_NE(form.MiniForm(), nullptr);
    EXPECT_FALSE(form.MiniForm()->isVisible());

    form.ShowMiniForm();
    ASSERT_TRUE(form.MiniForm()->isVisible());
    form.showMinimized();
    form.showNormal();
    EXPECT_FALSE(form.MiniForm()->isVisible());
    // Only an end of the minimised state counts as a restore.
    form.ShowMiniForm();
    // Maximising changes the window state too, but from a window that was not minimised, so the
    // bar must stay.
    form.showMaximized();
    EXPECT_TRUE(form.MiniForm()->isVisible());
}

TEST_F(MainFrmChromeTest, TheTitleBarDragsAndOtherPanelsOnlyWithCtrl)
{
    TMainFrm form{nullptr, actions};
    form.SaveOnClose = false;
    form.show();
    form.move(100, 100);
    // The window moves by to - from = (30, 20), from (100, 100) to (130, 120).
    Drag(form.pnl1, {50, 10}, {80, 30}, Qt::NoModifier);
    EXPECT_EQ(form.pos(), QPoint(130, 120));

    Drag(form.Jvshow, {50, 50}, {90, 60}, Qt::NoModifier);
    EXPECT_EQ(form.pos(), QPoint(130, 120)) << "the page without Ctrl";
    Drag(form.Jvshow, {50, 50}, {90, 60}, Qt::ControlModifier);
    EXPECT_EQ(form.pos(), QPoint(170, 130));
    // Ctrl let go while moving ends the drag.
    shelltest::Press(form.pnl2, {10, 10}, Qt::LeftButton, Qt::ControlModifier);
    shelltest::MoveTo(form.pnl2, {20, 10}, Qt::LeftButton, Qt::NoModifier);
    // Ctrl is down again and the button is still held, but the ended drag does not resume, so the
    // window stays at (170, 130).
    shelltest::MoveTo(form.pnl2, {40, 10}, Qt::LeftButton, Qt::ControlModifier);
    shelltest::Release(form.pnl2, {40, 10});
    EXPECT_EQ(form.pos(), QPoint(170, 130));
}

TEST_F(MainFrmChromeTest, TabsShowTheirPagesAndButtonsOpenTheirMenus)
{
    TMainFrm form{nullptr, actions};
    form.SaveOnClose = false;
    form.show();
    EXPECT_EQ(form.lst1->currentIndex(), 0);
    shelltest::Click(form.pnl7);
    EXPECT_EQ(form.lst1->currentWidget(), form.JvLEDCheck);
    EXPECT_TRUE(form.JvLEDCheck->children().isEmpty());
    EXPECT_FALSE(form.JvControlCheck->isVisible());
    shelltest::Click(form.pnl8);
    EXPECT_EQ(form.lst1->currentWidget(), form.JvControlCheck);
    EXPECT_TRUE(form.JvControlCheck->isVisible());
    shelltest::Click(form.pnl9);
    EXPECT_EQ(form.lst1->currentWidget(), form.Jvshow);

    struct Case {
        QWidget* button;
        QMenu* menu;
    };
    for (const Case& c : {Case{form.btpnl1, form.pm2}, Case{form.btpnl4, form.pm4}, Case{form.btcptnpnl3, form.pm3}}) {
        // The menu opens on the press, without waiting for a release, and must not block: Press()
        // has to return before the menu's visibility can be read.
        shelltest::Press(c.button, {5, 5});
        EXPECT_TRUE(c.menu->isVisible()) << c.button->objectName().toStdString();
        c.menu->hide();
    }
    QStringList languages;
    for (QAction* a : form.pm4->actions())
        languages << a->objectName();
    EXPECT_EQ(languages, (QStringList{"N13", "N14", "N24"}));

    // "高级设置" opens the layout window only on both buttons, pressed on its glyph.
    int opened = 0;
    form.OnOpenLayoutWindow = [&] { ++opened; };
    const QPoint glyph = form.btcptnpnl6->GlyphRect().center();
    // The left button alone does nothing, even on the glyph.
    shelltest::Press(form.btcptnpnl6, glyph);
    shelltest::Release(form.btcptnpnl6, glyph);
    EXPECT_EQ(opened, 0);
    // The right button goes down while the left is held. At {5, 5}, off the glyph, that is not
    // enough; the same press at the glyph's centre opens the window once.
    shelltest::Mouse(form.btcptnpnl6, QEvent::MouseButtonPress, {5, 5}, Qt::RightButton, Qt::LeftButton | Qt::RightButton);
    EXPECT_EQ(opened, 0);
    shelltest::Mouse(form.btcptnpnl6, QEvent::MouseButtonPress, glyph, Qt::RightButton, Qt::LeftButton | Qt::RightButton);
    EXPECT_EQ(opened, 1);
}

TEST_F(MainFrmChromeTest, MiniPlayCyclesThroughPlayPauseResumeAndStop)
{
    TMainFrm form{nullptr, actions};
    form.SaveOnClose = false;
    AddFontItem(form);
    form.ShowMiniForm();
    TMiniFrm* mini = form.MiniForm();
    ASSERT_NE(mini, nullptr);
    EXPECT_TRUE(mini->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(mini->size(), QSize(388, 52));

    // One button serves three steps: stopped to playing, playing to paused, paused to playing.
    // Checked() is true while nothing runs, that is when stopped or paused, and false while
    // playing.
    mini->btspdpnl1Click();
    EXPECT_TRUE(form.Playing);
    EXPECT_FALSE(mini->btspdpnl1->Checked()) << "the pause look while playing";
    mini->btspdpnl1Click();
    EXPECT_TRUE(form.Paused);
    EXPECT_TRUE(mini->btspdpnl1->Checked());
    mini->btspdpnl1Click();
    EXPECT_FALSE(form.Paused);
    EXPECT_TRUE(form.Playing);
    EXPECT_FALSE(mini->btspdpnl1->Checked());

    // Restoring while playing: the bar keeps the pause look, the main button the running look.
    mini->btpnl12Click();
    EXPECT_FALSE(mini->btspdpnl1->Checked());
    EXPECT_FALSE(form.btspdpnl1->Checked());
    form.ShowMiniForm();
    // Stopping from the bar must reset the look of both play buttons, the main window's as well,
    // which is read after the restore.
    mini->btpnl7Click();
    EXPECT_FALSE(form.Playing);
    EXPECT_TRUE(mini->btspdpnl1->Checked());
    mini->btpnl12Click();
    EXPECT_TRUE(mini->btspdpnl1->Checked());
    EXPECT_TRUE(form.btspdpnl1->Checked());
}

TEST_F(MainFrmChromeTest, TheBarsPlaceSurvivesARestart)
{
    {
        // SaveOnClose keeps its default here, since close() has to write the place that is read
        // from the file below.
        TMainFrm form{nullptr, actions};
        form.ShowMiniForm();
        TMiniFrm* mini = form.MiniForm();
        const QPoint start = mini->pos();
        // The drag covers (60 - 10, 40 - 10) = (50, 30). The settings must follow at once, not
        // only on closing.
        Drag(mini->Image1, {10, 10}, {60, 40}, Qt::NoModifier);
        EXPECT_EQ(mini->pos(), start + QPoint(50, 30));
        EXPECT_EQ(QPoint(form.State().MainSettings.MiniX, form.State().MainSettings.MiniY), mini->pos());
        form.close();
    }
    const TIniFile ini(home.File("Tessivox.ini"));
    // The default of -1 cannot pass for a saved place. The bar began at (0, 0), so the saved place
    // equals the distance dragged.
    const QPoint saved(ini.ReadInteger("Main", "MiniX", -1), ini.ReadInteger("Main", "MiniY", -1));
    EXPECT_EQ(saved, QPoint(50, 30));
    EXPECT_EQ(ini.ReadInteger("Main", "FormModel", -1), 1) << "the next start begins in mini mode";
    // The first window is already destroyed by the end of its block, so the second one starts like
    // a new process.
    glimora::ReleaseLineFrame();
    TMainFrm form{nullptr, actions};
    form.SaveOnClose = false;
    form.ShowMiniForm();
    EXPECT_EQ(form.MiniForm()->pos(), saved);
}

TEST_F(MainFrmChromeTest, AutoPlayInMiniModeShowsTheBarWhichStartsPlayingOnce)
{
    // Written before the window is made, so that the settings are there when it reads them.
    WriteIni("[Main]\nAutoPlay=1\nFormModel=1\ndelayedTime=10\n");
    TMainFrm form{nullptr, actions};
    form.SaveOnClose = false;
    AddFontItem(form);
    // The bar comes from the event loop after the delay, so the test polls, with at most 100 waits
    // of 10, and stops as soon as the bar exists. The font item is added before the first wait, so
    // it is there when playing begins.
    for (int i = 0; i < 100 && !form.MiniForm(); ++i)
        Wait(10);
    ASSERT_NE(form.MiniForm(), nullptr);
    EXPECT_TRUE(form.MiniForm()->isVisible());
    EXPECT_TRUE(form.Playing);
    EXPECT_TRUE(form.AutoPlayDone);
    // Playing is stopped by hand and the bar shown again. AutoPlayDone is set by now and must keep
    // this second show from starting anything.
    form.SetPlaying(false, false, true, false);
    form.MiniForm()->hide();
    form.MiniForm()->show();
    EXPECT_FALSE(form.Playing) << "later shows start nothing";
}

TEST_F(MainFrmChromeTest, AutoRunRegistersTheSessionStart)
{
    TMainFrm form{nullptr, actions};
    form.SaveOnClose = false;
    form.SetAutoRun(true);
    EXPECT_TRUE(form.State().MainSettings.AutoRun);
    form.SetAutoRun(false);
    EXPECT_FALSE(form.State().MainSettings.AutoRun);
    // Switching off makes a call of its own, so there are two; the first belongs to switching on.
    ASSERT_EQ(actions->Calls.size(), 2u);
    EXPECT_EQ(actions->Calls[0].Kind, "autostart");
    EXPECT_EQ(actions->Calls[0].Program, "GlimoraVideo");
}
