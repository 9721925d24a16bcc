// Frame-decoder video items in a play region: every content frame is the decoder's exact frame,
// paced at the item's frame rate, and the region moves on after the last one.
#include <gtest/gtest.h>

#include "FFDecImport.h"
#include "LEDDisplay.h"
#include "PlayerFakes.h"
#include "RegionMovie.h"
#include "TestSupport.h"
#include "VideoFixtures.h"

namespace {

// Plays a clip written afresh for each test through a real region and frame decoder. Each drawn
// frame carries its own index in its pixels, so a test renders tick by tick, reads the index back
// and compares the sequence. Load puts the items in the region and counts finished runs;
// PlayFirstItem then ticks until the region leaves item 0. Pacing, insets and an unreadable file
// are checked on the same path.
class RegionMovieTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        clip.Path = home.File("frames.mkv");
        clip.Frames = 20;
        ASSERT_EQ(WriteTestVideo(clip), "");
    }
    std::shared_ptr<TLEDDisplayMovie> Movie(const QString& path, int32_t frameRate = 0, TRect insets = {})
    {
        auto item = std::make_shared<TLEDDisplayMovie>(std::make_unique<TFFFrameDecoder>());
        item->SetFileName(path);
        TDisplayMovieRec rec = item->GetDisplayRec();
        rec.FrameRate = frameRate;
        rec.CropInsets = insets;
        item->SetDisplayRec(rec);
        return item;
    }
    void Load(const std::vector<ILEDDrawPtr>& items)
    {
        region.Rect = {0, 0, clip.Width, clip.Height};
        region.OnFinished = [this](TPlayWindow*) { ++finished; };
        region.LoadPlaylist(fakes::NewWindow(items, region.Rect));
        region.SetPlayForm(&form);
    }
    // The frame indexes shown until the region leaves the first item.
    std::vector<int> PlayFirstItem(int limit = 200)
    {
        std::vector<int> shown;
        // The render that draws the last frame also moves the region on, so that frame is still
        // recorded before the condition fails. The limit stops an item that never ends.
        for (int k = 0; k < limit && region.CurrentIndex() == 0 && finished == 0; ++k) {
            // Without the clear, a tick that drew nothing would read as the previous index again.
            frame.Clear(clBlack32);
            region.Render(frame);
            shown.push_back(ReadTestIndex(frame));
        }
        return shown;
    }

    TempHome home;
    TTestVideo clip;
    TPlayWindow region;
    fakes::PlayForm form{128, 64};
    TBitmap32 frame{128, 64};
    int finished = 0;
};

TEST_F(RegionMovieTest, PlaysEveryFrameOnceAtTheTickAndMovesOn)
{
    auto movie = Movie(clip.Path);
    Load({movie, Movie(clip.Path)});
    ASSERT_NE(dynamic_cast<TRegionMovie*>(region.CurrentPlayer()), nullptr);
    EXPECT_EQ(region.ItemLength, 20);
    EXPECT_EQ(region.ContentPeriod(), 40);
    std::vector<int> expected(20);
    for (int i = 0; i < 20; ++i)
        expected[size_t(i)] = i;
    EXPECT_EQ(PlayFirstItem(), expected);
    EXPECT_EQ(region.CurrentIndex(), 1);
    EXPECT_EQ(region.FrameCounter, 0);
}

TEST_F(RegionMovieTest, ItemFrameRatePacesTheFrames)
{
    Load({Movie(clip.Path, 10), Movie(clip.Path)});
    EXPECT_EQ(region.ContentPeriod(), 100);
    const std::vector<int> shown = PlayFirstItem();
    // A frame lasts whole ticks: 100 ms over 40 ms ticks is 2.5, which becomes 3, and 20 frames
    // make 60.
    ASSERT_EQ(shown.size(), 60u);  // each frame three ticks
    for (size_t k = 0; k < shown.size(); ++k)
        EXPECT_EQ(shown[k], int(k / 3)) << k;
}

TEST_F(RegionMovieTest, InsetsShrinkThePictureInsideItsWindow)
{
    Load({Movie(clip.Path, 0, {16, 0, 16, 0})});
    region.Render(frame);
    // Insets of 16 on the left and right leave the picture columns 16 to 111 of 128, so 5 and 122
    // stay black.
    EXPECT_EQ(frame.Pixel(5, 8), clBlack32);
    EXPECT_EQ(frame.Pixel(122, 40), clBlack32);
    EXPECT_NE(frame.Pixel(16, 40), clBlack32);
}

TEST_F(RegionMovieTest, FileThatDoesNotOpenShowsNothingAndEndsAtOnce)
{
    Load({Movie(home.File("missing.mkv")), Movie(clip.Path)});
    EXPECT_EQ(region.ItemLength, 0);
    frame.Clear(clBlack32);
    // One render is enough to leave the item, but the next item draws nothing until the following
    // tick.
    region.Render(frame);
    EXPECT_EQ(frame.Pixel(64, 32), clBlack32);
    EXPECT_EQ(region.CurrentIndex(), 1);
}

}  // namespace
