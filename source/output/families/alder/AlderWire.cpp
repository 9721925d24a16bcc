/*
 * Fills fixed-size buffers owned by the caller with the setup and data packets. Both builders
 * clear the buffer first, so whatever a short input leaves goes out as zero.
 */
#include "AlderWire.h"

size_t BuildAlderSetupPacket(bool Flag, uint8_t FirstCode, uint8_t Kind, uint8_t Brightness, uint8_t Blocks,
                             std::span<const uint8_t> Codes, std::span<uint8_t, alder::SetupSize> Packet)
{
    std::fill(Packet.begin(), Packet.end(), 0);
    Packet[0] = Flag ? alder::SetupFlagCommand : alder::SetupCommand;
    Packet[1] = FirstCode;
    Packet[2] = Kind;
    Packet[3] = Brightness;
    Packet[4] = Blocks;
    // Only 32 codes have room behind the five header bytes: of 40 codes, 32 go in and 8 is
    // returned.
    const size_t n = std::min(Codes.size(), alder::MaxFurtherCodes);
    wire::PutData(Packet, alder::SetupCodesOffset, n, Codes);
    return Codes.size() - n;
}

void BuildAlderDataPacket(uint8_t Block, uint16_t Counter, std::span<const uint8_t> Data,
                          std::span<uint8_t, alder::DataSize> Packet)
{
    std::fill(Packet.begin(), Packet.end(), 0);
    Packet[0] = alder::DataCommand;
    Packet[1] = Block;
    wire::PutLE16(&Packet[2], Counter);
    wire::PutData(Packet, alder::DataOffset, alder::SliceBytes, Data);
}
