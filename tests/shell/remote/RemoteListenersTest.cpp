#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QUdpSocket>
#include <gtest/gtest.h>

#include "DebugUtils.h"
#include "FakeRemoteHost.h"
#include "Injectables.h"
#include "Numbers.h"
#include "RemoteInputs.h"
#include "RemoteListeners.h"
#include "RemotePackets.h"
#include "RemoteTestUtil.h"
#include "TestSupport.h"
#include "sysTool.h"

using namespace glimora::remote;

namespace {

using remotetest::Hex;
using remotetest::Settle;
using remotetest::SpinUntil;

// The fixtures below are written from the record layout: "QXJ\0", command, argument, zero, CRC,
// little-endian.
const char* kPlay3 = "51 58 4a 00 01 00 00 00 03 00 00 00 00 00 00 00 59 e8 7a 5e";
const char* kSelect3 = "51 58 4a 00 02 00 00 00 03 00 00 00 00 00 00 00 a9 3a e4 29";
const char* kPlay = "51 58 4a 00 01 00 00 00 00 00 00 00 00 00 00 00 ba ef f5 d0";
const char* kStop = "51 58 4a 00 02 00 00 00 00 00 00 00 00 00 00 00 4a 3d 6b a7";
// "dhd3", type 2, zero, L = 2, "Hi", 16 zero bytes, CRC-32 big-endian.
const char* kAppHi = "64 68 64 33 00 00 00 02 00 00 00 00 00 00 00 02 48 69 00 00 00 00 00 00 00 00 00 00 00 00 "
                     "00 00 00 00 09 a4 16 1c";
const char* kAppOrder = "64 68 64 33 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 2b bf 5a ae";

class RemoteListeners : public ::testing::Test {
protected:
    void SetUp() override
    {
        host.AddProgram("A");
        host.AddProgram("B");
        host.AddProgram("C");
        host.Select(0);
        actions = std::make_shared<TRecordingSystemActions>();
        TRemotePorts ports;
        ports.Address = QHostAddress(QHostAddress::LocalHost);
        ports.Command = ports.BaseStation = ports.App = 0;
        inputs = std::make_unique<TRemoteInputs>(host, ports, nullptr, actions);
        ASSERT_TRUE(inputs->Start());
        ASSERT_NE(inputs->Listeners().CommandPort(), 0);
    }
    void TearDown() override
    {
        inputs.reset();
        glimora::SetWallClock(nullptr);
        glimora::SetRandomSource(nullptr);
    }

    // Sends the datagrams to a port and waits until the listener has taken them all.
    void Send(uint16_t port, const std::vector<QByteArray>& datagrams)
    {
        for (const QByteArray& d : datagrams) {
            const int before = host.Log.size();
            ASSERT_EQ(sender.writeDatagram(d, QHostAddress(QHostAddress::LocalHost), port), d.size());
            // A datagram that changes nothing leaves no trace; give the loop a moment to deliver.
            SpinUntil([&] { return host.Log.size() != before; }, 100);
        }
    }
    void SendCommand(const QByteArray& d) { Send(inputs->Listeners().CommandPort(), {d}); }

