// The Aspen packets, byte for byte against packets written by hand from the wire format, and the
// reader of the probe's replies.
#include <gtest/gtest.h>

#include <algorithm>

#include "AspenWire.h"
#include "OutputTestUtil.h"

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

TEST(AspenWire, ProbeOpeningAndRequests)
{
    const std::vector<uint8_t> opening = BuildAspenProbe(0), third = BuildAspenProbe(3);
    ASSERT_EQ(opening.size(), 779u);
    EXPECT_EQ(std::count(opening.begin(), opening.end(), 0), 778);
    EXPECT_EQ(opening[0], 15);
    EXPECT_EQ(third[0], 54);
    EXPECT_EQ(third[1], 3);
    EXPECT_EQ(std::count(third.begin(), third.end(), 0), 777);

    EXPECT_TRUE(IsAspenProbeReply(Bytes({1, 0, 0})));
    EXPECT_FALSE(IsAspenProbeReply(Bytes({1, 0})));
    EXPECT_FALSE(IsAspenProbeReply(Bytes({0, 9, 9})));
}
