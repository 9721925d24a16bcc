/*
 * Builds the controllers' packets and decodes their power and sensor replies. The two frame
 * packets, data and colour, are written into the caller's buffer; the rest start as zeroed arrays
 * and are returned. Byte order depends on the packet: slice indexes and power values are high byte
 * first, sensor words low byte first. The reply parsers check length and leading byte before
 * reading fields, and return nothing when a check fails.
 */
#include "BirchWire.h"

#include <algorithm>

namespace {

uint32_t ReadBE32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint16_t ReadBE16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

}  // namespace

void BuildBirchDataPacket(uint16_t Slice, std::span<const uint8_t> Data, std::span<uint8_t, birch::PacketSize> Packet)
{
    Packet[0] = birch::DataCommand;
    // The controllers read the slice index high byte first.
    wire::PutBE16(&Packet[1], Slice);
    wire::PutData(Packet, birch::DataOffset, birch::SliceBytes, Data);
    // A frame is a thousand packets and more: only the bytes the slice leaves are cleared, not
    // the whole packet before its slice is written over it.
    const size_t written = birch::DataOffset + std::min(Data.size(), birch::SliceBytes);
    // A full slice of 768 bytes ends at 771, leaving just the two trailer bytes to clear; a slice
    // of 100 bytes clears from 103 on. Without this a reused buffer would still carry the end of
    // an earlier, longer slice.
    std::fill(Packet.begin() + static_cast<std::ptrdiff_t>(written), Packet.end(), 0);
}

void BuildBirchColourPacket(uint8_t Brightness, int Channel, std::span<const uint8_t> Table,
                            std::span<uint8_t, birch::PacketSize> Packet)
{
    std::fill(Packet.begin(), Packet.end(), 0);
    Packet[0] = birch::ColourCommand;
    Packet[1] = Brightness;
    // Channels 0, 1 and 2 become the bits 1, 2 and 4. The mask keeps the shift between 0 and 3.
    Packet[2] = static_cast<uint8_t>(1u << (Channel & 3));
    wire::PutData(Packet, birch::DataOffset, birch::SliceBytes, Table);
}

uint8_t ReadSubCommand(uint8_t page)
{
    static constexpr uint8_t kSub[] = {15, 13, 14, 6};
    return page < 4 ? kSub[page] : 0;
}

TBirchPacket BuildReadRequest(uint8_t page, uint8_t block)
{
    TBirchPacket p{};
    p[0] = birch::ReadCommand;
    p[1] = 0;
    p[2] = ReadSubCommand(page);
    p[3] = block;
    return p;
}

std::vector<TBirchPacket> BuildWritePackets(std::span<const uint8_t> image, size_t count, size_t offset)
{
    std::vector<TBirchPacket> packets;
    // Rounds up, so a count of 600 gives three packets. The last one is still filled with up to
    // 256 bytes of the image, not just the 88 that remain of the count.
    const size_t n = (count + birch::BlockBytes - 1) / birch::BlockBytes;
    for (size_t k = 0; k < n; ++k) {
        TBirchPacket p{};
        const size_t from = offset + k * birch::BlockBytes;
        // subspan must not start past the end of the image. A block that begins there stays zero,
        // but its packet is still added with the guard word, so the number of packets depends on
        // count alone.
        if (from < image.size())
            wire::PutData(p, 0, birch::BlockBytes, image.subspan(from));
        PutGuardWord(p);
        packets.push_back(p);
    }
    return packets;
}

TBirchPacket BuildModePacket(bool request)
{
    TBirchPacket p{};
    p[0] = request ? birch::ModeRequest : birch::ModeRelease;
    return p;
}

std::vector<uint8_t> BuildBirchProbe(bool wakeUp)
{
    const TBirchPacket p = wakeUp ? BuildModePacket(true) : BuildReadRequest(2, 0);
    return std::vector<uint8_t>(p.begin(), p.end());
}