    FakeRemoteHost host;
    std::shared_ptr<TRecordingSystemActions> actions;
    std::unique_ptr<TRemoteInputs> inputs;
    QUdpSocket sender;
};

TEST(RemotePackets, ChecksumsOfBothKinds)
{
    const auto* abc = reinterpret_cast<const uint8_t*>("abc");
    EXPECT_EQ(CommandCrc32(abc, 3), 0x359A672Fu);
    EXPECT_EQ(StandardCrc32(abc, 3), 0x352441C2u);
    EXPECT_EQ(SwapEndian32(0x11223344), 0x44332211);
}

TEST(RemotePackets, CommandRecordsMatchTheirFixtures)
{
    EXPECT_EQ(BuildCommandRecord(1, 3), Hex(kPlay3));
    EXPECT_EQ(BuildCommandRecord(2, 0), Hex(kStop));
    EXPECT_EQ(ReadCommandRecord(Hex(kSelect3)), (TCommandRecord{2, 3}));
    // Every flipped bit of the 20 bytes makes the record fail its checks.
    const QByteArray good = Hex(kPlay3);
    for (int bit = 0; bit < 16 * 8; ++bit) {
        QByteArray bad = good;
        bad[bit / 8] = static_cast<char>(bad[bit / 8] ^ (1 << (bit % 8)));
        EXPECT_FALSE(ReadCommandRecord(bad)) << bit;
    }
    EXPECT_FALSE(ReadCommandRecord(good.left(19)));
    EXPECT_EQ(FindCommandTag(QByteArray("xxQXJ") + QByteArray(1, '\0')), 2);
    EXPECT_EQ(FindCommandTag(QByteArray("xxQXJ")), -1);
}

TEST_F(RemoteListeners, CommandsSelectPlayAndStop)
{
    const struct {
        const char* record;
        int32_t index;
        bool playing;
    } cases[] = {
        {kSelect3, 2, false},  // select the third, stay stopped
        {kPlay, 2, true},      // play the current one
        {kStop, 2, false},
        {kPlay3, 2, true},     // select the third and play
    };
    for (const auto& c : cases) {
        SendCommand(Hex(c.record));
        EXPECT_EQ(host.CurrentIndex(), c.index) << c.record;
        EXPECT_EQ(host.Playing(), c.playing) << c.record;
    }
    // A 25-byte datagram carries out its first 20 bytes.
    host.Log.clear();
    SendCommand(Hex(kStop) + QByteArray(5, 'z'));
    EXPECT_FALSE(host.Playing());
    // Short datagrams, other commands and broken records are dropped.
    host.Log.clear();
    QByteArray broken = Hex(kPlay);
    broken[9] = 1;
    Send(inputs->Listeners().CommandPort(), {Hex(kPlay).left(19), BuildCommandRecord(3, 1), broken});
    EXPECT_TRUE(host.Log.isEmpty()) << host.Log.join(", ").toStdString();
    EXPECT_FALSE(host.Playing());
}

TEST_F(RemoteListeners, OneByteDatagramsGatherIntoARecord)
{
    const uint16_t port = inputs->Listeners().CommandPort();
    auto sendBytes = [&](const QByteArray& bytes) {
        for (char b : bytes)
            sender.writeDatagram(QByteArray(1, b), QHostAddress(QHostAddress::LocalHost), port);
    };
    const auto& gathered = inputs->Listeners().Reassembly().Buffer();
    // Two stray bytes, then the record: after twenty bytes the strays go, two more complete it.
    const QByteArray stream = QByteArray("\x07\x08", 2) + Hex(kPlay3);
    sendBytes(stream.left(20));
    ASSERT_TRUE(SpinUntil([&] { return gathered == Hex(kPlay3).left(18); }));
    EXPECT_TRUE(host.Log.isEmpty());
    sendBytes(stream.mid(20));
    ASSERT_TRUE(SpinUntil([&] { return host.Log.contains("save"); }));
    EXPECT_EQ(host.CurrentIndex(), 2);
    EXPECT_TRUE(host.Playing());
    // Gathered records that select and play also store the program file, last.
    EXPECT_EQ(host.Log.last(), "save");
    EXPECT_TRUE(gathered.isEmpty());

    // Twenty bytes without the magic are thrown away together.
    host.Log.clear();
    sendBytes(QByteArray(19, 'n'));
    ASSERT_TRUE(SpinUntil([&] { return gathered.size() == 19; }));
    sendBytes("n");
    ASSERT_TRUE(SpinUntil([&] { return gathered.isEmpty(); }));
    EXPECT_TRUE(host.Log.isEmpty());
}

TEST_F(RemoteListeners, TimePacketsSetTheClockOnlyWhenMoreThan60msOff)
{
    const QDateTime now(QDate(2026, 3, 4), QTime(5, 6, 7, 100));
    glimora::SetWallClock(std::make_shared<glimora::FixedClock>(now));
    const TTimeFields fields{2026, 3, 4, 5, 6, 7, 100};
    // Kind 16, marker, year and millisecond big-endian.
    EXPECT_EQ(BuildTimePacket(fields), Hex("10 47 4c 42 53 07 ea 03 04 05 06 07 00 64"));
    auto packet = [](int ms) {
        return BuildTimePacket(TTimeFields{2026, 3, 4, 5, 6, 7, ms});
    };
    const struct {
        QByteArray data;
        bool set;
    } cases[] = {
        {packet(150), false},               // 50 ms off
        {packet(39), true},                 // 61 ms off
        {packet(161), true},
        {BuildTimePacket({2026, 13, 4, 5, 6, 7, 0}), false},  // no such date
        // Dates no clock is set to, as the modem clock refuses them: a sender that lost its clock.
        {BuildTimePacket({65535, 3, 4, 5, 6, 7, 0}), false},
        {BuildTimePacket({0, 3, 4, 5, 6, 7, 0}), false},
        {BuildTimePacket({1999, 12, 31, 23, 59, 59, 0}), false},
        {BuildTimePacket({2100, 1, 1, 0, 0, 0, 0}), false},
        {BuildTimePacket({2099, 12, 31, 23, 59, 59, 0}), true},
        {BuildTimePacket({2000, 1, 1, 0, 0, 0, 0}), true},
        {packet(161).left(13), false},      // short
        {Hex("10 00 00 00 00 07 ea 03 04 05 06 07 00 00"), false},  // foreign marker
    };
    for (const auto& c : cases) {
        actions->Calls.clear();
        inputs->Listeners().udpBTSDataReceived(c.data, QHostAddress(QHostAddress::LocalHost));
        EXPECT_EQ(actions->Calls.size(), c.set ? 1u : 0u) << c.data.toHex().toStdString();
    }
    // Through the port: the clock is set to the packet's time.
    actions->Calls.clear();
    const uint16_t port = inputs->Listeners().BaseStationPort();
    sender.writeDatagram(packet(900), QHostAddress(QHostAddress::LocalHost), port);
    ASSERT_TRUE(SpinUntil([&] { return !actions->Calls.empty(); }));
    EXPECT_EQ(actions->Calls[0].Kind, "time");
    EXPECT_EQ(actions->Calls[0].Program, QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7, 900)).toString(Qt::ISODate));

    // Every change of the clock goes to the log with both times; a packet that changes nothing
    // leaves no line.
    TempHome home;
    XwLogger().SetTarget(TXwCodeSiteLogger::Target::File, home.File("debug.log"));
    inputs->Listeners().udpBTSDataReceived(packet(150), QHostAddress(QHostAddress::LocalHost));
    inputs->Listeners().udpBTSDataReceived(packet(161), QHostAddress(QHostAddress::LocalHost));
    XwLogger().SetTarget(TXwCodeSiteLogger::Target::Off);
    QFile log(home.File("debug.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    EXPECT_EQ(text.count("clock set"), 1) << text.toStdString();
    EXPECT_TRUE(text.contains("2026-03-04 05:06:07.100 -> 2026-03-04 05:06:07.161")) << text.toStdString();
}

// The host's clock takes the packet's milliseconds too, or a clock set from a packet would still be
// up to a second off and be set again by the next one.
TEST(RemoteClock, TheClockIsSetToTheMillisecond)
{
    struct Capture : TRealSystemActions {
        Capture() : TRealSystemActions(false) {}
        bool Run(const QString& program, const QStringList& arguments, QString*) override
        {
            line = (QStringList{program} + arguments).join(' ');
            return true;
        }
        QString line;
    } capture;
    capture.SetLocalTime(QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7, 89)));
    EXPECT_EQ(capture.line, "timedatectl set-time 2026-03-04 05:06:07.089");
}

