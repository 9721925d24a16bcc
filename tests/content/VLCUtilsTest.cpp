// The libVLC video source on clips encoded here. libVLC runs headless (dummy interface, frames
// through the video callbacks only); when it cannot decode in this environment the tests that
// need frames are skipped with the reason instead of waiting.
#include "MediaTestSupport.h"
#include "TestSupport.h"
#include "VLCUtils.h"
#include "VideoFixtures.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <atomic>
#include <cerrno>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

TEST(VLCDecIdle, WithoutPlayerEveryQueryIsNeutralAndOpensWithoutNameOrSizeDoNothing)
{
    TVLCDec dec;
    EXPECT_EQ(dec.GetState(), 0);
    EXPECT_EQ(dec.GetLength(), 0);
    EXPECT_EQ(dec.GetTime(), 0);
    EXPECT_EQ(dec.GetFps(), -1);
    EXPECT_EQ(dec.GetRatePercent(), -1);
    EXPECT_FALSE(dec.IsMuted());
    int32_t w = 5, h = 5;
    EXPECT_FALSE(dec.GetVideoSize(w, h));
    EXPECT_EQ(w, 0);
    dec.Open(QString(), 10, 10);
    dec.Open("x.mp4", 0, 10);
    dec.Open("x.mp4", 10, 0);
    EXPECT_EQ(dec.Bitmap(), nullptr);
    dec.Pause();
    dec.Resume();
    dec.SeekTime(100);
    dec.SetFrameRate(30);
    dec.Replay();
    dec.Close();
    EXPECT_EQ(dec.GetState(), 0);
}

TEST(VLCDecIdle, StretchChangeForgetsTheFileSoReplayDoesNothing)
{
    TVLCDec dec;
    dec.FileName = "clip.mp4";
    dec.SetStretch(false);
    EXPECT_EQ(dec.FileName, "clip.mp4");
    dec.SetStretch(true);
    EXPECT_TRUE(dec.FileName.isEmpty());
    dec.Replay();
    EXPECT_EQ(dec.Bitmap(), nullptr);
}

// The screen opens its videos on the main thread: a FIFO nobody writes, or a network address
// given as a file name, must neither hold the caller nor be opened at all.
TEST(VLCDecOpen, AFifoOrAnAddressAsFileNeverHoldsTheCaller)
{
    TempHome home;
    const QString fifo = home.File("video.mp4");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    TVLCDec dec;
    dec.SetMute(true);
    QElapsedTimer t;
    t.start();
    for (const QString& name : {fifo, QStringLiteral("udp://127.0.0.1:9"), fifo}) {
        dec.Open(name, 32, 32);
        EXPECT_EQ(dec.FileName, name);
    }
    EXPECT_LT(t.elapsed(), 500);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_EQ(dec.GetState(), 0);
    EXPECT_EQ(dec.FramesDelivered(), 0u);
    // Nobody reads the FIFO: a writer is refused instead of being taken in.
    const int writer = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
    EXPECT_EQ(writer, -1);
    EXPECT_EQ(errno, ENXIO);
    if (writer >= 0)
        ::close(writer);
    dec.Replay();
    t.restart();
    dec.Close();
    EXPECT_LT(t.elapsed(), 500);
}

class VLCDecClip : public ::testing::Test {
protected:
    void SetUp() override
    {
        Spec.Path = Home.File("clip.mp4");
        Spec.Frames = 25;  // one second
        ASSERT_EQ(WriteTestVideo(Spec), "");
        if (GetPlaybackInstance() == nullptr)
            GTEST_SKIP() << "libVLC does not start here";
    }

    // Opens the clip and waits for a first frame; false when libVLC delivers none in time.
    bool OpenAndWait(TVLCDec& dec, int w, int h)
    {
        dec.Open(Spec.Path, w, h);
        return WaitUntil([&] { return dec.FramesDelivered() > 0; }, 3000);
    }

    TempHome Home;
    TTestVideo Spec;
};

