// The tree and playback wired into the main form: the form's default program is played, paused,
// resumed and stopped through the form's own play window, and editing waits for the stop.
#include <QMessageBox>
#include <gtest/gtest.h>

#include "FakeShell.h"
#include "LEDDisplay.h"
#include "Line.h"
#include "MainFrm.h"
#include "MainFrmShell.h"
#include "MessageBoxes.h"
#include "TestSupport.h"

namespace {

class MainFrmShellTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The line frame is shared by the whole process, so it is released before and after each
        // test to keep one layout from reaching the next.
        glimora::ReleaseLineFrame();
        // Answers each message box at once with OK; a real modal box would block the test. The
        // hook receives the text before the caption, and they are stored the other way round.
        glimora::SetMessageBoxHook([this](const QString& text, const QString& caption) {
            boxes << caption + ": " + text;
            return QMessageBox::Ok;
        });
    }
    void TearDown() override
    {
        glimora::SetMessageBoxHook(nullptr);
        glimora::ReleaseLineFrame();
    }
    TempHome home;
    QStringList boxes;
};

TEST_F(MainFrmShellTest, PlayPauseResumeStopAndEditingOnTheMainForm)
{
    TMainFrm form;
    // Declared outside the inner block so that the shell built on it is destroyed first, while
    // both the page and the form still exist.
    QWidget page;
    {
        TMainFrmShell shell(form, &page);
        TProgramTree* tree = shell.Tree();
        ASSERT_EQ(tree->tv1->topLevelItemCount(), 1);
        EXPECT_EQ(tree->tv1->topLevelItem(0)->text(0), "节目1");
        tree->tv1->setCurrentItem(tree->tv1->topLevelItem(0));
        tree->NewFontItem();
        auto* font = NodeObject<TLEDFont>(tree->SelectedNode);
        ASSERT_NE(font, nullptr);
        font->Text = "欢迎";

        // The same click starts, pauses and resumes, depending on the state. The frame timer is
        // checked along with the flags, because a pause that only set its flag would keep
        // advancing frames.
        shell.PlayPauseClick();
        EXPECT_TRUE(form.Playing);
        ASSERT_NE(form.PlayForm(), nullptr);
        EXPECT_TRUE(form.PlayForm()->isVisible());
        EXPECT_TRUE(form.CurrentView()->FrameTimerActive());
        shell.PlayPauseClick();
        EXPECT_TRUE(form.Paused);
        EXPECT_FALSE(form.CurrentView()->FrameTimerActive());
        shell.PlayPauseClick();
        EXPECT_FALSE(form.Paused);
        EXPECT_TRUE(form.CurrentView()->FrameTimerActive());

        // The click that adds a program is refused while playing: one warning, and the count stays
        // at 1.
        tree->btcptnpnl13Click();
        EXPECT_EQ(boxes, QStringList{"警告: 停止状态才能操作"});
        EXPECT_EQ(form.CurrentView()->GetItemCount(), 1);

        // Advances one frame by hand, so the test doesn't have to wait for the timer.
        form.CurrentView()->FrameTick();
        shell.StopAndHidePlayWindow();
        EXPECT_FALSE(form.Playing);
        EXPECT_FALSE(form.PlayForm()->isVisible());
        EXPECT_TRUE(SurfaceBlack(*form.PlayForm()));
        // The same click as before now succeeds, which shows that it was playback that held it
        // back.
        tree->btcptnpnl13Click();
        EXPECT_EQ(form.CurrentView()->GetItemCount(), 2);
    }
    form.close();
}

}  // namespace