TEST_F(RemoteListeners, AllowListsKeepOtherSendersOut)
{
    EXPECT_TRUE(SenderAllowed("", QHostAddress("10.0.0.9")));
    EXPECT_TRUE(SenderAllowed("10.0.0.8, 10.0.0.9", QHostAddress("10.0.0.9")));
    EXPECT_TRUE(SenderAllowed("127.0.0.1", QHostAddress("::ffff:127.0.0.1")));
    EXPECT_FALSE(SenderAllowed("10.0.0.8;10.0.0.7", QHostAddress("10.0.0.9")));
    EXPECT_FALSE(SenderAllowed("nonsense", QHostAddress("10.0.0.9")));

    glimora::SetWallClock(std::make_shared<glimora::FixedClock>(QDateTime(QDate(2026, 1, 1), QTime(0, 0))));
    const QByteArray time = BuildTimePacket({2026, 1, 1, 1, 0, 0, 0});
    host.shell.Settings.TimeAllowList = "10.0.0.8";
    host.shell.Settings.CommandAllowList = "10.0.0.8";
    inputs->Listeners().udpBTSDataReceived(time, QHostAddress(QHostAddress::LocalHost));
    SendCommand(Hex(kPlay));
    EXPECT_TRUE(actions->Calls.empty());
    EXPECT_FALSE(host.Playing());
    host.shell.Settings.TimeAllowList = "10.0.0.8, 127.0.0.1";
    host.shell.Settings.CommandAllowList = "127.0.0.1";
    inputs->Listeners().udpBTSDataReceived(time, QHostAddress(QHostAddress::LocalHost));
    SendCommand(Hex(kPlay));
    EXPECT_EQ(actions->Calls.size(), 1u);
    EXPECT_TRUE(host.Playing());
}

