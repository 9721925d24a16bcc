/*
 * Builds the packets as zeroed bytes with a few fields set, and decodes probe and status replies.
 * Data and sync packets are written into the caller's buffer, while the others are returned by
 * value. The reply functions test the length before they look at a byte, and ReadStatusReply
 * relies on IsStatusReply for the tag.
 */
#include "AspenWire.h"

uint8_t AspenFlags(int32_t PacketCount, bool SecondHalf)
{
    // Two successive counts share one bit, and the bit repeats after eight counts: 4 and 5 both
    // give p = 2, so 0x04, or 0x14 for the second half.
    const int32_t p = PacketCount / 2;
    return static_cast<uint8_t>((1u << (p & 3)) | (SecondHalf ? aspen::SecondHalfFlag : 0));
}

void BuildAspenDataPacket(uint8_t Group, uint8_t Flags, uint16_t PortSize, uint8_t PortValue,
                          std::span<const uint8_t> Data, std::span<uint8_t, aspen::PacketSize> Packet)
{
    std::fill(Packet.begin(), Packet.end(), 0);
    Packet[0] = aspen::DataCommand;
    Packet[1] = Group;
    Packet[2] = Flags;
    wire::PutLE16(&Packet[3], PortSize);
    Packet[5] = PortValue;
    wire::PutData(Packet, aspen::DataOffset, aspen::SliceBytes, Data);
}

uint8_t SyncSizeCode(int32_t PortSize)
{
    if (PortSize == 512)
        return 0;
    if (PortSize == 1024)
        return 2;
    // The exact sizes are handled above, so this range and the next cover only the sizes around
    // 512: 600 gives 8. Sizes above 1024 end with the same 0 as 512.
    if (PortSize < 512)
        return 4;
    if (PortSize < 1024)
        return 8;
    return 0;
}

void BuildSyncPacket(int32_t PortSize, uint8_t Brightness, std::span<uint8_t> Packet)
{
    std::fill(Packet.begin(), Packet.end(), 0);
    if (Packet.size() < 3)
        return;
    Packet[0] = aspen::SyncCommand;
    Packet[1] = SyncSizeCode(PortSize);
    Packet[2] = Brightness;
}

std::vector<uint8_t> BuildAspenProbe(uint8_t number)
{
    std::vector<uint8_t> p(aspen::PacketSize, 0);
    if (number == 0) {
        p[0] = aspen::ProbeOpenCommand;
    } else {
        p[0] = aspen::ProbeCommand;
        p[1] = number;
    }
    return p;
}

bool IsAspenProbeReply(std::span<const uint8_t> packet) { return packet.size() > 2 && packet[0] != 0; }

std::vector<uint8_t> BuildMapleIdlePacket()
{
    std::vector<uint8_t> p(aspen::PacketSize, 0);
    p[0] = aspen::id::IdleCommand;
    return p;
}

std::vector<uint8_t> BuildMapleIdPacket(uint8_t Id)
{
    std::vector<uint8_t> p(aspen::PacketSize, 0);
    p[0] = aspen::id::IdCommand;
    p[aspen::id::IdAt] = Id;
    PutGuardWord(p);
    return p;
}

std::array<uint8_t, aspen::PacketSize> BuildStatusPacket(uint8_t Command, uint8_t Second)
{
    std::array<uint8_t, aspen::PacketSize> p{};
    p[0] = Command;
    p[1] = Second;
    return p;
}

bool IsStatusReply(std::span<const uint8_t> Data)
{
    if (Data.size() <= 4)
        return false;
    // The upper bytes are widened before the shift; as plain ints, a top byte of 0x80 or more
    // would run into the sign bit.
    const uint32_t tag = Data[0] | uint32_t(Data[1]) << 8 | uint32_t(Data[2]) << 16 | uint32_t(Data[3]) << 24;
    return tag == aspen::status::ReplyTag;
}

std::optional<TStateMaple> ReadStatusReply(std::span<const uint8_t> Data)
{
    if (!IsStatusReply(Data) || Data.size() <= aspen::status::StateBytes)
        return std::nullopt;
    std::array<uint8_t, aspen::status::StateBytes> b{};
    // A 13-byte reply is accepted but holds only nine state bytes, at 4 to 12. The loop stops
    // there, so the temperature is read while voltage and current stay 0; a full state needs 16
    // bytes.
    for (size_t i = 0; i < b.size() && aspen::status::StateAt + i < Data.size(); ++i)
        b[i] = Data[aspen::status::StateAt + i];
    TStateMaple s;
    std::copy(b.begin(), b.begin() + 8, s.Ports.begin());
    s.Temperature = b[8];
    s.Voltage = b[9];
    s.Current = static_cast<uint16_t>(b[10] | b[11] << 8);
    return s;
}
