// The Alder packets, byte for byte against packets written by hand from the wire format.
#include <gtest/gtest.h>

#include "AlderWire.h"
#include "OutputTestUtil.h"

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
