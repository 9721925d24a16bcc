// A video item that starts before its file's length was read: the end that the read sets later
// ends its passes, on a scripted source and a fake clock.
#include <gtest/gtest.h>

#include <QFile>

#include "FakeVideoSource.h"
#include "LEDDisplay.h"
#include "PlayerFakes.h"
#include "RegionVLC.h"
#include "ScriptedVLCFixture.h"
#include "TestSupport.h"

namespace {

class VideoLateEnd : public videotest::TScriptedVLCFixture {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(TScriptedVLCFixture::SetUp());
        Load();
    }
    // A new video with no length yet, a second video after it.
    void Load()
    {
        video = std::make_shared<TLEDVLCDisplayMovie>();
        video->SetFileName(clip);
        auto next = std::make_shared<TLEDVLCDisplayMovie>();
        next->SetFileName(clip);
        region.Rect = {0, 0, 100, 100};
        region.LoadPlaylist(fakes::NewWindow({video, next}, region.Rect));
        region.SetPlayForm(&form);
    }
    // The length read answers: the item's length, end and frame rate, as the editor stores them.
    void LengthArrives(int32_t seconds)
    {
        TDisplayMovieRec rec = video->GetDisplayRec();
        rec.FileLength = seconds;
        rec.EndTime = seconds;
        video->SetDisplayRec(rec);
    }

    std::shared_ptr<TLEDVLCDisplayMovie> video;
};

TEST_F(VideoLateEnd, AnEndReadAfterTheStartEndsEachPass)
{
    struct Case {
        const char* when;
        int64_t at;  // position of the first pass when the length arrives
    };
    for (const Case c : {Case{"early in the first pass", 500}, Case{"after the file has ended once", -1}}) {
        SCOPED_TRACE(c.when);
        Load();
        s->Length = 5000;
        ASSERT_EQ(region.CurrentIndex(), 0);
        PlayAt(0);
        if (c.at >= 0) {
            PlayAt(c.at);
            LengthArrives(5);
            PlayAt(4950);  // within the slack before the end
        } else {
            PlayAt(4990);
            EndedTick();
            for (int k = 0; k < 5; ++k)
                EndedTick();
            EXPECT_EQ(region.CurrentIndex(), 0) << "an end of 0 and a known length play on";
            LengthArrives(5);
            EndedTick();
        }
        auto* player = dynamic_cast<TRegionVLC*>(region.PlayerOfKind(5));
        ASSERT_NE(player, nullptr);
        EXPECT_EQ(player->EndMs, 5000);
        EXPECT_EQ(player->PassCount, 1) << "a play count of 0 plays the file a second time";
        PlayAt(100);
        PlayAt(4950);
        EXPECT_EQ(region.CurrentIndex(), 1) << "the window moves on";
    }
}

// An end of 0 set on purpose stays: with a known length the item plays on, as before.
TEST_F(VideoLateEnd, AnEndLeftAtZeroKeepsTheItemPlaying)
{
    s->Length = 5000;
    TDisplayMovieRec rec = video->GetDisplayRec();
    rec.FileLength = 5;
    video->SetDisplayRec(rec);
    for (int pass = 0; pass < 3; ++pass) {
        PlayAt(4990);
        EndedTick();
    }
    EXPECT_EQ(region.CurrentIndex(), 0);
}

}  // namespace
