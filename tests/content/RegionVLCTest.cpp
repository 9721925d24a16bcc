// The libVLC video player: pass ends by length, by end time and by the clock on a scripted source
// and a fake clock, and playback of clips encoded here through libVLC itself.
#include <gtest/gtest.h>

#include <QFile>
#include <algorithm>

#include "FakeVideoSource.h"
#include "LEDDisplay.h"
#include "MediaTestSupport.h"
#include "PlayerFakes.h"
#include "RegionVLC.h"
#include "ScriptedVLCFixture.h"
#include "TestSupport.h"
#include "VideoFixtures.h"

namespace {

using Log = std::vector<std::string>;

// Checks the region's video player in two ways. The scripted tests set the state, length and
// position that the source reports through s, move the clock by hand through now, tick the region,
// and then compare pass counts, end times, the current item and the source calls recorded in
// s->Log. The playback tests encode a short clip and run it through libVLC, rendering repeatedly
// until frames arrive, and skip where libVLC cannot start or deliver. Load must come first in each
// test, since it creates the player that the checks look up.
bool Logged(const Log& log, const std::string& entry) { return std::find(log.begin(), log.end(), entry) != log.end(); }

// Start and end are in seconds, which the player turns into milliseconds, so 2 becomes 2000. An
// end time of 0 means that none is set.
std::shared_ptr<TLEDVLCDisplayMovie> VideoItem(const QString& file, int32_t startTime, int32_t endTime,
                                               int32_t playCount, int32_t frameRate = 0)
{
    auto item = std::make_shared<TLEDVLCDisplayMovie>();
    TDisplayMovieRec rec = item->GetDisplayRec();
    rec.FileName = file;
    rec.StartTime = startTime;
    rec.EndTime = endTime;
    rec.PlayCount = playCount;
    rec.FrameRate = frameRate;
    item->SetDisplayRec(rec);
    return item;
}

class RegionVLCTest : public videotest::TScriptedVLCFixture {
protected:
    // The item under test first, a second video after it.
    void Load(const ILEDDrawPtr& item, bool stay = false)
    {
        region.Rect = {0, 0, 100, 100};
        region.Stay = stay;
        region.OnFinished = [this](TPlayWindow*) { ++finished; };
        region.LoadPlaylist(fakes::NewWindow({item, VideoItem(clip, 0, 0, 1)}, region.Rect));
        region.SetPlayForm(&form);
    }
    // Looks the player up by kind and dereferences the result unchecked, so call it only after
    // Load.
    TRegionVLC& Player() { return *dynamic_cast<TRegionVLC*>(region.PlayerOfKind(5)); }

