// The packet builders of every family, byte for byte against packets written by hand from the
// wire formats.
#include <gtest/gtest.h>

#include "AlderWire.h"
#include "AspenWire.h"
#include "BirchWire.h"
#include "Convert.h"
#include "LarchWire.h"
#include "OutputTestUtil.h"
#include "WireFormats.h"

TEST(PacketBuilders, Alder)
{
    std::array<uint8_t, alder::SetupSize> setup;
    EXPECT_EQ(BuildAlderSetupPacket(false, 7, 2, 200, 3, Bytes({8, 9}), setup), 0u);
    EXPECT_EQ(std::vector<uint8_t>(setup.begin(), setup.end()), Padded(Bytes({0x02, 7, 2, 200, 3, 8, 9}), 37));
    EXPECT_EQ(BuildAlderSetupPacket(true, 1, 2, 3, 4, {}, setup), 0u);
    EXPECT_EQ(std::vector<uint8_t>(setup.begin(), setup.end()), Padded(Bytes({130, 1, 2, 3, 4}), 37));
    // Room for 32 further codes: bytes 5..36.
    const std::vector<uint8_t> many = Pattern(40, 1);
    EXPECT_EQ(BuildAlderSetupPacket(false, 0, 2, 0, 1, many, setup), 8u);
    EXPECT_EQ(setup[36], many[31]);

    std::array<uint8_t, alder::DataSize> data;
    const std::vector<uint8_t> slice = Pattern(768);
    BuildAlderDataPacket(5, 0x1234, slice, data);
    EXPECT_EQ(std::vector<uint8_t>(data.begin(), data.end()), Cat(Bytes({3, 5, 0x34, 0x12, 0, 0}), slice));
    BuildAlderDataPacket(0, 0, Bytes({9}), data);  // a short read: the rest stays zero
    EXPECT_EQ(std::vector<uint8_t>(data.begin(), data.end()), Padded(Bytes({3, 0, 0, 0, 0, 0, 9}), 774));
}

TEST(PacketBuilders, Birch)
{
    std::array<uint8_t, birch::PacketSize> p;
    const std::vector<uint8_t> slice = Pattern(768);
    BuildBirchDataPacket(0x0102, slice, p);
    EXPECT_EQ(std::vector<uint8_t>(p.begin(), p.end()), Cat(Cat(Bytes({48, 0x01, 0x02}), slice), Bytes({0, 0})));
    BuildBirchColourPacket(0x80, 2, slice, p);
    EXPECT_EQ(std::vector<uint8_t>(p.begin(), p.end()), Cat(Cat(Bytes({51, 0x80, 4}), slice), Bytes({0, 0})));
    BuildBirchDataPacket(7, Bytes({9}), p);  // a short slice over a full packet: the rest is zero again
    EXPECT_EQ(std::vector<uint8_t>(p.begin(), p.end()), Padded(Bytes({48, 0, 7, 9}), birch::PacketSize));
}

TEST(PacketBuilders, AspenAndSync)
{
    struct Flags {
        int count;
        bool second;
        uint8_t flags;
    };
    for (const Flags f : {Flags{0, false, 0x01}, Flags{1, true, 0x11}, Flags{2, false, 0x02}, Flags{6, true, 0x18},
                          Flags{8, false, 0x01}, Flags{31, true, 0x18}})
        EXPECT_EQ(AspenFlags(f.count, f.second), f.flags) << f.count;

    std::array<uint8_t, aspen::PacketSize> p;
    const std::vector<uint8_t> slice = Pattern(768);
    BuildAspenDataPacket(2, 0x11, 1024, 22, slice, p);
    EXPECT_EQ(std::vector<uint8_t>(p.begin(), p.end()),
              Cat(Cat(Bytes({48, 2, 0x11, 0x00, 0x04, 22, 0, 0, 0}), slice), Bytes({0, 0})));

    struct Size {
        int32_t portSize;
        uint8_t code;
    };
    for (const Size s : {Size{512, 0}, Size{1024, 2}, Size{700, 8}, Size{300, 4}, Size{0, 4}, Size{2048, 0}})
        EXPECT_EQ(SyncSizeCode(s.portSize), s.code) << s.portSize;
    std::vector<uint8_t> sync(aspen::PacketSize, 0xEE);
    BuildSyncPacket(700, 90, sync);
    EXPECT_EQ(sync, Padded(Bytes({15, 8, 90}), 779));
}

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
    p.fill(0xEE);
    const std::vector<uint8_t> data = Pattern(264);
    BuildLarchDataPacket(s, data, p);
    EXPECT_EQ(std::vector<uint8_t>(p.begin(), p.end()),
              Padded(Cat(Bytes({48, 0x01, 0x02, 2, 4, 0x00, 150, 9, 1, 3, 0x0A, 0x0B, 0, 0}), data), 782));
}

TEST(PacketBuilders, CedarAndAddresses)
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

    auto bytes = [](const TCedarPacketBuilder::TPacket& p) { return std::vector<uint8_t>(p.begin(), p.end()); };
    EXPECT_EQ(bytes(TCedarPacketBuilder::BuildIPPacket(QStringLiteral("192.168.1.10"))),
              Padded(HexBytes("10 66 88 C0 A8 01 0A C0 A8 01 0A"), 773));
    EXPECT_EQ(bytes(TCedarPacketBuilder::BuildIPPacket(QStringLiteral("not an address"))), Padded(Bytes({16}), 773));

    const std::vector<uint8_t> block = Pattern(300);
    EXPECT_EQ(bytes(TCedarPacketBuilder::BuildMappingPacket(3, block)),
              Padded(Cat(Bytes({50, 1, 0, 3}), Slice(block, 0, 256)), 773));

    TCedarPacketBuilder cedar;
    EXPECT_EQ(bytes(cedar.BuildParamPacket(QString(), {})),
              Padded(Bytes({49, 1, 0, 0, 25, 2, 0, 0, 0, 0, 8, 100, 100, 100}), 773));
    EXPECT_EQ(bytes(cedar.BuildParamPacket(QString(), Bytes({33, 44}))),
              Padded(Bytes({49, 1, 0, 0, 33, 2, 0, 0, 0, 0, 8, 100, 100, 100, 33, 44}), 773));

    TCedarPacketBuilder::TPacket p = TCedarPacketBuilder::BuildIPPacket(QStringLiteral("192.168.1.10"));
    PutGuardWord(p);
    EXPECT_EQ(Slice(bytes(p), 260, 6), Bytes({0, 0xF0, 0xE1, 0xC3, 0xA5, 0}));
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
