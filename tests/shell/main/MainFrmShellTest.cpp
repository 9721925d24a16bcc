// The tree and playback wired into the main form: the form's default program is played, paused,
// resumed and stopped through the form's own play window, and editing waits for the stop; a
// picture window added through the form's tree and played with the form's button reaches a Birch
// controller on 127.0.0.1, and stop and close end the output.
#include <QApplication>
#include <QMessageBox>
#include <QMouseEvent>
#include <gtest/gtest.h>

#include "BirchPattern.h"
#include "BitPanels.h"
#include "FakeShell.h"
#include "LEDDisplay.h"
#include "Line.h"
#include "MainFrm.h"
#include "MainFrmShell.h"
#include "MessageBoxes.h"
#include "OutputPipeline.h"
#include "TestSupport.h"

namespace {

// A left click on a picture button, as the mouse gives it.
void Press(QWidget& button)
{
    const QPointF at(button.width() / 2.0, button.height() / 2.0);
    QMouseEvent down(QEvent::MouseButtonPress, at, button.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&button, &down);
    QMouseEvent up(QEvent::MouseButtonRelease, at, button.mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                   Qt::NoModifier);
    QApplication::sendEvent(&button, &up);
}

class MainFrmShellTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        glimora::ReleaseLineFrame();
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
    {
        ASSERT_NE(form.Shell(), nullptr);
        TMainFrmShell& shell = *form.Shell();
        TProgramTree* tree = shell.Tree();
        ASSERT_EQ(tree->tv1->topLevelItemCount(), 1);
        EXPECT_EQ(tree->tv1->topLevelItem(0)->text(0), "节目1");
        tree->tv1->setCurrentItem(tree->tv1->topLevelItem(0));
        tree->NewFontItem();
        auto* font = NodeObject<TLEDFont>(tree->SelectedNode);
        ASSERT_NE(font, nullptr);
        font->Text = "欢迎";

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

        tree->btcptnpnl13Click();
        EXPECT_EQ(boxes, QStringList{"警告: 停止状态才能操作"});
        EXPECT_EQ(form.CurrentView()->GetItemCount(), 1);

        form.CurrentView()->FrameTick();
        shell.StopAndHidePlayWindow();
        EXPECT_FALSE(form.Playing);
        EXPECT_FALSE(form.PlayForm()->isVisible());
        EXPECT_TRUE(SurfaceBlack(*form.PlayForm()));
        tree->btcptnpnl13Click();
        EXPECT_EQ(form.CurrentView()->GetItemCount(), 2);
    }
    form.close();
}

TEST_F(MainFrmShellTest, PictureWindowFromTheTreeReachesABirchController)
{
    PortListener rx(birch::Port);
    GLIMORA_REQUIRE_PORT(rx.Bound(), birch::Port);

    // The auto-saved wiring: one Birch master on a 64 x 32 canvas.
    {
        TLineFrame wiring;
        wiring.SetCanvasSize(64, 32, false);
        AddMaster(*wiring.FDocument, 9, 2, 1024, 64, 64);
        wiring.SaveConfig(home.File("Tessivox.cfg"));
    }
    const QString file = home.File("pattern.bmp");
    ASSERT_TRUE(birchpattern::WritePicture(file));

    {
        TMainFrm form;
        ASSERT_NE(form.Shell(), nullptr);
        TMainFrmShell& shell = *form.Shell();
        TProgramTree* tree = shell.Tree();
        form.SetScreenSize(64, 32);
        EXPECT_EQ(form.OutputWidth, 64);
        EXPECT_EQ(form.CurrentView()->Rec.Height, 32);

        // The operator selects the program and adds a picture: a new window holding it.
        ASSERT_EQ(tree->tv1->topLevelItemCount(), 1);
        tree->tv1->setCurrentItem(tree->tv1->topLevelItem(0));
        tree->ChooseFiles = [&](const QString&) { return QStringList{file}; };
        tree->AddMediaFilesCommand(2);
        ASSERT_EQ(tree->tv1->topLevelItem(0)->childCount(), 1);
        ASSERT_EQ(tree->tv1->topLevelItem(0)->child(0)->childCount(), 1);
        const ILEDDrawPtr item = TProgramTree::NodeData(tree->tv1->topLevelItem(0)->child(0)->child(0));
        ASSERT_TRUE(Supports<IBitmapDisplay>(item));
        birchpattern::HoldStill(item);

        ASSERT_TRUE(form.btspdpnl1->Checked()) << "the play look while stopped";
        const auto started = birchpattern::Clock::now();
        Press(*form.btspdpnl1);
        ASSERT_TRUE(form.Playing);
        EXPECT_FALSE(form.btspdpnl1->Checked()) << "the pause look while playing";
        ASSERT_NE(form.PlayForm(), nullptr);
        EXPECT_TRUE(form.PlayForm()->isVisible());
        ASSERT_TRUE(shell.Output().Running()) << shell.Output().LastError().toStdString();

        const std::string missed = birchpattern::AwaitPicture(rx, started);
        EXPECT_TRUE(missed.empty()) << missed;

        // Stop: the output ends with playback, the button shows play again.
        Press(*form.btpnl7);
        EXPECT_FALSE(form.Playing);
        EXPECT_FALSE(shell.Output().Running());
        EXPECT_TRUE(form.btspdpnl1->Checked());

        // Played again and closed while playing: close stops the output before anything is freed.
        Press(*form.btspdpnl1);
        ASSERT_TRUE(form.Playing);
        ASSERT_TRUE(shell.Output().Running());
        form.close();
        EXPECT_FALSE(form.Playing);
        EXPECT_FALSE(shell.Output().Running());
    }
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
}

}  // namespace
