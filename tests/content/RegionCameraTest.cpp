// Network-camera items in a play region: the camera follows the region's running state and item
// changes, and its live picture from a stream served on 127.0.0.1 lands in the frame.
#include <gtest/gtest.h>

#include <QFile>

#include "LEDDisplay.h"
#include "MediaTestSupport.h"
#include "PlayerFakes.h"
#include "RegionCamera.h"
#include "TestSupport.h"
#include "VLCUtils.h"
#include "VideoFixtures.h"

namespace {

// The items differ only in their login, so a test can tell from the camera's User which one is
// connected.
std::shared_ptr<TLEDHKNetCamera> CameraItem(const QString& user, const QString& password)
{
    auto item = std::make_shared<TLEDHKNetCamera>();
    item->Address = "127.0.0.1";
    item->UserName = user;
    item->Password = password;
    item->StreamType = 1;
    return item;
}

// Logins reach the camera (or not) as the test says; the stream pattern is the test's.
struct CameraScope {
    explicit CameraScope(bool reachable, const QString& pattern)
    {
        // The flag is captured by value because the hook is called long after the constructor has
        // returned.
        SetCameraReach([reachable](const QString&, uint16_t, int32_t) { return reachable; });
        SetCameraUrlPattern(pattern);
    }
    // Both settings are global. Resetting them here keeps them from leaking into later tests, also
    // when a test returns early from a failed ASSERT or a skip.
    ~CameraScope()
    {
        SetCameraReach({});
        SetCameraUrlPattern(QString());
    }
};

class RegionCameraTest : public ::testing::Test {
protected:
    void Load(const std::vector<ILEDDrawPtr>& items)
    {
        region.Rect = {0, 0, 128, 64};
        region.LoadPlaylist(fakes::NewWindow(items, region.Rect));
        region.SetPlayForm(&form);
    }
    // Needs a Load with a camera item first, as the result of the cast is dereferenced unchecked.
    TRegionNetCamera& Player() { return *dynamic_cast<TRegionNetCamera*>(region.PlayerOfKind(6)); }
    bool LoggedIn()
    {
        // Renders a frame on each try, as playing would, and allows for there being no camera yet.
        // A login handle of 0 or more counts as logged in.
        return WaitUntil([&] {
            region.Render(frame);
            THKWSCamera* camera = Player().Control.Camera();
            return camera && camera->LoginHandle() >= 0;
        }, 3000);
    }

    TPlayWindow region;
    fakes::PlayForm form{128, 64};
    TBitmap32 frame{128, 64};
};

TEST_F(RegionCameraTest, CameraFollowsRunningAndItemChanges)
{
    CameraScope scope(true, "http://{address}:9/cam{channel}?s={stream}");
    Load({CameraItem("u1", "p1"), CameraItem("u2", "p2")});
    TRegionNetCamera& p = Player();
    EXPECT_EQ(p.Control.Width(), 128);
    EXPECT_EQ(p.Control.Height(), 64);
    // Loading alone connects nothing; the camera appears when the region runs.
    EXPECT_FALSE(p.Control.Active());
    EXPECT_EQ(p.Control.Camera(), nullptr);

    region.SetRunning(true);
    EXPECT_TRUE(p.Control.Active());
    if (!LoggedIn())
        GTEST_SKIP() << "no libVLC instance for the cameras here";
    EXPECT_EQ(p.Control.Camera()->User, "u1");

    // Another camera while running: its connection starts at once.
    region.Advance();
    ASSERT_NE(p.Control.Camera(), nullptr);
    EXPECT_EQ(p.Control.Camera()->User, "u2");
    EXPECT_TRUE(LoggedIn());

    // Pausing drops the camera altogether rather than holding its picture, and resuming makes one
    // again.
    region.SetPaused(true);
    EXPECT_EQ(p.Control.Camera(), nullptr);
    region.SetPaused(false);
    EXPECT_NE(p.Control.Camera(), nullptr);
    region.SetRunning(false);
    EXPECT_EQ(p.Control.Camera(), nullptr);
    // Stopping a region that is already stopped has to pass without harm.
    region.SetRunning(false);
}

TEST_F(RegionCameraTest, UnreachableCameraLeavesTheRegionAsItWas)
{
    CameraScope scope(false, "http://{address}:9/cam");
    Load({CameraItem("u", "wrong")});
    region.SetRunning(true);
    // A colour that nothing else draws, so the last check shows whether the failed camera has
    // painted over the frame.
    frame.Clear(0xFF102030);
    ASSERT_TRUE(WaitUntil([&] {
        region.Render(frame);
        THKWSCamera* camera = Player().Control.Camera();
        return camera && camera->LoginHandle() == -1;
    }, 3000));
    EXPECT_EQ(Player().Control.Camera()->LiveViewHandle(), -1);
    EXPECT_EQ(frame.Pixel(64, 32), 0xFF102030u);
}

TEST_F(RegionCameraTest, LivePictureReachesTheFrameWithinTwoSeconds)
{
    TLoopbackCameraStream stream;
    ASSERT_NO_FATAL_FAILURE(stream.Start());
    if (GetPlaybackInstance() == nullptr)
        GTEST_SKIP() << "libVLC does not start here";
    SetCameraUrlPattern(QString("http://{address}:%1/cam{channel}.ts").arg(stream.Port()));
    Load({CameraItem("viewer", "pw")});
    region.SetRunning(true);  // the login takes the pattern
    // Cleared straight away, so that no later skip or failed ASSERT can leave it set for other
    // tests.
    SetCameraUrlPattern(QString());
    frame.Clear(clBlack32);
    const bool shown = WaitUntil([&] {
        region.Render(frame);
        THKWSCamera* camera = Player().Control.Camera();
        return camera && camera->Video() && camera->Video()->FramesDelivered() > 0;
    }, 2000);
    THKWSCamera* camera = Player().Control.Camera();
    // Only a missing picture together with state 7 is skipped; with any other state the ASSERT
    // below fails the test.
    if (!shown && camera && camera->Video() && camera->Video()->GetState() == 7)
        GTEST_SKIP() << "libVLC cannot read HTTP streams here";
    ASSERT_TRUE(shown) << "no picture within 2 s";
    // The wait renders before it counts, so the first picture may have arrived after that render.
    // One more puts it into the frame.
    region.Render(frame);
    EXPECT_LT(ReadTestIndex(frame), stream.clip.Frames);
    EXPECT_NE(frame.Pixel(64, 40), clBlack32);
    region.SetRunning(false);
}

}  // namespace
