#include "AspenWire.h"

uint8_t AspenFlags(int32_t PacketCount, bool SecondHalf)
{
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