TEST_F(VLCDecClip, NativeSizeFramesCarryTheClipAndCloseLeavesBlack)
{
    TVLCDec dec;
    dec.SetMute(true);
    SKIP_WITHOUT_FRAMES(OpenAndWait(dec, 32, 32));
    // Without stretch the frames come at the video's own size.
    ASSERT_NE(dec.Bitmap(), nullptr);
    EXPECT_EQ(dec.Bitmap()->Width(), Spec.Width);
    EXPECT_EQ(dec.Bitmap()->Height(), Spec.Height);
    EXPECT_EQ(dec.FileName, Spec.Path);
    EXPECT_EQ(dec.GetFps(), 25);
    {
        auto lock = dec.FrameLock();
        EXPECT_LT(ReadTestIndex(*dec.Bitmap()), Spec.Frames);
    }
    ASSERT_TRUE(WaitUntil([&] { return dec.IsEnded(); }, 4000));
    {
        auto lock = dec.FrameLock();
        EXPECT_GE(ReadTestIndex(*dec.Bitmap()), Spec.Frames - 3);
    }
    // An ended player is started again from the beginning.
    dec.Resume();
    EXPECT_TRUE(WaitUntil([&] { return dec.IsPlaying(); }, 2000));
    dec.Close();
    const uint64_t frames = dec.FramesDelivered();
    EXPECT_EQ(dec.Bitmap()->Pixel(3, 3), clBlack32);
    EXPECT_EQ(dec.GetState(), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    EXPECT_EQ(dec.FramesDelivered(), frames) << "a closed player reached the bitmap";
    EXPECT_EQ(dec.Bitmap()->Pixel(3, 3), clBlack32);
}

TEST_F(VLCDecClip, StretchedFramesComeAtTheRequestedSizeAndReachTheHandler)
{
    TVLCDec dec;
    dec.SetStretch(true);
    std::atomic<int> calls{0};
    dec.OnFrame = [&](TBitmap32& b) {
        if (b.Width() != 40 || b.Height() != 20)
            ADD_FAILURE() << "frame of " << b.Width() << "x" << b.Height();
        // Every other call fails; delivery goes on.
        if (calls.fetch_add(1) % 2 == 0)
            throw std::runtime_error("handler failed");
    };
    dec.Open(Spec.Path, 40, 20);
    dec.EnableFrameEvent();
    SKIP_WITHOUT_FRAMES(WaitUntil([&] { return dec.FramesDelivered() > 0; }, 3000));
    EXPECT_TRUE(WaitUntil([&] { return calls.load() >= 4; }, 3000));
    dec.DisableFrameEvent();
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
    const int after = calls.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    EXPECT_EQ(calls.load(), after);
    ASSERT_EQ(dec.Bitmap()->Width(), 40);
    ASSERT_EQ(dec.Bitmap()->Height(), 20);
}

TEST_F(VLCDecClip, FrameRateScalesThePlaybackRate)
{
    TVLCDec dec;
    SKIP_WITHOUT_FRAMES(OpenAndWait(dec, 16, 16));
    for (int fps : {0, 1001, 25})
        dec.SetFrameRate(fps);
    EXPECT_EQ(dec.GetRatePercent(), 100);
    dec.SetFrameRate(50);
    EXPECT_EQ(dec.GetRatePercent(), 200);
    dec.SetFrameRate(50);
    EXPECT_EQ(dec.GetRatePercent(), 200);
}

// The screen sets the item's rate right after the open, before the opening thread has the player.
TEST_F(VLCDecClip, RateAskedWhileOpeningIsSetOnThePlayer)
{
    TVLCDec dec;
    dec.SetMute(true);
    dec.Open(Spec.Path, 16, 16);
    dec.SetFrameRate(50);
    SKIP_WITHOUT_FRAMES(WaitUntil([&] { return dec.FramesDelivered() > 0; }, 3000));
    EXPECT_EQ(dec.GetRatePercent(), 200);
}

TEST_F(VLCDecClip, MediaLengthFromTheParse)
{
    float fps = 7;
    EXPECT_EQ(GetMediaLength(Home.File("Clip.MPG"), fps), 0);
    EXPECT_EQ(fps, 7);
    EXPECT_EQ(GetMediaLength(Home.File("missing.mp4"), fps), 0);
    EXPECT_EQ(fps, -1);
    const int64_t length = GetMediaLength(Spec.Path, fps);
    if (length == 0)
        GTEST_SKIP() << "libVLC's parse gives no length here";
    EXPECT_NEAR(double(length), 1000.0, 80.0);
    EXPECT_NEAR(fps, 25.0, 0.01);
    // A read cut short (the editor closing) gives no length.
    const std::atomic<bool> cancel{true};
    EXPECT_EQ(GetMediaLength(Spec.Path, fps, &cancel), 0);
    EXPECT_EQ(fps, -1);
}

// Opening again while libVLC's thread delivers frames: every cycle gets its own buffer and the
// old player is stopped on the release worker; the sanitizers watch for races and stale buffers.
// A cycle costs about 0.1 s under the sanitizers, so the suite runs 250 of them;
// GLIMORA_VLC_CYCLES=1000 runs the full soak.
TEST_F(VLCDecClip, ManyOpenCloseCyclesRunClean)
{
    TVLCDec dec;
    dec.SetStretch(true);
    SKIP_WITHOUT_FRAMES(OpenAndWait(dec, 24, 12));
    const int cycles = qEnvironmentVariableIntValue("GLIMORA_VLC_CYCLES") > 0
                           ? qEnvironmentVariableIntValue("GLIMORA_VLC_CYCLES")
                           : 250;
    for (int i = 0; i < cycles; ++i) {
        const int w = 16 + (i % 5) * 8;
        dec.Open(Spec.Path, w, w / 2);
        if (i % 3 == 0 && i + 1 < cycles)
            dec.Close();
    }
    ASSERT_TRUE(WaitUntil([&] { return dec.FramesDelivered() > 0; }, 15000));  // the last open is still being set up off this thread
    auto lock = dec.FrameLock();
    EXPECT_EQ(dec.Bitmap()->Width(), 16 + ((cycles - 1) % 5) * 8);
}

}  // namespace
