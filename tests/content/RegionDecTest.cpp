// The external-file player: stepping a generated clip per tick, the trigger video on a scripted
// source, the level bars, and the play region's external-file operations.
#include <gtest/gtest.h>

#include "FakeVideoSource.h"
#include "FontNames.h"
#include "RegionDec.h"
#include "TestSupport.h"
#include "VideoFixtures.h"

namespace {

using Log = std::vector<std::string>;

class RegionDecTest : public ::testing::Test {
protected:
    // The bars write their values as text, so the substitute fonts must be in place before
    // anything is rendered.
    void SetUp() override { InstallFontSubstitutes(); }
    // Makes the player on first use, with the scripted source in place of a real trigger video.
    // Window is set by hand because the region does not make this player itself.
    TRegionDec& Player()
    {
        if (!player) {
            player = std::make_unique<TRegionDec>(std::make_unique<FakeVideoSource>(s));
            player->Window = &region;
        }
        return *player;
    }

    // Shared with the player's fake source: tests set State to play a part of the video's life and
    // read Log to see what the player asked of it.
    std::shared_ptr<FakeVideoState> s = std::make_shared<FakeVideoState>();
    std::unique_ptr<TRegionDec> player;
    TPlayWindow region;
};

TEST_F(RegionDecTest, StartsWithItsDefaults)
{
    TRegionDec& p = Player();
    EXPECT_EQ(p.Colors, (TArrayOfColor32{0xFF00FF00, 0xFFFFFF00, 0xFFFF0000}));
    EXPECT_EQ(p.SingleCaptionX, 65);
    EXPECT_EQ(p.Margin, 10);
    EXPECT_EQ(p.CaptionY, 10);
    EXPECT_EQ(p.BarWidth, 50);
    EXPECT_EQ(p.Step, 8);
    EXPECT_EQ(p.Threshold, 120);
    EXPECT_TRUE(p.Levels.empty());
    EXPECT_EQ(p.Width, 0);
}

TEST_F(RegionDecTest, BarsOfThreeLevelsSpreadOverTheRow)
{
    TRegionDec& p = Player();
    // 40 is taken off each level and 120 is a full bar: 100 gives 60, half of the 100 rows; 40
    // gives 0; 160 gives 120, all rows.
    p.Levels = {100, 40, 160};
    const auto bars = p.LayoutBars(300, 110);
    ASSERT_EQ(bars.size(), 3u);
    // spacing (300 - 20 - 50) div 2 = 115
    const int32_t lefts[] = {10, 125, 240};
    // Text starts 10 past the right edge of its bar: 10 + 50 + 10 = 70 and 125 + 50 + 10 = 185.
    // Beside the last bar it would run off the row, so it is right-aligned at 230, 10 before the
    // bar's left edge.
    const int32_t texts[] = {70, 185, 230};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(bars[i].Left, lefts[i]);
        EXPECT_EQ(bars[i].Width, 50);
        EXPECT_EQ(bars[i].Top, 10);
        EXPECT_EQ(bars[i].Bottom, 109);
        EXPECT_EQ(bars[i].TextX, texts[i]);
        EXPECT_EQ(bars[i].RightAligned, i == 2);
    }
    // Adjusted 60, 0 and 120 (full) of a bar 100 rows high.
    EXPECT_EQ(bars[0].Rows, 50);
    EXPECT_EQ(bars[1].Rows, 0);
    EXPECT_EQ(bars[2].Rows, 100);
}

TEST_F(RegionDecTest, SingleLevelFillsItsShareOfTheBarAndWritesItsValue)
{
    TRegionDec& p = Player();
    p.Levels = {60};  // adjusted 20: 16.66 % of 100 rows
    TBitmap32 b(200, 110);
    b.Clear(clBlack32);
    p.RenderFrame(b);
    const auto bars = p.LayoutBars(200, 110);
    ASSERT_EQ(bars.size(), 1u);
    EXPECT_EQ(bars[0].Left, 10);
    // A lone bar takes SingleCaptionX, 65, instead of the 70 that a row of bars would give.
    EXPECT_EQ(bars[0].TextX, 65);
    EXPECT_EQ(bars[0].Rows, 17);
    int filled = 0;
    // Column 30 runs through the bar, which covers x 10 to 59, so its coloured pixels are the
    // height of the fill.
    for (int y = 0; y < 110; ++y)
        filled += b.Pixel(30, y) != clBlack32;
    EXPECT_EQ(filled, 17);
    EXPECT_NE(b.Pixel(10, 109), clBlack32);
    // The 17 rows are 93 to 109. This is the fill's top right corner; the next two checks look
    // just beyond its right and upper edges.
    EXPECT_NE(b.Pixel(59, 93), clBlack32);
    EXPECT_EQ(b.Pixel(60, 109), clBlack32);
    EXPECT_EQ(b.Pixel(30, 92), clBlack32);
    // The bottom row takes the start of the ramp.
    EXPECT_EQ(b.Pixel(30, 109), 0xFF00FF00u);
    // Its value "20" is written from x 65 at the caption's top.
    int ink = 0;
    for (int y = 10; y < 60; ++y)
        for (int x = 65; x < 140; ++x)
            ink += b.Pixel(x, y) != clBlack32;
    EXPECT_GT(ink, 20);
}

