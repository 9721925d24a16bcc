/*
 * Drives the shared logger through a temporary file and reads the text back to check how times,
 * bitmaps, bytes and caught errors are rendered. The target is logger state that outlives a test,
 * so the file tests switch it off before reading, and a target that can't be opened must leave
 * logging disabled.
 */
#include <QFile>
#include <gtest/gtest.h>
#include <stdexcept>
#include <thread>

#include "Bitmap32.h"
#include "DebugUtils.h"
#include "Numbers.h"
#include "TestSupport.h"

TEST(DebugLog, TimeFormatAndFileTarget)
{
    // Fields are zero-padded, milliseconds to three digits: 42 becomes 042.
    EXPECT_EQ(TXwCodeSiteLogger::FormatTime(glimora::EncodeTime(13, 5, 7, 42)), "13:05:07.042");

    TempHome home;
    QString file = home.File("debug.log");
    TXwCodeSiteLogger& log = XwLogger();
    log.SetTarget(TXwCodeSiteLogger::Target::File, file);
    TBitmap32 bmp(3, 2);
    bmp.Clear(0xFF102030);
    log.SendTime("at", glimora::EncodeTime(13, 5, 7, 42));
    log.SendBitmap("", bmp);
    log.SendMemoryAsHex("pkt", "\x01\xFF", 2);
    // A line from a second thread must reach the same file; the join keeps it ahead of the switch
    // to Off.
    std::thread t([&] { log.WriteLine("convert", "12 ms"); });
    t.join();
    log.SetTarget(TXwCodeSiteLogger::Target::Off);
    // Sent after Off, so this text must be absent from the file.
    log.Send("never", "written");

    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QString text = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(text.contains("at = 13:05:07.042"));
    EXPECT_TRUE(text.contains("bitmap 3x2"));
    EXPECT_TRUE(text.contains("01 FF"));
    EXPECT_TRUE(text.contains("[convert] 12 ms"));
    EXPECT_FALSE(text.contains("never"));
    EXPECT_EQ(bmp.Pixel(2, 1), 0xFF102030u);  // the caller's bitmap is untouched
}

TEST(DebugLog, UnwritableFileTurnsLoggingOff)
{
    XwLogger().SetTarget(TXwCodeSiteLogger::Target::File, "/nonexistent/dir/log.txt");
    EXPECT_FALSE(XwLogger().Enabled());
    XwLogger().Send("x", "y");  // no throw
}

TEST(DebugLog, ACaughtErrorIsLoggedWithItsText)
{
    TempHome home;
    const QString file = home.File("debug.log");
    XwLogger().SetTarget(TXwCodeSiteLogger::Target::File, file);
    try {
        throw std::runtime_error("disk gone");
    } catch (...) {
        XwLogger().SendCaught("tick dropped");
    }
    try {
        // An int carries no message, so the log falls back to "unknown error".
        throw 7;
    } catch (...) {
        XwLogger().SendCaught("region left running");
    }
    // No exception is being handled here, yet the call must still log a line with the same
    // fallback.
    XwLogger().SendCaught("outside a handler");
    XwLogger().SetTarget(TXwCodeSiteLogger::Target::Off);

    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(text.contains("tick dropped = disk gone"));
    EXPECT_TRUE(text.contains("region left running = unknown error"));
    EXPECT_TRUE(text.contains("outside a handler = unknown error"));
}
