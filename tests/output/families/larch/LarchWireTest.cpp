// The Larch data and file packets, byte for byte against packets written by hand from the wire format.
#include <gtest/gtest.h>

#include "LarchWire.h"
#include "OutputTestUtil.h"

TEST(PacketBuilders, Larch)
{
    TLarchSlice s;
    s.Group = 0x0102;
    s.Slice = 2;
    s.PortsPerSub = 4;
    s.PixelsPerPort = 150;
    s.PortValue = 9;
    s.Controller = 11;
    s.Packet = 0x0A0B;
    std::array<uint8_t, larch::PacketSize> p;
    // Stale bytes beyond the data must be cleared by the builder, as the padded comparison needs
    // zeros up to 782.
    p.fill(0xEE);
    const std::vector<uint8_t> data = Pattern(264);
    // Two-byte fields go out high byte first. Controller 11 comes out as 1 and 3, which fits 11 =
    // 1 * 8 + 3.
    BuildLarchDataPacket(s, data, p);
    EXPECT_EQ(std::vector<uint8_t>(p.begin(), p.end()),
              Padded(Cat(Bytes({48, 0x01, 0x02, 2, 4, 0x00, 150, 9, 1, 3, 0x0A, 0x0B, 0, 0}), data), 782));
}

TEST(LarchWire, FilePacketsAreByteExact)
{
    TLarchPacket p{};
    std::vector<uint8_t> data(256, 0xAB);
    // The command byte is set by the caller, and the builder has to leave it alone.
    p[0] = 0x34;
    BuildLarchFilePacket(p, 3, data, 0x012345, 0x7FFF, 5);
    TLarchPacket expected{};
    expected[0] = 0x34;
    expected[1] = 0x7F, expected[2] = 0xFF, expected[3] = 0xFF, expected[4] = 0xFF;
    expected[5] = 0x01, expected[6] = 0x23, expected[7] = 0x45;
    expected[8] = 3, expected[9] = 5;
    for (int i = 14; i < 270; ++i)
        expected[i] = 0xAB;
    // The guard word follows straight after the data: 14 + 256 = 270.
    expected[270] = 0xF0, expected[271] = 0xE1, expected[272] = 0xC3, expected[273] = 0xA5;
    EXPECT_EQ(p, expected);
}