TEST_F(RegionDecTest, ZeroLevelsDrawNeitherFillNorValue)
{
    TRegionDec& p = Player();
    // Levels at or below 40, negative ones included, all adjust to 0, and then not even a "0" is
    // written.
    p.Levels = {40, 10, -5};
    TBitmap32 b(300, 110);
    b.Clear(clBlack32);
    p.RenderFrame(b);
    for (int y = 0; y < 110; ++y)
        for (int x = 0; x < 300; ++x)
            ASSERT_EQ(b.Pixel(x, y), clBlack32) << x << "," << y;
}

TEST_F(RegionDecTest, BarsNeverOverlapNorLeaveTheBitmap)
{
    TRegionDec& p = Player();
    struct Case {
        int32_t width, count, barWidth;
    };
    // The expected width is what the row leaves after two margins of 10, shared out in whole
    // pixels, at most 50 and at least 0. For 200 and 8 bars that is 180 / 8 = 22; for 5 and one
    // bar nothing is left, so 0.
    const Case cases[] = {{300, 3, 50}, {200, 3, 50}, {200, 8, 22}, {100, 12, 6}, {60, 2, 20}, {25, 2, 2},
                          {20, 3, 0},   {5, 1, 0},    {40, 1, 20},  {1000, 1, 50}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " wide, " << c.count << " bars");
        p.Levels.assign(size_t(c.count), 200);
        const auto bars = p.LayoutBars(c.width, 50);
        ASSERT_EQ(bars.size(), size_t(c.count));
        for (size_t i = 0; i < bars.size(); ++i) {
            EXPECT_EQ(bars[i].Width, c.barWidth);
            // A bar without width draws nothing, so its place does not matter.
            if (bars[i].Width == 0)
                continue;
            EXPECT_GE(bars[i].Left, 0);
            EXPECT_LE(bars[i].Left + bars[i].Width, c.width);
            if (i > 0) {
                EXPECT_LE(bars[i - 1].Left + bars[i - 1].Width, bars[i].Left);
            }
        }
    }
    // No room in height either: nothing to fill.
    p.Levels = {200};
    // The bar would start at row 10, which a bitmap 10 rows high does not have.
    EXPECT_EQ(p.LayoutBars(100, 10)[0].Rows, 0);
    TBitmap32 tiny(4, 4);
    p.RenderFrame(tiny);
}

TEST_F(RegionDecTest, TriggerPlaysWhileAnyLevelIsHighAndWaitsPausedOtherwise)
{
    TRegionDec& p = Player();
    p.TriggerFile = "trigger.mp4";
    TBitmap32 b(64, 32);
    // (200, 10) adjust to (160, 0): the trigger video opens at the bitmap's size.
    p.Levels = {200, 10};
    p.RenderFrame(b);
    EXPECT_EQ(p.AdjustedLevels(), (std::vector<int32_t>{160, 0}));
    EXPECT_EQ(s->Log, (Log{"Open trigger.mp4 64x32"}));
    p.RenderFrame(b);  // still opening: left alone
    EXPECT_EQ(s->Log.size(), 1u);

    // A low level ahead of the high one does not pause it.
    s->State = TVLCDec::StatePlaying;
    // These adjust to 10 and 160, and one level above 120 is enough. The three renders log
    // nothing, so a video already playing is not resumed again.
    p.Levels = {50, 200};
    for (int k = 0; k < 3; ++k)
        p.RenderFrame(b);
    EXPECT_EQ(s->Log.size(), 1u);

    p.Levels = {50, 160};  // 120 is not above the threshold
    p.RenderFrame(b);
    // The second render must not pause again; the whole log checked below has a single Pause.
    p.RenderFrame(b);
    EXPECT_EQ(s->Log.back(), "Pause");
    // Adjusts to 121, the first value above the threshold.
    p.Levels = {161};
    p.RenderFrame(b);
    EXPECT_EQ(s->Log.back(), "Resume");
    s->State = TVLCDec::StateEnded;
    p.RenderFrame(b);
    EXPECT_EQ(s->Log.back(), "Replay");
    EXPECT_EQ(s->Log, (Log{"Open trigger.mp4 64x32", "Pause", "Resume", "Replay"}));

    // Another trigger file is opened; an empty bitmap opens nothing.
    p.TriggerFile = "other.mp4";
    s->State = TVLCDec::StatePaused;
    TBitmap32 none;
    // An empty bitmap has no size to open the video at, so the new file waits for the next usable
    // one.
    p.RenderFrame(none);
    EXPECT_EQ(s->Log.back(), "Replay");
    p.RenderFrame(b);
    EXPECT_EQ(s->Log.back(), "Open other.mp4 64x32");
}