    int finished = 0;
};

TEST_F(RegionVLCTest, StartTakesTheItemsSettingsAndOpensAtTheRegionSize)
{
    region.SetStretch(true);
    Load(VideoItem(clip, 2, 9, 0, 30));
    TRegionVLC& p = Player();
    EXPECT_EQ(p.PlayCount, 1);  // 0 counts as 1
    EXPECT_EQ(p.PassCount, 0);
    EXPECT_EQ(p.StartMs, 2000);
    EXPECT_EQ(p.EndMs, 9000);
    // The start tick is the fake clock's reading at the load; passes without a known length are
    // timed from it.
    EXPECT_EQ(p.StartTick, 1000);
    EXPECT_EQ(p.LengthMs, 0);
    EXPECT_TRUE(s->Stretch);
    // The whole log is compared, so a start time of 2 s must not add a seek while opening.
    EXPECT_EQ(s->Log, (Log{"Open " + clip.toStdString() + " 100x100", "Rate 30"}));

    region.SetStretch(false);
    EXPECT_FALSE(s->Stretch);
    // A paused source is resumed by the next tick; the length is taken once known.
    s->Length = 12000;
    s->State = TVLCDec::StatePaused;
    Tick();
    EXPECT_EQ(s->State, TVLCDec::StatePlaying);
    EXPECT_EQ(p.LengthMs, 12000);
}

TEST_F(RegionVLCTest, PlayCountOnePlaysTheFileTwice)
{
    auto item = VideoItem(clip, 1, 5, 1);
    Load(item);
    s->Length = 12000;
    PlayAt(4000);
    // Drops the calls made so far, so the log below shows only what the end of the pass causes.
    s->Clear();
    PlayAt(4899);
    EXPECT_TRUE(s->Log.empty());
    PlayAt(4900);  // 100 ms before the end time
    // The first pass end raises PassCount to 1 and seeks back to the start time in the same tick;
    // only the second one leaves the item.
    EXPECT_EQ(region.CurrentIndex(), 0);
    EXPECT_EQ(Player().PassCount, 1);
    EXPECT_EQ(s->Log, (Log{"Seek 1000"}));
    EXPECT_TRUE(item->GetSelected());
    PlayAt(2000);
    EXPECT_EQ(region.CurrentIndex(), 0);
    PlayAt(4950);
    EXPECT_EQ(region.CurrentIndex(), 1);
    EXPECT_TRUE(Logged(s->Log, "Close"));
}

// EndTime 30 s over a 12 s file: twice to 11.9 s, then a third time to 5.9 s. The second pass of
// a repeated item gets the whole 30 s again.
TEST_F(RegionVLCTest, EndTimeBeyondTheFileReplaysItUntilThatMuchHasPlayed)
{
    Load(VideoItem(clip, 0, 30, 1));
    s->Length = 12000;
    struct Step {
        int64_t position;
        int64_t endMs;
        int32_t passCount;
        int32_t index;
    };
    // EndMs is what is left to play. Each time the position comes within 100 ms of the file's end,
    // the full length is taken off: 30000 - 12000 = 18000, then 6000. That is shorter than the
    // file, so the pass ends at 5900 and EndMs returns to 30000.
    const Step steps[] = {
        {6000, 30000, 0, 0},  {11899, 30000, 0, 0}, {11900, 18000, 0, 0}, {3000, 18000, 0, 0},
        {11900, 6000, 0, 0},  {5899, 6000, 0, 0},   {5900, 30000, 1, 0},  // second pass
        {11900, 18000, 1, 0}, {11900, 6000, 1, 0},  {5900, 6000, 0, 1},   // on to the next item
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.position);
        PlayAt(step.position);
        EXPECT_EQ(region.CurrentIndex(), step.index);
        // The next item is a video of the same kind, so after the move Player() no longer answers
        // for the item under test.
        if (step.index == 0) {
            EXPECT_EQ(Player().EndMs, step.endMs);
            EXPECT_EQ(Player().PassCount, step.passCount);
        }
    }
}

TEST_F(RegionVLCTest, WithoutLengthTheClockEndsEachPassFromItsOwnStart)
{
    Load(VideoItem(clip, 3, 10, 1));
    now = 5000;
    EndedTick();  // the file ended before the end time: from the start position again
    EXPECT_EQ(s->Log.back(), "Seek 3000");
    // The seek at 5000 did not restart the clock. The pass still counts from 1000, and 11000 is
    // exactly 10000 ms later, which is not yet over; one millisecond more ends it.
    now = 11000;
    PlayAt(0);
    EXPECT_EQ(Player().PassCount, 0);
    now = 11001;
    PlayAt(0);
    EXPECT_EQ(Player().PassCount, 1);
    EXPECT_EQ(Player().StartTick, 11001);
    // Counted from 11001, this is again exactly 10000 ms, so the pass must hold until 21002.
    now = 21001;
    PlayAt(0);
    EXPECT_EQ(region.CurrentIndex(), 0) << "the second pass was cut short";
    now = 21002;
    PlayAt(0);
    EXPECT_EQ(region.CurrentIndex(), 1);
}

TEST_F(RegionVLCTest, EndTimeZeroEndsOnlyWithTheFileWhereTheRulesSaySo)
{
    struct Case {
        bool stay;
        int64_t length;
        bool ends;
    };
    for (const Case c : {Case{false, 12000, false}, Case{true, 12000, true}, Case{false, 0, true}}) {
        SCOPED_TRACE(testing::Message() << "stay " << c.stay << " length " << c.length);
        finished = 0;
        // Once a playlist is loaded, this leaves the region on the second item, so the assertion
        // after Load shows that loading returns to the first.
        region.SelectIndex(1);
        s->Length = c.length;
        Load(VideoItem(clip, 0, 0, 1), c.stay);
        ASSERT_EQ(region.CurrentIndex(), 0);
        // A play count of 1 gives two passes, hence two file ends. With a known length and no
        // stay, neither these nor a position at the full length may end the item.
        for (int pass = 0; pass < 2; ++pass) {
            for (int k = 0; k < 3; ++k)
                PlayAt(12000);
            EndedTick();
        }
        EXPECT_EQ(region.CurrentIndex(), c.ends ? 1 : 0);
    }
}