TEST(RemotePackets, AppPacketChecksAndText)
{
    EXPECT_EQ(BuildAppPacket(apShowText, BuildFontCommandBody("Hi")), Hex(kAppHi));
    EXPECT_EQ(CheckAppPacket(Hex(kAppHi)), apShowText);
    EXPECT_EQ(CheckAppPacket(Hex(kAppOrder)), apShowOrder);
    EXPECT_EQ(GetFontCommandText(Hex(kAppHi)), QString("Hi"));
    // One flipped bit anywhere before the CRC drops the packet.
    const QByteArray good = Hex(kAppHi);
    for (int bit = 0; bit < (good.size() - 4) * 8; ++bit) {
        QByteArray bad = good;
        bad[bit / 8] = static_cast<char>(bad[bit / 8] ^ (1 << (bit % 8)));
        EXPECT_FALSE(CheckAppPacket(bad)) << bit;
    }
    EXPECT_FALSE(CheckAppPacket(good.left(12)));

    auto withLength = [](int32_t length, const QByteArray& text) {
        QByteArray body;
        for (int s = 24; s >= 0; s -= 8)
            body.append(static_cast<char>(length >> s));
        return BuildAppPacket(apShowText, body + text);
    };
    const struct {
        int32_t length;
        QByteArray text;
        std::optional<QString> expected;
    } cases[] = {
        {0, "", QString()},
        {-5, "", QString()},
        {3, "abc", QString("abc")},                   // the text may end right at the CRC
        {4, "abc", std::nullopt},                     // runs into the CRC
        {0x7FFFFFFF, "abc", std::nullopt},            // would overflow 32-bit arithmetic
        {6, "\xe4\xbd\xa0\xe5\xa5\xbd", QString("你好")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetFontCommandText(withLength(c.length, c.text)), c.expected) << c.length;
    // The length field itself must lie before the CRC.
    EXPECT_FALSE(GetFontCommandText(BuildAppPacket(apShowText, "")));
}

class FixedRandom : public IRandomSource {
public:
    explicit FixedRandom(int32_t v) : value(v) {}
    int32_t Next(int32_t range) override { return value % range; }
    int32_t value;
};

TEST_F(RemoteListeners, AppTextsOnlyWhilePlayingWithTheFeatureOn)
{
    glimora::SetRandomSource(std::make_shared<FixedRandom>(4));
    EXPECT_EQ(TRemoteListeners::RandomTextColor(), 0xFFFF00FFu);
    const uint16_t port = inputs->Listeners().AppPort();
    TLEDView* view = host.CurrentView();
    auto send = [&](const QByteArray& d) {
        sender.writeDatagram(d, QHostAddress(QHostAddress::LocalHost), port);
        SpinUntil([&] { return view->MessageActive(); }, 150);
    };
    // Stopped, or the feature off: ignored.
    host.shell.Settings.APPPlayed = true;
    send(Hex(kAppHi));
    EXPECT_FALSE(view->MessageActive());
    host.shell.playback.SetPlaying(true, false, true);
    host.shell.Settings.APPPlayed = false;
    send(Hex(kAppHi));
    EXPECT_FALSE(view->MessageActive());
    // Playing with the feature on: the text goes up; the order request asks for the order.
    host.shell.Settings.APPPlayed = true;
    int orders = 0;
    inputs->Listeners().OnShowOrder = [&] { ++orders; };
    send(Hex(kAppOrder));
    EXPECT_EQ(orders, 1);
    send(Hex(kAppHi));
    EXPECT_TRUE(view->MessageActive());
    // While a text is on screen further packets are ignored.
    inputs->Listeners().udpAppDataReceived(Hex(kAppOrder), QHostAddress(QHostAddress::LocalHost));
    EXPECT_EQ(orders, 1);
}

TEST_F(RemoteListeners, AppTextOfLengthZeroShowsAnEmptyText)
{
    host.shell.Settings.APPPlayed = true;
    host.shell.playback.SetPlaying(true, false, true);
    inputs->Listeners().udpAppDataReceived(BuildAppPacket(apShowText, BuildFontCommandBody("")),
                                           QHostAddress(QHostAddress::LocalHost));
    EXPECT_TRUE(host.CurrentView()->MessageActive());
}

}  // namespace

