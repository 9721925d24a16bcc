// A video added through the file window plays through and its window moves on to the next item,
// whether the file's length is read before the play starts or arrives while the video plays.
#include <QApplication>
#include <QMessageBox>
#include <QMouseEvent>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include "../content/VideoFixtures.h"
#include "BitPanels.h"
#include "ContentFrames.h"
#include "LEDDisplay.h"
#include "LEDView.h"
#include "Line.h"
#include "MainFrm.h"
#include "MainFrmShell.h"
#include "MessageBoxes.h"
#include "PlayWindow.h"
#include "ProgramTree.h"
#include "RegionVLC.h"
#include "ShellFixtures.h"
#include "ShellTestUtil.h"
#include "TestSupport.h"
#include "VLCUtils.h"

namespace {

using Clock = std::chrono::steady_clock;


// Runs the event loop until pred holds or the time is up.
template <class Pred>
bool RunUntil(Pred pred, std::chrono::milliseconds within)
{
    const auto started = Clock::now();
    while (!pred()) {
        if (Clock::now() - started > within)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}


class VideoPlayThroughTest : public shelltest::TFrameAndBoxesTest {
protected:
    TempHome home;
};

TEST_F(VideoPlayThroughTest, AddedVideoPlaysThroughToTheNextItemOfItsWindow)
{
    TTestVideo clip;
    clip.Path = home.File("clip.mp4");
    clip.Frames = 25;  // one second
    ASSERT_EQ(WriteTestVideo(clip), "");
    const QString picture = home.File("next.bmp");
    {
        QImage image(64, 32, QImage::Format_RGB32);
        image.fill(Qt::blue);
        ASSERT_TRUE(image.save(picture));
    }
    if (GetPlaybackInstance() == nullptr)
        GTEST_SKIP() << "libVLC does not start here";

    struct Case {
        const char* name;
        bool lengthBeforePlay;
    };
    for (const Case c : {Case{"length read before the play", true}, Case{"length read while playing", false}}) {
        SCOPED_TRACE(c.name);
        TMainFrm form;
        form.SaveOnClose = false;  // every case starts from the default program
        form.show();
        TMainFrmShell& shell = *form.Shell();
        TProgramTree* tree = shell.Tree();
        form.SetScreenSize(64, 32);

        // The file's length is read when the test lets it, as a slow disk would answer.
        auto release = std::make_shared<std::atomic<bool>>(c.lengthBeforePlay);
        tree->Editor.MediaProbe = [release](const QString& fileName, float& fps, const std::atomic<bool>& cancel) {
            while (!*release && !cancel)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            return GetMediaLength(fileName, fps, &cancel);
        };

        // The file window on the program: a new window with the video, then a picture.
        shelltest::ClickNode(*tree->tv1, tree->tv1->topLevelItem(0));
        tree->ChooseFiles = [&](const QString&) { return QStringList{clip.Path, picture}; };
        tree->NFile->trigger();
        auto itemNode = [&](int i) {
            QTreeWidgetItem* window = tree->tv1->topLevelItem(0)->child(0);
            return window && i < window->childCount() ? window->child(i) : nullptr;
        };
        ASSERT_NE(itemNode(1), nullptr);
        const ILEDDrawPtr videoNode = TProgramTree::NodeData(itemNode(0));
        const ILEDDrawPtr pictureNode = TProgramTree::NodeData(itemNode(1));
        auto* video = dynamic_cast<TLEDVLCDisplayMovie*>(videoNode.get());
        ASSERT_NE(video, nullptr);

        if (c.lengthBeforePlay) {
            ASSERT_TRUE(RunUntil([&] { return tree->Editor.PendingMediaLengths() == 0; }, std::chrono::seconds(10)));
            ASSERT_EQ(video->GetDisplayRec().FileLength, 1);
            // The item's frame shows the length and the end the video plays to.
            shelltest::ClickNode(*tree->tv1, itemNode(0));
            auto* frame = dynamic_cast<TMovieFrame*>(tree->PropertyFrame);
            ASSERT_NE(frame, nullptr);
            RunUntil([&] { return tree->Editor.PendingMediaLengths() == 0; }, std::chrono::seconds(10));
            EXPECT_EQ(frame->edt3->text(), "1");
            EXPECT_EQ(frame->se6->value(), 1) << "the end stays at 0";
        } else {
            EXPECT_EQ(video->GetDisplayRec().FileLength, 0);
        }

        shelltest::ClickNode(*tree->tv1, tree->tv1->topLevelItem(0));
        shelltest::Click(form.btspdpnl1);
        ASSERT_TRUE(form.Playing);
        TLEDView* view = form.CurrentView();
        ASSERT_EQ(view->PlayRegions().size(), 1u);
        TPlayWindow& region = *view->PlayRegions()[0];
        ASSERT_EQ(region.CurrentIndex(), 0) << "the video is the window's first item";
        auto* player = dynamic_cast<TRegionVLC*>(region.PlayerOfKind(5));
        ASSERT_NE(player, nullptr);
        TVLCDec& dec = dynamic_cast<TVLCVideoSource&>(player->Decoder()).Dec;
        dec.SetMute(true);

        uint64_t frames = 0;
        const bool delivering = RunUntil([&] { return (frames = dec.FramesDelivered()) > 0; }, std::chrono::seconds(5));
        if (!delivering) {
            shelltest::Click(form.btpnl7);
            GTEST_SKIP() << "libVLC delivers no frames in this environment";
        }
        *release = true;  // the length arrives now, while the video plays

        // Two passes of a one-second clip (a play count of 1 repeats it once), then the picture.
        const auto started = Clock::now();
        const bool movedOn = RunUntil(
            [&] {
                frames = std::max(frames, dec.FramesDelivered());
                return region.CurrentIndex() == 1;
            },
            std::chrono::seconds(12));
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count();
        EXPECT_TRUE(movedOn) << "the window stays on the video after " << took << " ms";
        EXPECT_GE(frames, 10u) << "the video did not play";
        if (movedOn)
            EXPECT_EQ(tree->SelectedTreeData(), pictureNode)
                << "the tree follows the window to the picture";

        shelltest::Click(form.btpnl7);
        EXPECT_FALSE(form.Playing);
        form.close();
    }
}

}  // namespace