TEST_F(RegionVLCTest, QuickTextEndsWithTheFileWhateverItsEndTime)
{
    region.QuickText = true;
    Load(VideoItem(clip, 0, 100, 0));
    s->Length = 12000;
    // The 100 s end time would otherwise replay the 12 s file; here each file end counts as a
    // pass, and the second one moves on.
    EndedTick();
    EXPECT_EQ(Player().PassCount, 1);
    EndedTick();
    EXPECT_EQ(region.CurrentIndex(), 1);
}

TEST_F(RegionVLCTest, MissingFileEndsAPassAtOnceAndTheClockTheNext)
{
    Load(VideoItem(home.File("gone.mp4"), 0, 3, 1));
    // The pass is already counted when Load returns, before any tick, and the log shows a close
    // with no open.
    EXPECT_EQ(Player().PassCount, 1);
    EXPECT_EQ(s->Log, (Log{"Close"}));
    // The end time of 3 s counts from the load at 1000, so 4000 is just not over and 4001 is.
    now = 4000;
    Tick();
    EXPECT_EQ(region.CurrentIndex(), 0);
    now = 4001;
    Tick();
    EXPECT_EQ(region.CurrentIndex(), 1);

    // Without an end time nothing ends it; a negative play count does not loop inside Start.
    TPlayWindow single{[this](uint8_t) -> std::unique_ptr<TRegionPlayer> {
        // Whatever kind is asked for, the window gets a video player on the same script, and the
        // lambda reads now at each call, so later changes to the clock reach it.
        return std::make_unique<TRegionVLC>(std::make_unique<FakeVideoSource>(s), [this] { return now; });
    }};
    single.Rect = {0, 0, 10, 10};
    single.LoadPlaylist(fakes::NewWindow({VideoItem(home.File("gone.mp4"), 0, 0, -1)}));
    single.SetPlayForm(&form);
    auto* p = dynamic_cast<TRegionVLC*>(single.CurrentPlayer());
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->PlayCount, 1);
    // Almost 1000 s pass on the clock, yet with no end time the count stays at the one pass taken
    // at the start.
    now = 1000000;
    single.Render(frame);
    EXPECT_EQ(p->PassCount, 1);
}

TEST_F(RegionVLCTest, IsFinishedNearTheEndTimeOnly)
{
    struct Case {
        int32_t endTime;
        int64_t position;
        int32_t state;
        bool finished;
    };
    // With an end time of 5 s the limit is 5000 - 100 = 4900. An ended file counts as finished at
    // any position, but only if an end time is set.
    const Case cases[] = {{0, 99999, TVLCDec::StateEnded, false},   {5, 4899, TVLCDec::StatePlaying, false},
                          {5, 4900, TVLCDec::StatePlaying, true},   {5, 0, TVLCDec::StateEnded, true}};
    for (const Case& c : cases) {
        Load(VideoItem(clip, 0, c.endTime, 1));
        // No tick follows, so IsFinished is asked about exactly this state and position.
        s->State = c.state;
        s->Time = c.position;
        EXPECT_EQ(Player().IsFinished(), c.finished) << c.endTime << " " << c.position;
    }
}

TEST_F(RegionVLCTest, RunningPausingAndFinishingManageThePosition)
{
    Load(VideoItem(clip, 2, 0, 3));
    TRegionVLC& p = Player();
    s->State = TVLCDec::StatePlaying;
    s->Clear();
    // Starting to run seeks to the item's start time, 2 s.
    region.SetRunning(true);
    EXPECT_EQ(s->Log, (Log{"Seek 2000"}));
    region.SetPaused(true);
    region.SetPaused(false);
    EXPECT_EQ(s->Log, (Log{"Seek 2000", "Pause", "Resume"}));
    region.SetRunning(false);
    EXPECT_EQ(s->Log.back(), "Close");

    // SetRunning(false) closed the source, so the script is put back to playing before Finish is
    // tried.
    s->State = TVLCDec::StatePlaying;
    s->Clear();
    // Called directly, Finish rewinds to 0 and not to the start time of 2 s. The third call uses
    // up the play count of 3, so it closes the source and resets PassCount.
    p.Finish();
    EXPECT_EQ(p.PassCount, 1);
    EXPECT_EQ(s->Log, (Log{"Seek 0"}));
    p.Finish();
    p.Finish();
    EXPECT_EQ(p.PassCount, 0);
    EXPECT_EQ(s->Log.back(), "Close");
}