bool IsBirchProbeReply(std::span<const uint8_t> packet)
{
    return packet.size() > 4 && packet[0] == birch::ReadCommand;
}

TBirchPacket BuildPowerPacket(uint8_t command)
{
    TBirchPacket p{};
    p[0] = command;
    return p;
}

bool PowerChecksumOk(std::span<const uint8_t> data)
{
    if (data.size() <= 4)
        return false;
    const size_t n = data[2];
    // n comes from the packet itself, so the position of the checksum is tested before it is used
    // as an index: n = 150 puts it at 153 and needs at least 154 bytes.
    if (n + 3 >= data.size())
        return false;
    // The sum wraps at 256 and leaves out byte 0. With n = 1, [1] = 1 and [3] = 0x10 it is 0x5E +
    // 1 + 1 + 0x10 = 0x70, so byte 4 must be 0x8F.
    uint8_t sum = birch::power::ChecksumSeed;
    for (size_t i = 1; i <= n + 2; ++i)
        sum = static_cast<uint8_t>(sum + data[i]);
    // The complement is computed as an int and is negative; without the cast it could not equal a
    // byte.
    return data[n + 3] == static_cast<uint8_t>(~sum);
}

std::optional<TBirchPowers> ReadPowerReply(std::span<const uint8_t> data)
{
    // The checksum only proves the length named in byte 2, which may be short, so the room for all
    // three supplies is tested separately.
    if (!PowerChecksumOk(data) || data.size() < birch::power::ReplyMin || data[0] != birch::power::QueryCommand)
        return std::nullopt;
    TBirchPowers powers{};
    for (size_t k = 0; k < birch::power::Supplies; ++k) {
        // The records start at 3, 53 and 103. Alarm2 is two bytes wide, which is why the fields
        // after it sit at 14, 18 and so on.
        const uint8_t* p = data.data() + birch::power::SupplyAt + birch::power::SupplyBytes * k;
        TPowerState& s = powers[k];
        s.OutputVoltage = ReadBE32(p);
        s.OutputCurrent = ReadBE32(p + 4);
        s.Alarm1 = ReadBE32(p + 8);
        s.Alarm2 = ReadBE16(p + 12);
        s.RunningHours = ReadBE32(p + 14);
        s.OutputPower = ReadBE32(p + 18);
        s.InputPower = ReadBE32(p + 22);
        s.InputVoltage = ReadBE32(p + 26);
        s.InputCurrent = ReadBE32(p + 30);
        s.InputFrequency = ReadBE32(p + 34);
        s.Efficiency = ReadBE32(p + 38);
        s.OutputCurrentLimit = ReadBE32(p + 42);
        s.AmbientTemperature = ReadBE32(p + 46);
    }
    return powers;
}

TBirchPacket BuildBlueToothQuery()
{
    TBirchPacket q{};
    q[0] = birch::sensor::Marker;
    return q;
}

std::optional<TBlueToothReply> ParseBlueToothReply(std::span<const uint8_t> Data)
{
    using namespace birch::sensor;
    // The minimum of 94 is where the address at 90 ends, so this one test also covers the sensor
    // words, the last of which is at 67 and 68.
    if (Data.size() < ReplyMinSize || Data[0] != Marker)
        return std::nullopt;
    TBlueToothReply r;
    bool any = false;
    for (size_t g = 0; g < WordOffsets.size(); ++g) {
        r.Words[g] = static_cast<uint16_t>(Data[WordOffsets[g]] | (Data[WordOffsets[g] + 1] << 8));
        any = any || r.Words[g] != 0;
    }
    const uint8_t* a = Data.data() + AddressOffset;
    r.Address = (uint32_t(a[0]) << 24) | (uint32_t(a[1]) << 16) | (uint32_t(a[2]) << 8) | uint32_t(a[3]);
    if (!any || r.Address == 0)
        return std::nullopt;
    return r;
}
