// The Aspen packets, byte for byte against packets written by hand from the wire format, and the
// readers of the replies that come back on the family port.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "AspenWire.h"
#include "OutputTestUtil.h"

namespace {

// A Maple receiver's port-status report: the tag, then the state bytes.
std::vector<uint8_t> StatusReply(const std::vector<uint8_t>& state)
{
    // The tag takes four bytes, so a reply is four longer than the state given here; the lengths
    // in the case names below count the tag.
    return Cat(Bytes({0xC9, 0xA3, 0x17, 0x5D}), state);
}

}  // namespace

TEST(PacketBuilders, AspenAndSync)
{
    struct Flags {
        int count;
        bool second;
        uint8_t flags;
    };
    // The expected values fit a low bit that moves up one place every two counts and starts over
    // at eight, with 0x10 added for second. Count 6 gives 1 << 3 = 8; count 31 leaves 7, which
    // gives 8 as well.
    for (const Flags f : {Flags{0, false, 0x01}, Flags{1, true, 0x11}, Flags{2, false, 0x02}, Flags{6, true, 0x18},
                          Flags{8, false, 0x01}, Flags{31, true, 0x18}})
        EXPECT_EQ(AspenFlags(f.count, f.second), f.flags) << f.count;

    std::array<uint8_t, aspen::PacketSize> p;
    const std::vector<uint8_t> slice = Pattern(768);
    // The offset goes out low byte first: 1024 is 0x0400, so 0x00 comes before 0x04. Nine header
    // bytes, 768 of data and two zeros make the 779 of a packet.
    BuildAspenDataPacket(2, 0x11, 1024, 22, slice, p);
    EXPECT_EQ(std::vector<uint8_t>(p.begin(), p.end()),
              Cat(Cat(Bytes({48, 2, 0x11, 0x00, 0x04, 22, 0, 0, 0}), slice), Bytes({0, 0})));

    struct Size {
        int32_t portSize;
        uint8_t code;
    };
    // Sizes between the exact ones have codes too: 700 gives 8, and 300 gives 4 just as 0 does.
    // 2048 shares code 0 with 512.
    for (const Size s : {Size{512, 0}, Size{1024, 2}, Size{700, 8}, Size{300, 4}, Size{0, 4}, Size{2048, 0}})
        EXPECT_EQ(SyncSizeCode(s.portSize), s.code) << s.portSize;
    // Filled with 0xEE so that a byte the builder fails to clear shows up in the comparison.
    std::vector<uint8_t> sync(aspen::PacketSize, 0xEE);
    BuildSyncPacket(700, 90, sync);
    EXPECT_EQ(sync, Padded(Bytes({15, 8, 90}), 779));
}

TEST(AspenWire, ProbeOpeningAndRequests)
{
    const std::vector<uint8_t> opening = BuildAspenProbe(0), third = BuildAspenProbe(3);
    ASSERT_EQ(opening.size(), 779u);
    // With the first byte checked below, 778 zeros out of 779 prove that nothing else is set.
    EXPECT_EQ(std::count(opening.begin(), opening.end(), 0), 778);
    EXPECT_EQ(opening[0], 15);
    EXPECT_EQ(third[0], 54);
    EXPECT_EQ(third[1], 3);
    EXPECT_EQ(std::count(third.begin(), third.end(), 0), 777);

    // A probe reply needs at least three bytes and a leading 1.
    EXPECT_TRUE(IsAspenProbeReply(Bytes({1, 0, 0})));
    EXPECT_FALSE(IsAspenProbeReply(Bytes({1, 0})));
    EXPECT_FALSE(IsAspenProbeReply(Bytes({0, 9, 9})));
}

TEST(AspenWire, StatusPacketsAreTheCommandAndOneByte)
{
    const auto query = BuildStatusPacket(aspen::status::QueryCommand, 7);
    EXPECT_EQ(std::vector<uint8_t>(query.begin(), query.end()), Padded(Bytes({0x41, 7}), 779));
    const auto announce = BuildStatusPacket(aspen::status::AnnounceCommand, aspen::status::AnnounceAll);
    EXPECT_EQ(std::vector<uint8_t>(announce.begin(), announce.end()), Padded(Bytes({0x42, 0xFF}), 779));
    const auto wake = BuildStatusPacket(aspen::status::WakeCommandB, 0);
    EXPECT_EQ(std::vector<uint8_t>(wake.begin(), wake.end()), Padded(Bytes({0x30}), 779));
}

TEST(AspenWire, StatusReportsAreTaggedAndShortOnesZeroFilled)
{
    const struct {
        const char* what;
        std::vector<uint8_t> reply;
        bool tagged;
        // Empty when the reply is too short to hold a state, even if its tag is right. The last
        // two state bytes are one number, low byte first: 0x10, 0x27 is 0x2710, or 10000.
        std::optional<TStateMaple> state;
    } cases[] = {
        {"full", StatusReply(Bytes({1, 1, 0, 1, 1, 1, 1, 2, 35, 245, 0x10, 0x27})), true,
         TStateMaple{{1, 1, 0, 1, 1, 1, 1, 2}, 35, 245, 10000}},
        {"13 bytes", StatusReply(Bytes({1, 1, 1, 1, 1, 1, 1, 1, 9})), true,
         TStateMaple{{1, 1, 1, 1, 1, 1, 1, 1}, 9, 0, 0}},
        {"12 bytes", StatusReply(Bytes({1, 1, 1, 1, 1, 1, 1, 1})), true, std::nullopt},
        {"4 bytes", StatusReply({}), false, std::nullopt},
        {"wrong tag", Bytes({0xC9, 0xA3, 0x17, 0x5E, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}), false, std::nullopt},
    };
    for (const auto& c : cases) {
        // The two readers have different limits: a tag and eight state bytes pass as a status
        // reply but give no state, while one byte more gives a state whose missing fields are
        // zero.
        EXPECT_EQ(IsStatusReply(c.reply), c.tagged) << c.what;
        EXPECT_EQ(ReadStatusReply(c.reply), c.state) << c.what;
    }
}

TEST(AspenWire, MapleIdPacketsCarryTheIdAndTheGuardWord)
{
    EXPECT_EQ(BuildMapleIdlePacket(), Padded(Bytes({0x0F}), 779));
    std::vector<uint8_t> set = Padded(Bytes({0x11, 0, 0, 0, 0xFF}), 779);
    // The guard word sits at fixed offsets 261 to 264, far behind the id in byte 4.
    set[261] = 0xF0, set[262] = 0xE1, set[263] = 0xC3, set[264] = 0xA5;
    EXPECT_EQ(BuildMapleIdPacket(0xFF), set);
    EXPECT_EQ(BuildMapleIdPacket(7)[4], 7);
}