// A frame in three colour bands: red | green (the centred square part) | blue.
TBitmap32 BandFrame(int w, int h, int squareLeft)
{
    // With 192, 108 and 42 the green band runs from column 42 up to 150, leaving 42 columns on
    // either side.
    TBitmap32 b(w, h);
    b.FillRect(0, 0, squareLeft, h, 0xFFFF0000);
    b.FillRect(squareLeft, 0, squareLeft + h, h, 0xFF00FF00);
    b.FillRect(squareLeft + h, 0, w, h, 0xFF0000FF);
    return b;
}

TEST_F(RegionVLCTest, WideFramesShowTheirCentredPartUnlessStretched)
{
    // 1920 x 1080 scaled down by 10: the centred 108 x 108 part starts at 42.
    s->Frame = BandFrame(192, 108, 42);
    Load(VideoItem(clip, 0, 0, 1));
    // A square window away from the frame's left edge: the green part fills columns 10 to 59, and
    // 9 and 60 show that nothing spills over.
    region.Rect = {10, 0, 60, 50};
    frame.Clear(clBlack32);
    Tick();
    for (int x : {10, 35, 59})
        EXPECT_EQ(frame.Pixel(x, 25), 0xFF00FF00u) << x;
    EXPECT_EQ(frame.Pixel(9, 25), clBlack32);
    EXPECT_EQ(frame.Pixel(60, 25), clBlack32);

    region.SetStretch(true);
    Tick();
    // Stretching squeezes all 192 columns into 50, so both outer bands come into view.
    EXPECT_EQ(frame.Pixel(10, 25), 0xFFFF0000u);
    EXPECT_EQ(frame.Pixel(59, 25), 0xFF0000FFu);

    // The crop cuts the part shown: its right half only.
    region.SetStretch(false);
    // Half of the green part is still green at both ends. A crop of the whole frame would take
    // columns 96 to 192 and end in blue.
    const float right[4] = {0.5f, 0, 1, 1};
    region.SetCrop(right);
    Tick();
    EXPECT_EQ(frame.Pixel(10, 25), 0xFF00FF00u);
    EXPECT_EQ(frame.Pixel(59, 25), 0xFF00FF00u);
}

// Through libVLC itself, on clips encoded here.
class RegionVLCPlayback : public ::testing::Test {
protected:
    void SetUp() override
    {
        clip.Path = home.File("clip.mp4");
        clip.Frames = 25;  // one second
        ASSERT_EQ(WriteTestVideo(clip), "");
        // Asked only after the clip is written, so a failed encoding is a failure while a missing
        // libVLC is just a skip.
        if (GetPlaybackInstance() == nullptr)
            GTEST_SKIP() << "libVLC does not start here";
    }
    void Load(TPlayWindow& region, const std::vector<ILEDDrawPtr>& items, TRect rect)
    {
        region.Rect = rect;
        region.LoadPlaylist(fakes::NewWindow(items, rect));
        region.SetPlayForm(&form);
    }
    TVLCVideoSource& Source(TPlayWindow& region)
    {
        // The cast to a reference throws std::bad_cast if the player was not given a libVLC
        // source.
        return dynamic_cast<TVLCVideoSource&>(dynamic_cast<TRegionVLC*>(region.PlayerOfKind(5))->Decoder());
    }

    TempHome home;
    TTestVideo clip;
    fakes::PlayForm form{256, 128};
};

