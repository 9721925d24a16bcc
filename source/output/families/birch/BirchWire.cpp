#include "BirchWire.h"

void BuildBirchDataPacket(uint16_t Slice, std::span<const uint8_t> Data, std::span<uint8_t, birch::PacketSize> Packet)
{
    std::fill(Packet.begin(), Packet.end(), 0);
    Packet[0] = birch::DataCommand;
    // The controllers read the slice index high byte first.
    wire::PutBE16(&Packet[1], Slice);
    wire::PutData(Packet, birch::DataOffset, birch::SliceBytes, Data);
}

void BuildBirchColourPacket(uint8_t Brightness, int Channel, std::span<const uint8_t> Table,
                            std::span<uint8_t, birch::PacketSize> Packet)
{
    std::fill(Packet.begin(), Packet.end(), 0);
    Packet[0] = birch::ColourCommand;
    Packet[1] = Brightness;
    Packet[2] = static_cast<uint8_t>(1u << (Channel & 3));
    wire::PutData(Packet, birch::DataOffset, birch::SliceBytes, Table);
}
