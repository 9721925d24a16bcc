// The modem clock and the level sensor: the clock reply parse table, the sensor's frames as the
// line cuts them, and both devices over a pseudo-terminal; the line settings of every serial
// device.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <fcntl.h>
#include <termios.h>
#include <thread>

#include "CommandFakes.h"
#include "ConvertSerial.h"
#include "LevelSensor.h"
#include "ModemClockPort.h"
#include "Numbers.h"
#include "PtyPair.h"
#include "SerialReplies.h"
#include "TestSupport.h"

using glimora::EncodeDate;
using glimora::EncodeTime;

namespace {

QByteArray Frame(uint8_t level) { return QByteArray("QXJ\0", 4) + char(level) + QByteArray(1, '\0'); }


}  // namespace

TEST(ModemClock, ReplyParseTable)
{
    const double time = EncodeTime(12, 30, 45, 250);
    const double june8 = EncodeDate(2018, 6, 8);
    struct Case {
        const char* reply;
        bool withDate;
        double expected;  // 0: no time
    } cases[] = {
        {"\r\n+CCLK: \"2018/06/08,12:30:45.250\"\r\n\r\nOK\r\n", false, time},
        {"+CCLK: \"2018/06/08,12:30:45.250\"", true, june8 + time},
        {"+CCLK: \"18/06/08,12:30:45.250\"", true, june8 + time},          // this century's year
        {"+CCLK: \"18/06/08,12:30:45+32\"", true, 0},                     // six fields: "45+32" is no second
        {"+CCLK: \"2018/06/08, 12 : 30:45.250\"", true, june8 + time},     // blanks around fields
        {"+CCLK: \"2018//06/08,12:30:45.250\"", true, june8 + time},       // an empty field is dropped
        {"+CCLK: \"2018/06/08,12:30\"", false, 0},                        // too few fields
        {"+CCLK: 2018/06/08,12:30:45.250", false, 0},                     // no quotes
        {"+CCLK: \"2018/06/08,12:30:45.250", false, 0},                   // no closing quote
        {"", false, 0},
        {"+CCLK: \"2018/06/08,24:00:00.000\"", false, 0},                 // no such time
        {"+CCLK: \"2018/06/08,12:60:00.000\"", false, 0},
        {"+CCLK: \"2018/06/08,12:30:45.1000\"", false, 0},
        {"+CCLK: \"2018/02/30,12:30:45.250\"", true, 0},                  // no such day
        {"+CCLK: \"2018/02/30,12:30:45.250\"", false, time},              // the date is not read
        {"+CCLK: \"2018/13/08,12:30:45.250\"", true, 0},
        {"+CCLK: \"1980/01/06,12:30:45.250\"", true, 0},                  // a modem that lost its clock
        {"+CCLK: \"2100/01/01,12:30:45.250\"", true, 0},
        {"+CCLK: \"-018/06/08,12:30:45.250\"", true, 0},                  // signs are no digits
        {"+CCLK: \"99999/06/08,12:30:45.250\"", true, 0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(ParseModemClock(c.reply, c.withDate).value_or(0), c.expected) << c.reply << " " << c.withDate;
}

TEST(ModemClock, AsksTheModemOverItsPort)
{
    PtyPair pty;
    ASSERT_TRUE(pty.Ok());
    FakeCommandUI ui;
    TBTSData modem(ui);
    EXPECT_EQ(modem.ReadClock(true), 0);  // closed
    modem.SetPortName(pty.SlavePath());
    modem.SetActive(true);
    ASSERT_TRUE(modem.GetActive());
    modem.ReplyWaitMs = 2000;

    // The echo is switched off and its answer read away.
    pty.Write("ATE0\r\r\nOK\r\n");
    modem.SendEchoOff();
    EXPECT_EQ(pty.TakeAtLeast(6), HexBytes("41 54 45 30 0D 0A"));
    EXPECT_EQ(ui.Now, 10);

    pty.Write("\r\n+CCLK: \"2018/06/08,12:30:45.250\"\r\n\r\nOK\r\n");
    EXPECT_DOUBLE_EQ(modem.ReadClock(true), EncodeDate(2018, 6, 8) + EncodeTime(12, 30, 45, 250));
    EXPECT_EQ(pty.TakeAtLeast(10), HexBytes("41 54 2B 63 63 6C 6B 3F 0D 0A"));  // "AT+cclk?" CR LF
    EXPECT_EQ(ui.DelayedUs, 2000);

    // "OK" first, the time a moment later: the second read has it.
    std::thread card([&] {
        pty.TakeAtLeast(10);
        pty.Write("\r\nOK\r\n");
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        pty.Write("\r\n+CCLK: \"18/06/08,01:02:03.004\"\r\n");
    });
    EXPECT_DOUBLE_EQ(modem.ReadClock(false), EncodeTime(1, 2, 3, 4));
    card.join();

    modem.SetActive(false);
    EXPECT_FALSE(modem.GetActive());
    EXPECT_EQ(modem.ReadClock(false), 0);
}

TEST(SensorFrames, PiecesAsTheLineCutsThem)
{
    struct Case {
        const char* what;
        std::vector<QByteArray> pieces;
        std::vector<int> levels;  // after each piece, -1: no new frame
    } cases[] = {
        {"one frame", {Frame(200)}, {200}},
        {"split 3 + 3", {"QXJ", QByteArray("\0\xC8\0", 3)}, {-1, 200}},
        {"two frames in one read: the newest", {Frame(200) + Frame(100)}, {100}},
        {"a five-byte frame is none", {Frame(200).left(5)}, {-1}},
        {"a five-byte frame cut short by the next", {Frame(200).left(5), Frame(50)}, {-1, 50}},
        {"noise before the frame", {QByteArray("\x01\x02Q\x05") + Frame(7)}, {7}},
        {"split inside the header", {"noise Q", QByteArray("XJ\0\x09\0", 5)}, {-1, 9}},
        {"longer frames: the rest is skipped", {Frame(1) + "tail", Frame(2) + "tail"}, {1, 2}},
        {"one byte at a time", {"Q", "X", "J", QByteArray(1, '\0'), "\x21", QByteArray(1, '\0')},
         {-1, -1, -1, -1, -1, 0x21}},
    };
    for (const Case& c : cases) {
        TSensorFrameReader reader;
        for (size_t i = 0; i < c.pieces.size(); ++i) {
            const std::optional<uint8_t> level = reader.Feed(c.pieces[i]);
            EXPECT_EQ(level ? int(*level) : -1, c.levels[i]) << c.what << " " << i;
        }
        EXPECT_LE(reader.Pending(), TSensorFrameReader::FrameBytes + 1) << c.what;
    }
    TSensorFrameReader noise;
    noise.Feed(QByteArray(100000, 'x') + "QX");
    EXPECT_EQ(noise.Pending(), 2);  // only what may begin a frame is kept
}

TEST(SensorFrames, LevelsOverThePortAndSilence)
{
    PtyPair pty;
    ASSERT_TRUE(pty.Ok());
    // Ticks past 32 bits: a 49-day tick counter would have wrapped here.
    int64_t now = (int64_t(1) << 32) - 1000;
    TCommSensor sensor([&] { return now; });
    std::vector<int32_t> values;

    EXPECT_EQ(sensor.GetValue(), -1);  // closed
    sensor.SetFixedValue(50);
    EXPECT_EQ(sensor.GetValue(), 50);
    sensor.GetValues(values);
    EXPECT_EQ(values, std::vector<int32_t>{50});
    sensor.SetFixedValue(-1);
    EXPECT_EQ(sensor.GetValue(), -1);
    sensor.GetValues(values);
    EXPECT_TRUE(values.empty());  // nothing received yet

    sensor.SetPortName(pty.SlavePath());
    ASSERT_TRUE(sensor.SetActive(true));
    EXPECT_TRUE(sensor.GetActive());

    pty.Write("QXJ");
    PumpUntil([] { return false; }, 50);  // the first half arrives alone
    EXPECT_EQ(sensor.GetValue(), 0);
    pty.Write(std::span<const uint8_t>(HexBytes("00 C8 00")));
    ASSERT_TRUE(PumpUntil([&] { return sensor.GetValue() == 200; }));
    sensor.GetValues(values);
    EXPECT_EQ(values, std::vector<int32_t>{200});

    now += 2999;  // across 2^32
    EXPECT_EQ(sensor.GetValue(), 200);
    now += 3001;
    EXPECT_EQ(sensor.GetValue(), -1);  // silent for more than 3 s: closed
    EXPECT_FALSE(sensor.GetActive());
    EXPECT_EQ(sensor.GetValue(), -1);

    // Switched on again, it reads again.
    ASSERT_TRUE(sensor.SetActive(true));
    pty.Write(std::span<const uint8_t>(HexBytes("51 58 4A 00 07 00 51 58 4A 00 08 00")));
    ASSERT_TRUE(PumpUntil([&] { return sensor.GetValue() == 8; }));
}

TEST(ModemClock, AModemThatWentAwayIsLetGo)
{
    PtyPair pty;
    ASSERT_TRUE(pty.Ok());
    FakeCommandUI ui;
    TBTSData modem(ui);
    modem.SetPortName(pty.SlavePath());
    modem.SetActive(true);
    ASSERT_TRUE(modem.GetActive());
    pty.Hangup();
    EXPECT_EQ(modem.ReadClock(false), 0);
    // Closed, so that the next clock sync opens it anew (a modem plugged back in).
    EXPECT_FALSE(modem.GetActive());
}

TEST(SensorFrames, ANewPortNameKeepsTheSensorAsItWas)
{
    PtyPair first, second;
    ASSERT_TRUE(first.Ok() && second.Ok());
    TCommSensor sensor;
    sensor.SetPortName(first.SlavePath());
    ASSERT_TRUE(sensor.SetActive(true));
    sensor.SetPortName(second.SlavePath());
    EXPECT_TRUE(sensor.GetActive());
    second.Write(std::span<const uint8_t>(HexBytes("51 58 4A 00 4D 00")));
    ASSERT_TRUE(PumpUntil([&] { return sensor.GetValue() == 77; }));

    sensor.SetActive(false);
    sensor.SetPortName(first.SlavePath());
    EXPECT_FALSE(sensor.GetActive());
}

TEST(SerialPorts, EachDeviceTalksEightNoneOneAtItsRate)
{
    FakeCommandUI ui;
    TCommSendData card;
    TBTSData modem(ui);
    TCommSensor sensor;
    struct Case {
        const char* what;
        std::function<bool(const QString&)> open;
        speed_t speed;
    } cases[] = {
        {"sending card",
         [&](const QString& p) {
             card.SetPortName(p);
             return card.SetActive(true);
         },
         B57600},
        {"modem",
         [&](const QString& p) {
             modem.SetPortName(p);
             modem.SetActive(true);
             return modem.GetActive();
         },
         B115200},
        {"level sensor",
         [&](const QString& p) {
             sensor.SetPortName(p);
             return sensor.SetActive(true);
         },
         B38400},
    };
    for (const Case& c : cases) {
        PtyPair pty;
        ASSERT_TRUE(pty.Ok());
        {
            // Another program left the line at two stop bits, both flow controls and 9600 baud (a
            // pseudo-terminal keeps 8 bits without parity whatever it is told).
            const int fd = ::open(pty.SlavePath().toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
            ASSERT_GE(fd, 0);
            termios t{};
            tcgetattr(fd, &t);
            t.c_cflag |= CSTOPB | CRTSCTS;
            t.c_iflag |= IXON | IXOFF;
            cfsetspeed(&t, B9600);
            tcsetattr(fd, TCSANOW, &t);
            ::close(fd);
            const termios before = pty.LineSettings();
            ASSERT_EQ(before.c_cflag & (CSTOPB | CRTSCTS), unsigned(CSTOPB | CRTSCTS));
            ASSERT_EQ(before.c_iflag & (IXON | IXOFF), unsigned(IXON | IXOFF));
            ASSERT_EQ(cfgetospeed(&before), speed_t(B9600));
        }
        ASSERT_TRUE(c.open(pty.SlavePath())) << c.what;
        const termios t = pty.LineSettings();
        EXPECT_EQ(cfgetospeed(&t), c.speed) << c.what;
        EXPECT_EQ(cfgetispeed(&t), c.speed) << c.what;
        EXPECT_EQ(t.c_cflag & CSIZE, unsigned(CS8)) << c.what;
        EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u) << c.what;
        EXPECT_EQ(t.c_iflag & (IXON | IXOFF), 0u) << c.what;
    }
}