class RegionDecClip : public RegionDecTest {
protected:
    void SetUp() override
    {
        RegionDecTest::SetUp();
        clip.Path = home.File("steps.mkv");
        clip.Frames = 20;
        // WriteTestVideo returns an error text, empty on success. A failed ASSERT in SetUp keeps
        // the test body from running without its clip.
        ASSERT_EQ(WriteTestVideo(clip), "");
    }
    TempHome home;
    TTestVideo clip;
};

TEST_F(RegionDecClip, StepsTheFileAndRewindsNearItsEnd)
{
    TRegionDec& p = Player();
    p.SetFile(clip.Path);
    EXPECT_EQ(p.FileName, clip.Path);
    EXPECT_FALSE(p.Decoder.CacheFrames);
    ASSERT_TRUE(p.Decoder.Opened());
    ASSERT_EQ(p.Decoder.FrameCount(), 20);
    TBitmap32 b(clip.Width, clip.Height);
    // Each tick shows the current frame, then steps: from 10 on, 8 more would pass 20 - 2.
    std::vector<int> shown;
    for (int k = 0; k < 5; ++k) {
        p.RenderFrame(b);
        shown.push_back(ReadTestIndex(b));
    }
    // After 16 the next step would reach 18, so the file goes back to 0 and then steps on 8: the
    // next picture is 8, and frame 0 is not shown again.
    EXPECT_EQ(shown, (std::vector<int>{0, 8, 16, 8, 16}));

    p.Step = 3;
    // SetFile with the same path opens it afresh, so the count starts at 0 again.
    p.SetFile(clip.Path);
    shown.clear();
    for (int k = 0; k < 7; ++k) {
        p.RenderFrame(b);
        shown.push_back(ReadTestIndex(b));
    }
    // Here 15 + 3 reaches 18, so after the rewind and the step the next picture is 3.
    EXPECT_EQ(shown, (std::vector<int>{0, 3, 6, 9, 12, 15, 3}));

    p.SetFile(QString());
    EXPECT_FALSE(p.Decoder.Opened());
    // With no file open, rendering still has to return normally.
    p.RenderFrame(b);
}

TEST_F(RegionDecClip, RegionStartsUpdatesAndStopsTheExternalFile)
{
    // Without a decoder player the operations do nothing.
    region.ExternalUpdate(clip.Path, 3);
    region.SetLevels({1, 2});
    region.SetTrigger("t.mp4", 90);
    // None of the three calls may make a player; only StartExternal does.
    EXPECT_EQ(region.DecoderPlayer(), nullptr);

    region.StartExternal(clip.Path, 128, 64);
    EXPECT_EQ(region.Rect, (TRect{0, 0, 128, 64}));
    auto* dec = dynamic_cast<TRegionDec*>(region.DecoderPlayer());
    ASSERT_NE(dec, nullptr);
    EXPECT_EQ(dec->Window, &region);
    EXPECT_EQ(dec->Width, 128);
    EXPECT_EQ(dec->Height, 64);
    EXPECT_EQ(dec->FileName, clip.Path);
    TBitmap32 b(128, 64);
    region.Render(b);
    region.Render(b);
    // The first render shows frame 0 and steps to 8, the second shows 8 and steps to 16.
    EXPECT_EQ(ReadTestIndex(b), 8);

    region.SetTrigger("t.mp4", 90);
    region.SetLevels({1, 2});
    EXPECT_EQ(dec->TriggerFile, "t.mp4");
    EXPECT_EQ(dec->Threshold, 90);
    EXPECT_EQ(dec->Levels, (std::vector<int32_t>{1, 2}));

    // The same file keeps its place and takes the new step.
    region.ExternalUpdate(clip.Path, 2);
    EXPECT_EQ(dec->Step, 2);
    region.Render(b);
    // Still 16: the last render had already stepped there by 8, so the new step counts only from
    // the next tick.
    EXPECT_EQ(ReadTestIndex(b), 16);
    region.Render(b);
    EXPECT_EQ(ReadTestIndex(b), 2);  // 16 + 2 reached 20 - 2: rewound first

    // Another file opens at its first frame.
    TTestVideo other = clip;
    // Copied from clip, so only the path differs and the first frame can be told from frame 2 or 4
    // of the old file.
    other.Path = home.File("other.mkv");
    ASSERT_EQ(WriteTestVideo(other), "");
    region.ExternalUpdate(other.Path, 2);
    EXPECT_EQ(dec->FileName, other.Path);
    region.Render(b);
    EXPECT_EQ(ReadTestIndex(b), 0);

    // An empty name stops the file; a new start makes a new player.
    region.StartExternal(QString(), 128, 64);
    EXPECT_EQ(region.DecoderPlayer(), dec);
    // The player itself stays; only its file is closed.
    EXPECT_FALSE(dec->Decoder.Opened());
    region.StartExternal(clip.Path, 64, 32);
    EXPECT_EQ(region.Rect, (TRect{0, 0, 64, 32}));
    ASSERT_NE(region.DecoderPlayer(), nullptr);
    // The player is fetched again, since the new start has replaced the one dec pointed to.
    EXPECT_TRUE(dynamic_cast<TRegionDec*>(region.DecoderPlayer())->Decoder.Opened());
}

}  // namespace
