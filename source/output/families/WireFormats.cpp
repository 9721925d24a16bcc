/*
 * Fills command packets and address bytes in buffers the caller owns. BuildFirmwarePacket clears
 * the packet, writes the header, pads and copies the block, then lets PutGuardWord add the guard.
 * BuildFilledPacket adds no guard.
 */
#include "WireFormats.h"

#include "sysTool.h"

bool IPToBytes(const QString& IP, bool Reversed, uint8_t Bytes[4])
{
    uint8_t o[4];
    if (!ParseIPv4Octets(IP, o)) {
        std::fill(Bytes, Bytes + 4, 0);
        return false;
    }
    for (int i = 0; i < 4; ++i)
        Bytes[i] = Reversed ? o[3 - i] : o[i];
    return true;
}

bool IPToHardwareAddress(const QString& IP, uint8_t Bytes[6])
{
    // Set before the text is parsed, so a failure leaves 66 88 00 00 00 00, not six zeros.
    Bytes[0] = 0x66;
    Bytes[1] = 0x88;
    return IPToBytes(IP, false, Bytes + 2);
}

void PutGuardWord(std::span<uint8_t> Packet, uint32_t Word)
{
    if (Packet.size() < wire::GuardOffset + wire::GuardBytes)
        return;
    for (size_t i = 0; i < wire::GuardBytes; ++i)
        Packet[wire::GuardOffset + i] = static_cast<uint8_t>(Word >> (8 * i));
}

void BuildFilledPacket(uint8_t Command, uint8_t Fill, std::span<uint8_t> Packet)
{
    std::fill(Packet.begin(), Packet.end(), Fill);
    if (!Packet.empty())
        Packet[0] = Command;
}

void BuildFirmwarePacket(uint8_t Command, uint32_t Offset, std::span<const uint8_t> Data, std::span<uint8_t> Packet)
{
    using namespace wire;
    // This bound of 265 bytes also covers the data block, which ends at 260; a shorter packet
    // stays untouched.
    if (Packet.size() < GuardOffset + GuardBytes)
        return;
    std::fill(Packet.begin(), Packet.end(), 0);
    Packet[0] = Command;
    Packet[FirmwareOffsetAt] = static_cast<uint8_t>(Offset >> 16);
    Packet[FirmwareOffsetAt + 1] = static_cast<uint8_t>(Offset >> 8);
    Packet[FirmwareOffsetAt + 2] = static_cast<uint8_t>(Offset);
    // Has to precede PutData, which writes only the bytes Data has.
    std::fill_n(Packet.begin() + FirmwareDataOffset, FirmwareBlockBytes, 0xFF);
    PutData(Packet, FirmwareDataOffset, FirmwareBlockBytes, Data);
    PutGuardWord(Packet);
}
