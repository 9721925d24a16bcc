// What the wire formats share (addresses, command packets), byte for byte against packets written
// by hand; each family's own packets are tested in its folder.
#include <gtest/gtest.h>

#include "OutputTestUtil.h"
#include "WireFormats.h"

TEST(PacketBuilders, Addresses)
{
    uint8_t four[4];
    EXPECT_TRUE(IPToBytes(QStringLiteral("10.0.0.7"), true, four));
    EXPECT_EQ(std::vector<uint8_t>(four, four + 4), Bytes({7, 0, 0, 10}));
    EXPECT_TRUE(IPToBytes(QStringLiteral("10.0.0.7"), false, four));
    EXPECT_EQ(std::vector<uint8_t>(four, four + 4), Bytes({10, 0, 0, 7}));
    EXPECT_FALSE(IPToBytes(QStringLiteral("10.0.0"), false, four));
    EXPECT_EQ(std::vector<uint8_t>(four, four + 4), Bytes({0, 0, 0, 0}));
    uint8_t hw[6];
    EXPECT_TRUE(IPToHardwareAddress(QStringLiteral("192.168.1.10"), hw));
    EXPECT_EQ(std::vector<uint8_t>(hw, hw + 6), HexBytes("66 88 C0 A8 01 0A"));
}

TEST(PacketBuilders, CommandPackets)
{
    // A firmware block: command, offset high byte first, 256 bytes (0xFF past the data), guard
    // word low byte first at 261, zero elsewhere; at both command packet sizes.
    for (size_t size : {size_t{773}, size_t{779}}) {
        std::vector<uint8_t> p(size, 0xEE);
        const std::vector<uint8_t> data = Pattern(100);
        BuildFirmwarePacket(32, 0x010200, data, p);
        std::vector<uint8_t> expected = Cat(Bytes({32, 0x01, 0x02, 0x00}), data);
        expected.resize(260, 0xFF);
        expected = Padded(Cat(Padded(expected, 261), Bytes({0xF0, 0xE1, 0xC3, 0xA5})), size);
        EXPECT_EQ(p, expected) << size;
    }
    std::vector<uint8_t> closing(773);
    BuildFilledPacket(32, 0xFF, closing);
    std::vector<uint8_t> expected(773, 0xFF);
    expected[0] = 32;
    EXPECT_EQ(closing, expected);
    BuildFilledPacket(55, 0, closing);
    EXPECT_EQ(closing, Padded(Bytes({55}), 773));
}
