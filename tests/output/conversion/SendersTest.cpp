/*
 * Drives the Alder, Birch, Aspen and Larch senders through a few frames and compares what leaves
 * them with packets written out by hand. A test sets a sender's fields, calls Setup with the byte
 * size of each controller, hands over a frame with PutFrame and calls Send. The packets land in
 * the fixture's recorder, which is emptied between steps so that packet indexes start at 0 again.
 * Expected counts and offsets follow from the sizes given to Setup, so changing a size means
 * working them out anew. The last two tests let packets pass through real sockets and read them
 * back from a loopback receiver.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <memory>

#include "Convert.h"
#include "LoopbackReceiver.h"
#include "Numbers.h"
#include "OutputTestUtil.h"
#include "sysTool.h"
#include "TestSupport.h"

namespace {

// One packet as the sink was given it. The bytes are a copy, because the span passed to the sink
// is just a view of the sender's memory and could change with the next frame.
struct SentPacket {
    int Socket;
    QString Host;
    uint16_t Port;
    std::vector<uint8_t> Bytes;
};

class PacketRecorder : public TPacketSink {
public:
    void Packet(int Socket, const QString& Host, uint16_t Port, std::span<const uint8_t> Bytes) override
    {
        // With keep off the packets are dropped, so that a test can run tens of thousands of sends
        // without storing them.
        if (keep)
            packets.push_back({Socket, Host, Port, std::vector<uint8_t>(Bytes.begin(), Bytes.end())});
    }
    bool keep = true;
    // Hands the packets over and leaves an empty list behind, so the next Take sees just what was
    // sent in between.
    std::vector<SentPacket> Take() { return std::exchange(packets, {}); }
    std::vector<SentPacket> packets;
};

// Sends go to loopback for the lifetime of the object; interfaces come from a recorder.
class SenderTest : public ::testing::Test {
protected:
    void TwoInterfaces()
    {
        for (int i = 0; i < 2; ++i) {
            TLocalInterface itf;
            itf.Name = QStringLiteral("eth%1").arg(i);
            // The system indexes are 2 and 3, so they differ from the list positions 0 and 1 that
            // the recorded socket numbers are checked against.
            itf.Index = static_cast<uint32_t>(i + 2);
            itf.Address = QStringLiteral("127.0.0.1");
            itf.Up = itf.Running = true;
            host->Interfaces.push_back(itf);
        }
    }

    // The machine's interfaces as the Birch senders made here see them.
    std::shared_ptr<TRecordingSystemActions> host = std::make_shared<TRecordingSystemActions>();
    // Senders are locals of the test bodies and go before the fixture does, so the pointer they
    // get through SetPacketSink stays valid for their whole life.
    PacketRecorder rec;

private:
    // Last, so that it is set after the other members are made and put back before they go.
    RedirectTo m_redirect{"127.0.0.1"};
};

}  // namespace

// ----- Alder -----------------------------------------------------------------------------------

namespace {

// An Alder data packet: a 6-byte header with the block number and the frame counter, low byte
// first, then the pixel bytes. Counter 0x1234 would give 0x34, 0x12; with a 768-byte slice the
// packet has 774 bytes.
std::vector<uint8_t> AlderData(int block, int counter, const std::vector<uint8_t>& slice)
{
    return Cat(Bytes({3, block, counter & 0xFF, counter >> 8, 0, 0}), slice);
}

}  // namespace

TEST_F(SenderTest, AlderPassesSetupAndCounter)
{
    TSendDataAlder s;
    s.SetPacketSink(&rec);
    s.SetPassWait(1);
    s.ChipCodes = {{5, 6, 7}, {9}};
    s.Brightness = 100;
    const QStringList hosts{QStringLiteral("10.0.0.1"), QStringLiteral("10.0.0.2")};
    // Blocks are 1536 bytes, so the controllers have 3072 / 1536 = 2 blocks and 1 block, and the
    // frame is their sum, 4608 bytes. Each block leaves as two packets of 768.
    s.Setup(2, {3072, 1536}, &hosts);
    EXPECT_EQ(s.LargestBlockCount(), 2);
    const std::vector<uint8_t> frame = Pattern(4608);
    s.PutFrame(frame);
    s.Send();

    const std::vector<SentPacket> p = rec.Take();
    // Two setup packets, one per controller, then three blocks of two packets.
    ASSERT_EQ(p.size(), 8u);
    EXPECT_EQ(p[0].Socket, 0);
    EXPECT_EQ(p[0].Host, QStringLiteral("10.0.0.1"));
    EXPECT_EQ(p[0].Port, 60000);
    // The first chip code stands at byte 1 and the others from byte 5 on. Byte 3 is the brightness
    // and byte 4 matches the controller's block count: 2 here, 1 for the second controller below.
    // Zeros fill the packet up to 37 bytes.
    EXPECT_EQ(p[0].Bytes, Padded(Bytes({2, 5, 2, 100, 2, 6, 7}), 37));
    EXPECT_EQ(p[1].Socket, 1);
    EXPECT_EQ(p[1].Bytes, Padded(Bytes({2, 9, 2, 100, 1}), 37));
    // Pass 0: the larger controller alone; pass 1: both, the smaller one with its block 0.
    const struct {
        // The offset into the frame is controller start + block * 1536 + half * 768, so the last
        // row is 3072 + 0 + 768 = 3840. Both halves of a block carry the same header, which leaves
        // their order as the one thing that tells them apart.
        int socket, block, from;
    } data[] = {{0, 0, 0}, {0, 0, 768}, {0, 1, 1536}, {0, 1, 2304}, {1, 0, 3072}, {1, 0, 3840}};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(p[2 + i].Socket, data[i].socket) << i;
        EXPECT_EQ(p[2 + i].Bytes, AlderData(data[i].block, 0, Slice(frame, data[i].from, 768))) << i;
    }
    // After a send this is the code of the controller handled last, not the 5 of the first one.
    EXPECT_EQ(s.FirstChipCode(), 9);

    // Setup packets go out with three frames, then stop until the brightness changes.
    s.Send();
    s.Send();
    EXPECT_EQ(rec.Take().size(), 16u);
    s.Send();
    std::vector<SentPacket> fourth = rec.Take();
    ASSERT_EQ(fourth.size(), 6u);
    // The frames so far carried the counters 0, 1 and 2, so the fourth carries 3.
    EXPECT_EQ(fourth[0].Bytes, AlderData(0, 3, Slice(frame, 0, 768))) << "the unchanged frame goes out again";
    s.Brightness = 50;
    s.BrightnessChanged();
    s.Send();
    fourth = rec.Take();
    ASSERT_EQ(fourth.size(), 8u);
    EXPECT_EQ(fourth[0].Bytes[3], 50);

    // A blank frame is black and moves the counter by two.
    EXPECT_EQ(s.FrameCounter(), 5);
    // Five sends have used the counters 0 to 4. The blank frame skips 5, goes out as 6 and leaves
    // the counter at 7. It is the second frame since the brightness change, so its two setup
    // packets still come first and the data starts at index 2.
    s.Blackout();
    s.Send();
    const std::vector<SentPacket> blank = rec.Take();
    ASSERT_EQ(blank.size(), 8u);
    EXPECT_EQ(blank[2].Bytes, AlderData(0, 6, std::vector<uint8_t>(768, 0)));
    EXPECT_EQ(s.FrameCounter(), 7);
}

TEST_F(SenderTest, AlderCounterWrapsAndSetupCodesAreCapped)
{
    TSendDataAlder s;
    s.SetPacketSink(&rec);
    s.SetPassWait(1);
    // More codes than a setup packet holds: one at byte 1 and 32 from byte 5 to byte 36 make 33.
    // The rest must be cut off rather than lengthen the packet.
    s.ChipCodes = {std::vector<int32_t>(40, 3)};
    const QStringList hosts{QStringLiteral("10.0.0.1")};
    s.Setup(1, {1536}, &hosts);
    s.Send();
    EXPECT_EQ(rec.packets.front().Bytes.size(), 37u);
    rec.keep = false;
    // Starts at 1 because one frame is already out: 1 + 65534 sends bring the counter to 65535,
    // the last value that fits in its two bytes.
    for (int i = 1; i < 65535; ++i)
        s.Send();
    EXPECT_EQ(s.FrameCounter(), 65535);
    rec.keep = true;
    rec.packets.clear();
    s.Send();
    // The setup packets ended long ago, which leaves the two halves of the single block.
    ASSERT_EQ(rec.packets.size(), 2u);
    EXPECT_EQ(Slice(rec.packets[0].Bytes, 0, 4), Bytes({3, 0, 0xFF, 0xFF}));
    EXPECT_EQ(s.FrameCounter(), 0);
    EXPECT_EQ(s.SendErrors(), 0);
}

TEST_F(SenderTest, NoHostsNoPackets)
{
    TSendDataAlder alder;
    TSendDataAspen aspen;
    TSendDataLarch larch;
    // The list type is spelled out because the three pointers have different types and share just
    // the base class. Birch is not among them: it gets its destination from SetTarget, not from
    // the host list.
    for (TSendData* s : std::initializer_list<TSendData*>{&alder, &aspen, &larch}) {
        s->SetPacketSink(&rec);
        s->Setup(1, {1536}, nullptr);
        s->PutFrame(Pattern(1536));
        s->Send();
    }
    EXPECT_TRUE(rec.packets.empty());
}

// ----- Birch -----------------------------------------------------------------------------------

TEST_F(SenderTest, BirchSlicesAndRotatingColourTable)
{
    TSendDataBirch s{host};
    s.SetPacketSink(&rec);
    s.Brightness = 0x66;
    s.Channels[1].Maximum = 128;
    s.Setup(1, {12288}, nullptr);
    // Three channels of 256 entries with 3 bytes each: 3 * 768 = 2304.
    ASSERT_EQ(s.ColourTable().size(), 2304u);
    s.SetTarget(61166, QStringLiteral("255.255.255.255"));
    const std::vector<uint8_t> frame = Pattern(12288);
    s.PutFrame(frame);
    s.Send();

    std::vector<SentPacket> p = rec.Take();
    // 12288 / 768 = 16 slices, then one colour table packet. The recorder of interfaces is empty
    // here, and the packets carry the socket number -1.
    ASSERT_EQ(p.size(), 17u);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(p[i].Socket, -1);
        EXPECT_EQ(p[i].Host, QStringLiteral("255.255.255.255"));
        EXPECT_EQ(p[i].Port, 61166);
        EXPECT_EQ(p[i].Bytes, Cat(Cat(Bytes({48, 0, i}), Slice(frame, 768 * i, 768)), Bytes({0, 0}))) << i;
    }
    // Gamma 1 and no floor: entry i is i * 256, scaled by the channel's maximum.
    std::vector<uint8_t> red, green;
    for (int i = 0; i < 256; ++i) {
        // An entry is a zero byte and a 16-bit value, high byte first. For i = 255 red is 65280,
        // bytes 0, 255, 0; green is 65280 * 128 / 255 = 32768, bytes 0, 128, 0.
        red = Cat(red, Bytes({0, i, 0}));
        const int g = glimora::MulDiv(i * 256, 128, 255);
        green = Cat(green, Bytes({0, g >> 8, g & 0xFF}));
    }
    EXPECT_EQ(p[16].Bytes, Cat(Cat(Bytes({51, 0x66, 1}), red), Bytes({0, 0})));

    // Each cycle sends one channel's table, marked 1, 2 or 4 in byte 2, so three more cycles go
    // through 2 and 4 and come back to 1. With 17 packets a cycle the tables sit at 16, 33 and 50.
    s.Send();
    s.Send();
    s.Send();
    p = rec.Take();
    ASSERT_EQ(p.size(), 51u);
    EXPECT_EQ(p[16].Bytes, Cat(Cat(Bytes({51, 0x66, 2}), green), Bytes({0, 0})));
    EXPECT_EQ(Slice(p[33].Bytes, 0, 3), Bytes({51, 0x66, 4}));
    EXPECT_EQ(Slice(p[50].Bytes, 0, 3), Bytes({51, 0x66, 1}));
    EXPECT_EQ(Slice(p[50].Bytes, 3, 768), red);
}

TEST_F(SenderTest, BirchNewestFrameWinsBlackoutAndSuspend)
{
    TSendDataBirch s{host};
    s.SetPacketSink(&rec);
    s.Setup(1, {768}, nullptr);
    s.SetTarget(61166, QStringLiteral("255.255.255.255"));
    s.PutFrame(std::vector<uint8_t>(768, 1));
    // Handed over before any send, so it replaces the frame of ones, which must not appear in a
    // packet.
    s.PutFrame(std::vector<uint8_t>(768, 2));
    s.Send();
    std::vector<SentPacket> p = rec.Take();
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0].Bytes[3], 2);

    s.Blackout();
    s.Send();
    p = rec.Take();
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0].Bytes, Padded(Bytes({48, 0, 0}), 773));
    // A new frame after the blackout still goes out black.
    s.PutFrame(std::vector<uint8_t>(768, 3));
    s.Send();
    EXPECT_EQ(rec.Take()[0].Bytes[3], 0);

    s.Suspend();
    s.Send();
    p = rec.Take();
    ASSERT_EQ(p.size(), 1u) << "only the colour table";
    EXPECT_EQ(p[0].Bytes[0], 51);
}

// The conversion thread hands frames over while the sending thread sends: every frame that goes
// out is one whole frame, never a mix of two.
TEST_F(SenderTest, HandOverBetweenThreadsNeverTearsAFrame)
{
    TSendDataBirch s{host};
    s.SetPacketSink(&rec);
    s.Setup(1, {768 * 4}, nullptr);
    s.SetTarget(61166, QStringLiteral("255.255.255.255"));
    std::atomic<bool> done{false};
    std::thread producer([&] {
        // Each frame is filled with a single value, so two different values within one cycle's
        // packets would show a mix. The value is the low byte of i; the last one is 2000 - 7 * 256
        // = 208.
        for (int i = 1; i <= 2000; ++i)
            s.PutFrame(std::vector<uint8_t>(768 * 4, static_cast<uint8_t>(i)));
        done = true;
    });
    int frames = 0;
    // At least ten cycles run even when the producer finishes before this thread gets going.
    while (!done || frames < 10) {
        s.Send();
        ++frames;
    }
    producer.join();
    // A frame handed over goes out from the cycle after the one that prepared it.
    s.Send();
    // The first of these two sends may still carry older packets while it prepares the newest
    // frame; the second one puts that frame on the line.
    s.Send();
    const std::vector<SentPacket> p = rec.Take();
    uint8_t last = 0;
    // A cycle is four data packets and the colour table, five in all. The last pixel byte of
    // packets 1 to 3 is held against the first pixel byte of packet 0.
    for (size_t i = 0; i + 5 <= p.size(); i += 5) {
        for (int k = 1; k < 4; ++k)
            ASSERT_EQ(p[i + k].Bytes[3 + 767], p[i].Bytes[3]) << "frame " << i / 5;
        last = p[i].Bytes[3];
    }
    EXPECT_EQ(last, static_cast<uint8_t>(2000)) << "the newest frame went out last";
}

// A cycle sends first and prepares after: the packets that go out at the tick are those
// prepared in the cycle before, so a frame handed over leaves one cycle later, unchanged; the
// first cycle and a blackout do not wait for a preparation.
TEST_F(SenderTest, BirchSendsThePacketsPreparedTheCycleBefore)
{
    TSendDataBirch s{host};
    s.SetPacketSink(&rec);
    s.Setup(1, {1536}, nullptr);
    s.SetTarget(61166, QStringLiteral("255.255.255.255"));
    // Returns the last pixel byte of each data packet since the previous call and leaves out the
    // colour tables. A 1536-byte frame has two slices, hence two values.
    auto dataFill = [&] {
        std::vector<int> fills;
        for (const SentPacket& p : rec.Take())
            if (p.Bytes[0] == 48) {
                EXPECT_EQ(p.Bytes.size(), 773u);
                fills.push_back(p.Bytes[3 + 767]);
            }
        return fills;
    };
    s.PutFrame(std::vector<uint8_t>(1536, 1));
    s.Send();
    EXPECT_EQ(dataFill(), (std::vector<int>{1, 1})) << "the first cycle sends the frame it has";
    s.PutFrame(std::vector<uint8_t>(1536, 2));
    // The send before this one has already prepared its packets from frame 1, so frame 2 is picked
    // up in this cycle's preparation and leaves with the next send.
    s.Send();
    EXPECT_EQ(dataFill(), (std::vector<int>{1, 1})) << "prepared before the hand-over";
    s.Send();
    EXPECT_EQ(dataFill(), (std::vector<int>{2, 2}));
    s.Send();
    EXPECT_EQ(dataFill(), (std::vector<int>{2, 2})) << "no new frame: the same packets again";
    s.PutFrame(std::vector<uint8_t>(1536, 3));
    // At this point packets of frame 2 are prepared and frame 3 is waiting; the blackout has to
    // overrule both.
    s.Blackout();
    s.Send();
    EXPECT_EQ(dataFill(), (std::vector<int>{0, 0})) << "black at once";
}

TEST_F(SenderTest, BirchSendsThroughEveryInterface)
{
    TwoInterfaces();
    TSendDataBirch s{host};
    s.SetPacketSink(&rec);
    s.Setup(1, {1536}, nullptr);
    s.SetTarget(61166, QStringLiteral("255.255.255.255"));
    EXPECT_TRUE(s.MultiInterface());
    s.PutFrame(Pattern(1536));
    s.Send();
    const std::vector<SentPacket> p = rec.Take();
    // Two slices and the colour table, each through two interfaces. A packet goes out on both
    // sockets before the next one starts, so the socket number alternates and packets 0 and 1 are
    // equal.
    ASSERT_EQ(p.size(), 6u);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(p[i].Socket, i % 2) << i;
    EXPECT_EQ(p[0].Bytes, p[1].Bytes);
    EXPECT_EQ(p[5].Bytes[0], 51);
    ASSERT_TRUE(s.Socket(1));
    EXPECT_EQ(s.Socket(1)->LocalHost, QStringLiteral("127.0.0.1"));
    EXPECT_TRUE(s.Socket(1)->Broadcast());
}

// ----- Aspen -----------------------------------------------------------------------------------

TEST_F(SenderTest, AspenGroupsFlagsAndSync)
{
    TSendDataAspen s;
    s.SetPacketSink(&rec);
    // 16 ports make up a group, so passes 0 to 15 belong to group 1 and pass 20 falls into group
    // 2.
    s.SetPortSize(1024);
    EXPECT_EQ(s.PortsPerGroup(), 16);
    s.ChipCodes = {{11, 22}};
    s.Brightness = 77;
    const QStringList hosts{QStringLiteral("192.168.1.255")};
    s.Setup(1, {21 * 1536}, &hosts);
    const std::vector<uint8_t> frame = Pattern(21 * 1536);
    s.PutFrame(frame);
    s.Send();
    const std::vector<SentPacket> p = rec.Take();
    // 21 passes of two packets each, then the sync packet.
    ASSERT_EQ(p.size(), 43u);
    // Bytes 3 and 4 are the port size, low byte first: 0x0400 = 1024. With 9 header bytes, 768
    // pixel bytes and 2 zeros the packet has 779 bytes, the length the sync packet is padded to.
    EXPECT_EQ(p[0].Bytes, Cat(Cat(Bytes({48, 1, 0x01, 0x00, 0x04, 11, 0, 0, 0}), Slice(frame, 0, 768)), Bytes({0, 0})));
    EXPECT_EQ(Slice(p[1].Bytes, 0, 6), Bytes({48, 1, 0x11, 0x00, 0x04, 11}));
    // The low half of byte 2 has one bit that moves with the pass and starts over after four:
    // passes 0, 1, 3 and 4 give 1, 2, 8 and 1. The second packet of a pass adds 0x10. Packet k
    // belongs to pass k / 2.
    EXPECT_EQ(Slice(p[2].Bytes, 0, 3), Bytes({48, 1, 0x02}));
    EXPECT_EQ(Slice(p[6].Bytes, 0, 3), Bytes({48, 1, 0x08}));
    EXPECT_EQ(Slice(p[8].Bytes, 0, 3), Bytes({48, 1, 0x01}));
    // Pass 20: group 2, the controller's second chip code.
    EXPECT_EQ(p[40].Bytes, Cat(Cat(Bytes({48, 2, 0x01, 0x00, 0x04, 22, 0, 0, 0}), Slice(frame, 40 * 768, 768)),
                               Bytes({0, 0})));
    EXPECT_EQ(p[41].Bytes[2], 0x11);
    EXPECT_EQ(p[42].Host, QStringLiteral("192.168.1.255"));
    EXPECT_EQ(p[42].Port, 50000);
    EXPECT_EQ(p[42].Bytes, Padded(Bytes({15, 2, 77}), 779));
}

TEST_F(SenderTest, AspenStartPassesAndPortValueDefault)
{
    TSendDataAspen s;
    s.SetPacketSink(&rec);
    s.SetPortSize(512);
    EXPECT_EQ(s.PortsPerGroup(), 8);
    // No chip codes are set in this test, so byte 5 of the data packets falls back to this value.
    s.DefaultPortValue = 4;
    const QStringList hosts{QStringLiteral("192.168.1.255"), QStringLiteral("192.168.1.255")};
    s.Setup(2, {3072, 1536}, &hosts);
    s.Send();
    const std::vector<SentPacket> p = rec.Take();
    ASSERT_EQ(p.size(), 7u);
    // Passes are lined up at the end: the controller with two passes sends alone first, and the
    // other joins in the second pass. Both hosts have the same address, so the socket number is
    // what tells them apart.
    const int sockets[] = {0, 0, 0, 0, 1, 1};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(p[i].Socket, sockets[i]) << i;
        EXPECT_EQ(p[i].Bytes[5], 4) << i;
    }
    // The later controller's own packet count starts with its first pass.
    EXPECT_EQ(p[4].Bytes[2], 0x01);
    EXPECT_EQ(p[2].Bytes[2], 0x02);
    EXPECT_EQ(p[6].Bytes, Padded(Bytes({15, 0, 0}), 779));
}

// ----- Larch -----------------------------------------------------------------------------------

TEST_F(SenderTest, LarchSlicesWithZeroedTail)
{
    TSendDataLarch s;
    s.SetPacketSink(&rec);
    s.PortsPerSub = 4;
    s.ChipCodes = {{7, 8, 9}};
    // A slice holds 256 pixels, 768 bytes. 600 pixels give slices of 256, 256 and 88, the empty
    // group gives none and the last group gives one; with the sync packet that makes 5. Group 2
    // starts at byte 600 * 3 = 1800 of the frame.
    s.PixelsPerGroup = {{600, 0, 256}};
    const QStringList hosts{QStringLiteral("192.168.1.255")};
    s.Setup(1, {(600 + 256) * 3}, &hosts);
    const std::vector<uint8_t> frame = Pattern(856 * 3, 3);
    s.PutFrame(frame);
    s.Send();
    const std::vector<SentPacket> p = rec.Take();
    ASSERT_EQ(p.size(), 5u);
    EXPECT_EQ(p[0].Port, 51000);
    // Byte 2 is the group, byte 3 the slice within it and byte 7 the group's chip code. Byte 6 is
    // the pixel count divided by PortsPerSub, 600 / 4 = 150, and 256 / 4 = 64 for group 2. Byte 11
    // counts packets across the groups, while the slice number starts again at 0.
    EXPECT_EQ(p[0].Bytes, Cat(Bytes({48, 0, 0, 0, 4, 0, 150, 7, 0, 0, 0, 0, 0, 0}), Slice(frame, 0, 768)));
    EXPECT_EQ(Slice(p[1].Bytes, 0, 14), Bytes({48, 0, 0, 1, 4, 0, 150, 7, 0, 0, 0, 1, 0, 0}));
    // The 88 pixels of the last slice, then zeros where the full slice before had pixels.
    EXPECT_EQ(p[2].Bytes,
              Padded(Cat(Bytes({48, 0, 0, 2, 4, 0, 150, 7, 0, 0, 0, 2, 0, 0}), Slice(frame, 1536, 264)), 782));
    // Group 1 has no pixels; group 2 keeps its index and the next packet number.
    EXPECT_EQ(p[3].Bytes, Cat(Bytes({48, 0, 2, 0, 4, 0, 64, 9, 0, 0, 0, 3, 0, 0}), Slice(frame, 1800, 768)));
    EXPECT_EQ(p[4].Bytes, Padded(Bytes({15, 4, 0}), 782));

    // Without sub-controllers nothing but the sync packet goes out.
    s.PortsPerSub = 0;
    s.Send();
    const std::vector<SentPacket> none = rec.Take();
    ASSERT_EQ(none.size(), 1u);
    EXPECT_EQ(none[0].Bytes[0], 15);
}

// ----- end to end through loopback sockets -------------------------------------------------------

namespace {

// Collects up to count datagrams in order of arrival. An empty result ends the wait, so a missing
// packet gives a shorter list and a failed comparison instead of a test that hangs.
std::vector<std::vector<uint8_t>> ReceiveAll(LoopbackReceiver& rx, size_t count)
{
    std::vector<std::vector<uint8_t>> got;
    while (got.size() < count) {
        std::vector<uint8_t> d = rx.Receive(2000);
        if (d.empty())
            break;
        got.push_back(std::move(d));
    }
    return got;
}

// Drops socket, host and port, which the receiver's datagrams do not have, so that both lists can
// be compared directly.
std::vector<std::vector<uint8_t>> BytesOf(const std::vector<SentPacket>& sent)
{
    std::vector<std::vector<uint8_t>> out;
    for (const SentPacket& s : sent)
        out.push_back(s.Bytes);
    return out;
}

}  // namespace

TEST_F(SenderTest, EveryFamilyThroughLoopbackSockets)
{
    LoopbackReceiver rx;
    const std::vector<uint8_t> frame = Pattern(12288);

    // Each family once through the sink and once through its sockets: the same datagrams.
    {
        // Sender a gets the sink and b does not, so with the same settings a fills the recorder
        // while b's packets reach the receiver.
        TSendDataBirch a{host}, b{host};
        a.SetPacketSink(&rec);
        for (TSendDataBirch* s : {&a, &b}) {
            s->Setup(1, {12288}, nullptr);
            s->SetTarget(rx.Port(), QStringLiteral("255.255.255.255"));
            s->PutFrame(frame);
            s->Send();
        }
        EXPECT_EQ(ReceiveAll(rx, 17), BytesOf(rec.Take()));
        EXPECT_EQ(b.SendErrors(), 0);
    }
    const QStringList hosts{QStringLiteral("10.1.2.3")};
    {
        TSendDataAlder a, b;
        a.SetPacketSink(&rec);
        for (TSendDataAlder* s : {&a, &b}) {
            s->Port = rx.Port();
            s->SetPassWait(1);
            s->ChipCodes = {{1, 2}};
            s->Setup(1, {3072}, &hosts);
            s->PutFrame(Slice(frame, 0, 3072));
            s->Send();
        }
        // One setup packet and two blocks of two packets.
        EXPECT_EQ(ReceiveAll(rx, 5), BytesOf(rec.Take()));
    }
    {
        TSendDataAspen a, b;
        a.SetPacketSink(&rec);
        for (TSendDataAspen* s : {&a, &b}) {
            s->FamilyPort = rx.Port();
            s->SetPortSize(512);
            s->Setup(1, {3072}, &hosts);
            s->PutFrame(Slice(frame, 0, 3072));
            s->Send();
        }
        // Two passes of two packets and the sync packet.
        EXPECT_EQ(ReceiveAll(rx, 5), BytesOf(rec.Take()));
    }
    {
        TSendDataLarch a, b;
        a.SetPacketSink(&rec);
        for (TSendDataLarch* s : {&a, &b}) {
            s->FamilyPort = rx.Port();
            s->PortsPerSub = 2;
            s->PixelsPerGroup = {{600}};
            s->Setup(1, {1800}, &hosts);
            s->PutFrame(Slice(frame, 0, 1800));
            s->Send();
        }
        // Three slices for 600 pixels and the sync packet.
        EXPECT_EQ(ReceiveAll(rx, 4), BytesOf(rec.Take()));
    }
    // The counts above stop reading at the expected number, so this is what catches surplus
    // datagrams.
    EXPECT_TRUE(rx.Receive(50).empty());
}

TEST_F(SenderTest, ClosedSocketsReopenAndBlankStays)
{
    LoopbackReceiver rx;
    const QStringList hosts{QStringLiteral("10.1.2.3")};
    TSendDataAlder s;
    s.Port = rx.Port();
    s.SetPassWait(1);
    s.Setup(1, {1536}, &hosts);
    s.PutFrame(std::vector<uint8_t>(1536, 5));
    s.Send();
    EXPECT_EQ(ReceiveAll(rx, 3).size(), 3u);

    // A socket that a failed send closed comes back at the next frame, and the blank flag set
    // before stays set.
    s.Blackout();
    // Both the controller's socket and the default one are closed, which accounts for the two
    // reopens counted below.
    s.Socket(0)->SetActive(false);
    s.DefaultSocket().SetActive(false);
    s.Send();
    const auto got = ReceiveAll(rx, 3);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0][0], 2) << "setup packets still go out";
    // The first frame went out with counter 0 and left it at 1; the blank frame skips that value
    // and carries 2.
    EXPECT_EQ(got[1], Padded(Bytes({3, 0, 2, 0, 0, 0}), 774)) << "black, counted twice";
    EXPECT_TRUE(s.Blank());
    EXPECT_EQ(s.Reopens(), 2);
    EXPECT_TRUE(s.Socket(0)->Active());
}
