// The Cedar command packets, byte for byte against packets written by hand from the wire format.
#include <gtest/gtest.h>

#include "CedarWire.h"
#include "Convert.h"
#include "OutputTestUtil.h"

TEST(PacketBuilders, Cedar)
{
    auto bytes = [](const TCedarPacketBuilder::TPacket& p) { return std::vector<uint8_t>(p.begin(), p.end()); };
    // The four address bytes, C0 A8 01 0A, appear twice. Text that is no address leaves only the
    // command byte, 16.
    EXPECT_EQ(bytes(TCedarPacketBuilder::BuildIPPacket(QStringLiteral("192.168.1.10"))),
              Padded(HexBytes("10 66 88 C0 A8 01 0A C0 A8 01 0A"), 773));
    EXPECT_EQ(bytes(TCedarPacketBuilder::BuildIPPacket(QStringLiteral("not an address"))), Padded(Bytes({16}), 773));

    const std::vector<uint8_t> block = Pattern(300);
    // Just the first 256 of the 300 bytes are carried; the block number goes into byte 3.
    EXPECT_EQ(bytes(TCedarPacketBuilder::BuildMappingPacket(3, block)),
              Padded(Cat(Bytes({50, 1, 0, 3}), Slice(block, 0, 256)), 773));

    TCedarPacketBuilder cedar;
    EXPECT_EQ(bytes(cedar.BuildParamPacket(QString(), {})),
              Padded(Bytes({49, 1, 0, 0, 25, 2, 0, 0, 0, 0, 8, 100, 100, 100}), 773));
    // With extra bytes given, byte 4 is 33 like the first of them, instead of 25, and they follow
    // at offset 14.
    EXPECT_EQ(bytes(cedar.BuildParamPacket(QString(), Bytes({33, 44}))),
              Padded(Bytes({49, 1, 0, 0, 33, 2, 0, 0, 0, 0, 8, 100, 100, 100, 33, 44}), 773));

    TCedarPacketBuilder::TPacket p = TCedarPacketBuilder::BuildIPPacket(QStringLiteral("192.168.1.10"));
    PutGuardWord(p);
    // The slice includes one byte on either side, to show that the guard word touches only 261 to
    // 264.
    EXPECT_EQ(Slice(bytes(p), 260, 6), Bytes({0, 0xF0, 0xE1, 0xC3, 0xA5, 0}));
}