namespace {

// A modem whose clock answers are set by the test.
class FakeModem : public IModemClock {
public:
    bool IsOpen() const override { return open; }
    bool Open(const QString& port) override
    {
        opened << port;
        open = canOpen;
        return open;
    }
    double ReadClock(bool withDate) override { return withDate ? dateTime : timeOfDay; }
    bool open = false;
    bool canOpen = true;
    QStringList opened;
    double dateTime = 0;
    double timeOfDay = 0;
};

TEST_F(RemoteListeners, TheModemClockSetsThePCClock)
{
    const QDateTime pc(QDate(2026, 5, 6), QTime(7, 8, 9, 500));
    glimora::SetWallClock(std::make_shared<glimora::FixedClock>(pc));
    EXPECT_FALSE(inputs->SyncClockWithBTS(false));  // no modem link
    auto owned = std::make_unique<FakeModem>();
    FakeModem& modem = *owned;
    inputs->SetModemClock(std::move(owned));
    const double modemTime = glimora::DateTimeFromQDateTime(QDateTime(QDate(2026, 5, 6), QTime(7, 8, 9, 400)));
    const struct {
        double dateTime;
        int timeOfDayMs;  // -1: no answer
        bool agreed;
        size_t clockSets;
    } cases[] = {
        {0, 0, false, 0},             // no answer
        {modemTime, -1, false, 1},    // the second reading failed
        {modemTime, 500 + 4, true, 1},
        {modemTime, 500 - 4, true, 1},
        {modemTime, 500 + 5, false, 1},
    };
    for (const auto& c : cases) {
        actions->Calls.clear();
        modem.dateTime = c.dateTime;
        const int ms = (7 * 3600 + 8 * 60 + 9) * 1000 + c.timeOfDayMs;
        modem.timeOfDay = c.timeOfDayMs < 0 ? 0 : ms / 86400000.0;
        EXPECT_EQ(inputs->SyncClockWithBTS(false), c.agreed) << c.timeOfDayMs;
        ASSERT_EQ(actions->Calls.size(), c.clockSets);
        if (c.clockSets)
            EXPECT_EQ(actions->Calls[0].Program, QDateTime(QDate(2026, 5, 6), QTime(7, 8, 9, 400)).toString(Qt::ISODate));
    }
    // The port is opened once, from the setting.
    EXPECT_EQ(modem.opened, QStringList{"COM5"});
}

}  // namespace