TEST_F(RegionVLCPlayback, StretchedClipFillsTheRegionAtItsSize)
{
    TPlayWindow region;
    region.SetStretch(true);
    Load(region, {VideoItem(clip.Path, 0, 0, 1)}, {0, 0, 256, 128});
    TVLCVideoSource& source = Source(region);
    source.Dec.SetMute(true);
    TBitmap32 frame(256, 128);
    // Rendering inside the wait is what ticks the player; without it playback would not be driven
    // while waiting.
    SKIP_WITHOUT_FRAMES(WaitUntil([&] {
        region.Render(frame);
        return source.Dec.FramesDelivered() > 0;
    }, 3000));
    // Held to the end of the test, so that no new frame replaces the bitmap between the render and
    // the two index reads.
    auto lock = source.Dec.FrameLock();
    ASSERT_EQ(source.Dec.Bitmap()->Width(), 256);
    ASSERT_EQ(source.Dec.Bitmap()->Height(), 128);
    region.Render(frame);
    // The 128 x 64 clip is doubled to 256 x 128, hence the scale of 2 when reading the index.
    EXPECT_EQ(ReadTestIndex(frame, 2, 2), ReadTestIndex(*source.Dec.Bitmap(), 2, 2));
    EXPECT_LT(ReadTestIndex(frame, 2, 2), clip.Frames);
}

TEST_F(RegionVLCPlayback, WideClipShowsItsCentredPart)
{
    TPlayWindow region;
    Load(region, {VideoItem(clip.Path, 0, 0, 1)}, {0, 0, 64, 64});
    TVLCVideoSource& source = Source(region);
    source.Dec.SetMute(true);
    TBitmap32 frame(64, 64);
    SKIP_WITHOUT_FRAMES(WaitUntil([&] {
        region.Render(frame);
        return source.Dec.FramesDelivered() > 0;
    }, 3000));
    auto lock = source.Dec.FrameLock();
    // Frames come at the clip's own 128 x 64; the region shows columns 32 to 95 of them.
    ASSERT_EQ(source.Dec.Bitmap()->Width(), clip.Width);
    region.Render(frame);
    const int index = ReadTestIndex(*source.Dec.Bitmap());
    // Each index bit is a block 16 columns wide. Bits 2 to 5 lie in columns 32 to 95; the blocks
    // on either side are cut off.
    for (int bit = 2; bit < 6; ++bit) {
        // The middle of the block, moved left by the 32 hidden columns: bit 2 is read at 40 - 32 =
        // 8, bit 5 at 88 - 32 = 56.
        const TColor32 c = frame.Pixel(bit * 16 + 8 - 32, 8);
        // A weighted brightness against the halfway mark, since encoding does not keep black and
        // white exact.
        const bool set = (RedComponent(c) + 2 * GreenComponent(c) + BlueComponent(c)) / 4 > 128;
        EXPECT_EQ(set, ((index >> bit) & 1) != 0) << bit;
    }
}

TEST_F(RegionVLCPlayback, StayingItemPlaysItsPassesToTheFilesEnd)
{
    TPlayWindow region;
    region.Stay = true;
    int finished = 0;
    region.OnFinished = [&](TPlayWindow*) { ++finished; };
    Load(region, {VideoItem(clip.Path, 0, 0, 1)}, {0, 0, 32, 32});
    Source(region).Dec.SetMute(true);
    TBitmap32 frame(32, 32);
    QElapsedTimer timer;
    timer.start();
    // Two passes of one second each.
    const bool wrapped = WaitUntil([&] {
        region.Render(frame);
        return finished > 0;
    }, 6000);
    // Skips only if no frame came and the region did not wrap either; with frames but no wrap the
    // next assertion fails.
    SKIP_WITHOUT_FRAMES(Source(region).Dec.FramesDelivered() > 0 || wrapped);
    ASSERT_TRUE(wrapped);
    // A single pass would take about 1000 ms. The bound sits below 2000 to allow for passes that
    // end slightly early.
    EXPECT_GE(timer.elapsed(), 1800);
}

// Moving between two videos opens and closes libVLC players while frames arrive; the sanitizers
// watch for races and stale buffers.
TEST_F(RegionVLCPlayback, ItemChangesWhileFramesArriveRunClean)
{
    TPlayWindow region;
    region.SetStretch(true);
    Load(region, {VideoItem(clip.Path, 0, 0, 1), VideoItem(clip.Path, 0, 0, 1)}, {0, 0, 24, 12});
    TBitmap32 frame(24, 12);
    for (int i = 0; i < 60; ++i) {
        region.Render(frame);
        // Every round switches to the other video, so one player closes while the next opens.
        region.Advance();
        // Six of the 60 rounds pause, giving frames time to arrive; the others switch at once, so
        // changes fall at different stages of opening.
        if (i % 10 == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    region.SetRunning(true);
    region.SetRunning(false);
    // No picture is compared; getting here without a crash or a sanitizer report is the result.
    SUCCEED();
}

}  // namespace
