// The network camera over libVLC: stream addresses from the pattern, the client's reference
// count, logins that never hold up the main thread, and a live picture from a stream served on
// 127.0.0.1 by the test itself.
#include "DebugUtils.h"
#include "HCCamera.h"
#include "MediaTestSupport.h"
#include "TestSupport.h"
#include "VLCUtils.h"
#include "VideoFixtures.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <atomic>
#include <condition_variable>
#include <thread>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Puts a reach function in for the test's lifetime.
struct TReachScope {
    explicit TReachScope(TCameraReach reach) { SetCameraReach(std::move(reach)); }
    ~TReachScope() { SetCameraReach({}); }
};

TEST(CameraUrl, PatternFillsAndEncodesAndRefusesHostileAddresses)
{
    struct Case {
        const char* Pattern;
        const char* Address;
        const char* User;
        const char* Password;
        int Channel, Stream;
        const char* Expected;
    };
    const Case cases[] = {
        {DefaultCameraUrlPattern, "192.168.1.64", "admin", "12345", 1, 1,
         "rtsp://admin:12345@192.168.1.64:554/Streaming/Channels/101"},
        {DefaultCameraUrlPattern, "cam-2.local", "a b", "p@ss:w/rd", 3, 2,
         "rtsp://a%20b:p%40ss%3Aw%2Frd@cam-2.local:554/Streaming/Channels/302"},
        {"http://{address}:{port}/c{channel}s{stream}", "fe80::1", "", "", 1, 0, "http://[fe80::1]:8000/c1s0"},
        {DefaultCameraUrlPattern, "evil.com/x?", "u", "p", 1, 1, ""},
        {DefaultCameraUrlPattern, "u@evil.com", "u", "p", 1, 1, ""},
        {DefaultCameraUrlPattern, "", "u", "p", 1, 1, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BuildCameraUrl(c.Pattern, c.Address, 8000, c.User, c.Password, c.Channel, c.Stream),
                  QString::fromLatin1(c.Expected))
            << c.Address;
    EXPECT_EQ(MaskCameraUrl("rtsp://admin:secret@10.0.0.2:554/x"), "rtsp://admin:***@10.0.0.2:554/x");
    SetCameraUrlPattern("http://{address}/x");
    EXPECT_EQ(CameraUrlPattern(), "http://{address}/x");
    SetCameraUrlPattern(QString());
    EXPECT_EQ(CameraUrlPattern(), DefaultCameraUrlPattern);
}

TEST(CameraClient, OneCamerasCleanupLeavesTheOthersRunning)
{
    const int32_t base = CameraClientInitCount();
    {
        auto first = std::make_unique<THKWSCamera>();
        THKWSCamera second;
        EXPECT_EQ(CameraClientInitCount(), base + 2);
        libvlc_instance_t* instance = CameraClientAcquireInstance();
        first.reset();
        EXPECT_EQ(CameraClientInitCount(), base + 1);
        EXPECT_EQ(CameraClientInstance(), instance);
    }
    EXPECT_EQ(CameraClientInitCount(), base);
    // More cleanups than initialisations do not go below zero.
    if (base == 0) {
        EXPECT_EQ(CameraClientCleanup(), 0);
        EXPECT_EQ(CameraClientInstance(), nullptr);
    }
}

// Long enough for any login that finishes at all.
constexpr int kLoginHangMs = 120000;

TEST(CameraLogin, RunsOffTheMainThreadAndTheFrameTickTakesTheResult)
{
    std::mutex lock;
    std::condition_variable changed;
    bool release = false;
    std::thread::id loginThread;
    QString seenHost;
    TReachScope scope([&](const QString& host, uint16_t, int32_t) {
        std::unique_lock l(lock);
        loginThread = std::this_thread::get_id();
        seenHost = host;
        changed.notify_all();
        changed.wait(l, [&] { return release; });
        return true;
    });
    TempHome home;
    XwLogger().SetTarget(TXwCodeSiteLogger::Target::File, home.File("debug.log"));

    THKWSControl control;
    control.SetBounds(32, 16);
    control.SetParams("admin", "Secret-Pw1", 1, "127.0.0.1");
    QElapsedTimer timer;
    timer.start();
    control.SetActive(true);
    EXPECT_LT(timer.elapsed(), 200) << "the login held up the caller";
    ASSERT_NE(control.Camera(), nullptr);
    EXPECT_EQ(control.Camera()->LoginHandle(), -2);
    {
        std::unique_lock l(lock);
        ASSERT_TRUE(changed.wait_for(l, std::chrono::seconds(2), [&] { return loginThread != std::thread::id(); }));
        EXPECT_NE(loginThread, std::this_thread::get_id());
        EXPECT_EQ(seenHost, "127.0.0.1");
    }
    control.Poll();  // still waiting: nothing changes
    EXPECT_EQ(control.Camera()->LoginHandle(), -2);
    {
        std::lock_guard l(lock);
        release = true;
    }
    changed.notify_all();
    // The login makes the first libVLC instance of the process, which takes seconds under a
    // sanitizer: the wait ends with the login, and its limit only catches a login that hangs.
    ASSERT_TRUE(WaitUntil([&] {
        control.Poll();
        return control.Camera()->LoginHandle() >= 0;
    }, kLoginHangMs));
    control.SetActive(false);
    control.SetActive(false);  // twice is harmless
    EXPECT_EQ(control.Camera(), nullptr);
    XwLogger().SetTarget(TXwCodeSiteLogger::Target::Off);

    QFile log(home.File("debug.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    EXPECT_TRUE(text.contains("127.0.0.1"));
    EXPECT_FALSE(text.contains("Secret-Pw1")) << "the password reached the log";
}

TEST(CameraLogin, RefusedCameraStaysBlankAndNewParamsDisconnect)
{
    TReachScope scope([](const QString&, uint16_t, int32_t) { return false; });
    THKWSControl control;
    control.SetBounds(16, 16);
    control.SetParams("u", "wrong", 1, "127.0.0.1");
    control.SetActive(true);
    ASSERT_TRUE(WaitUntil([&] {
        control.Poll();
        return control.Camera()->LoginHandle() == -1;
    }, kLoginHangMs));
    EXPECT_EQ(control.Camera()->LiveViewHandle(), -1);
    EXPECT_EQ(control.Camera()->Frame(), nullptr);
    EXPECT_FALSE(control.Camera()->StopLiveView());
    // The same four values keep the connection; any change ends it.
    control.SetParams("u", "wrong", 1, "127.0.0.1");
    EXPECT_NE(control.Camera(), nullptr);
    control.SetParams("u", "right", 1, "127.0.0.1");
    EXPECT_EQ(control.Camera(), nullptr);
    // A hostile address never starts a login.
    control.SetParams("u", "p", 1, "127.0.0.1/../x");
    control.SetActive(true);
    EXPECT_EQ(control.Camera()->LoginHandle(), -1);
}

TEST(CameraStream, LivePictureFromALoopbackStreamReachesTheFrame)
{
    TLoopbackCameraStream stream;
    ASSERT_NO_FATAL_FAILURE(stream.Start());
    if (GetPlaybackInstance() == nullptr)
        GTEST_SKIP() << "libVLC does not start here";

    THKWSControl control;
    control.SetBounds(128, 64);
    control.SetParams("viewer", "pw", 1, "127.0.0.1");
    SetCameraUrlPattern(QString("http://{address}:%1/cam{channel}.ts?s={stream}").arg(stream.Port()));
    control.SetActive(true);
    SetCameraUrlPattern(QString());
    QElapsedTimer timer;
    timer.start();
    const bool shown = WaitUntil([&] {
        control.Poll();
        THKWSCamera* camera = control.Camera();
        return camera->Video() != nullptr && camera->Video()->FramesDelivered() > 0;
    }, 2000);
    if (!shown && control.Camera()->LiveViewHandle() >= 0 && control.Camera()->Video()->GetState() == 7)
        GTEST_SKIP() << "libVLC cannot read HTTP streams here";
    ASSERT_TRUE(shown) << "no picture within 2 s";
    EXPECT_EQ(control.Camera()->Url(), QString("http://127.0.0.1:%1/cam1.ts?s=1").arg(stream.Port()));
    {
        auto lock = control.Camera()->FrameLock();
        const TBitmap32* frame = control.Camera()->Frame();
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->Width(), 128);
        EXPECT_LT(ReadTestIndex(*frame), stream.clip.Frames);
    }
    control.SetActive(false);
    EXPECT_EQ(control.Camera(), nullptr);
}

}  // namespace
