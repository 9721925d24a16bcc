// The Birch packets, byte for byte against packets written by hand from the wire format, and the
// readers of the controllers' replies.
#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include "BirchReplies.h"
#include "BirchWire.h"
#include "OutputTestUtil.h"

TEST(PacketBuilders, Birch)
{
    std::array<uint8_t, birch::PacketSize> p;
    const std::vector<uint8_t> slice = Pattern(768);
    // The packet number goes out high byte first, 0x0102 as 0x01, 0x02. Three header bytes, 768 of
    // data and two zeros make 773.
    BuildBirchDataPacket(0x0102, slice, p);
    EXPECT_EQ(std::vector<uint8_t>(p.begin(), p.end()), Cat(Cat(Bytes({48, 0x01, 0x02}), slice), Bytes({0, 0})));
    BuildBirchColourPacket(0x80, 2, slice, p);
    EXPECT_EQ(std::vector<uint8_t>(p.begin(), p.end()), Cat(Cat(Bytes({51, 0x80, 4}), slice), Bytes({0, 0})));
    BuildBirchDataPacket(7, Bytes({9}), p);  // a short slice over a full packet: the rest is zero again
    EXPECT_EQ(std::vector<uint8_t>(p.begin(), p.end()), Padded(Bytes({48, 0, 7, 9}), birch::PacketSize));
}

TEST(BirchWire, ProbeRequestAndWakeUp)
{
    const std::vector<uint8_t> request = BuildBirchProbe(false), wake = BuildBirchProbe(true);
    ASSERT_EQ(request.size(), 773u);
    ASSERT_EQ(wake.size(), 773u);
    // 771 zeros out of 773 leave room for just the two bytes checked next.
    EXPECT_EQ(std::count(request.begin(), request.end(), 0), 771);
    EXPECT_EQ(request[0], 52);
    EXPECT_EQ(request[2], 14);
    EXPECT_EQ(std::count(wake.begin(), wake.end(), 0), 772);
    EXPECT_EQ(wake[0], 55);

    // The character '4' is 52, the value the probe request starts with. The reply must also be at
    // least five bytes long.
    EXPECT_TRUE(IsBirchProbeReply(Bytes({'4', 0, 0, 0, 0})));
    EXPECT_FALSE(IsBirchProbeReply(Bytes({'4', 0, 0, 0})));
    EXPECT_FALSE(IsBirchProbeReply(Bytes({'5', 0, 0, 0, 0})));
}

TEST(BirchWire, ReadRequestsAndModePacketsAreByteExact)
{
    // The page number itself is not sent: it selects the byte at offset 2, such as 13 for page 1.
    // The block goes unchanged to offset 3.
    const std::tuple<uint8_t, uint8_t, uint8_t> cases[] = {{0, 0, 15}, {1, 95, 13}, {2, 0, 14}, {3, 0, 6}};
    for (const auto& [page, block, sub] : cases) {
        const TBirchPacket p = BuildReadRequest(page, block);
        TBirchPacket expected{};
        expected[0] = 0x34;
        expected[2] = sub;
        expected[3] = block;
        EXPECT_EQ(p, expected) << int(page);
    }
    TBirchPacket on{}, off{};
    on[0] = 0x37;
    off[0] = 0x30;
    EXPECT_EQ(BuildModePacket(true), on);
    EXPECT_EQ(BuildModePacket(false), off);
}

TEST(BirchWire, WritePacketsCarryTheGuardWord)
{
    std::vector<uint8_t> image(600);
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<uint8_t>(i * 7);
    // 344 bytes are written from offset 256 of the image. The first packet takes bytes 256 to 511,
    // the second the last 88, and the rest of its data area stays zero.
    const auto packets = BuildWritePackets(image, 600 - 256, 256);
    ASSERT_EQ(packets.size(), 2u);
    for (size_t k = 0; k < 2; ++k) {
        TBirchPacket expected{};
        for (size_t i = 0; i < 256 && 256 + k * 256 + i < image.size(); ++i)
            expected[i] = image[256 + k * 256 + i];
        // The guard word lies beyond the 256 data bytes, so it is the same in a full packet and in
        // a partly filled one.
        expected[261] = 0xF0, expected[262] = 0xE1, expected[263] = 0xC3, expected[264] = 0xA5;
        EXPECT_EQ(packets[k], expected) << k;
    }
}

TEST(BirchWire, PowerRepliesAreCheckedBeforeTheyAreRead)
{
    std::vector<uint8_t> wrongSum = PowerReply();
    // One flipped bit inside the first supply's data changes the sum by one and leaves the length
    // valid.
    wrongSum[40] ^= 1;
    std::vector<uint8_t> nPastEnd = PowerReply();
    // The reply has 154 bytes, so n = 151 would put the checksum at index 154, one past the end.
    // The check has to compare n with the size before it looks there.
    nPastEnd[2] = 151;
    const struct {
        const char* what;
        std::vector<uint8_t> reply;
        // A correct checksum is not enough for a reading: the reply must also be long enough for
        // three supplies and carry the power command. The sum starts at byte 1, so another command
        // in byte 0 still passes the check. In the 4-byte case 0xA1 is the right checksum for n =
        // 0 (~0x5E), yet the reply is refused as too short.
        bool checked, read;
    } cases[] = {
        {"valid", PowerReply(), true, true},
        {"wrong sum", wrongSum, false, false},
        {"n past the end", nPastEnd, false, false},
        {"4 bytes", Bytes({0x36, 0, 0, 0xA1}), false, false},
        {"5 bytes", PowerReply(0, 1), true, false},
        {"151 bytes: checked, too short for three supplies", PowerReply(0, 147), true, false},
        {"153 bytes", PowerReply(0, 149), true, true},
        {"another command", PowerReply(0, 150, 0x34), true, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PowerChecksumOk(c.reply), c.checked) << c.what;
        EXPECT_EQ(ReadPowerReply(c.reply).has_value(), c.read) << c.what;
    }
}

TEST(BirchWire, BlueToothQueryIsTheMarkerAndZeros)
{
    // The same 773 bytes as the other packets, with only the first one set.
    const auto q = BuildBlueToothQuery();
    ASSERT_EQ(q.size(), 773u);
    EXPECT_EQ(q[0], 54);
    EXPECT_TRUE(std::all_of(q.begin() + 1, q.end(), [](uint8_t b) { return b == 0; }));
}
