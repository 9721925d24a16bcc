/*
 * Turns IPv4 text into address bytes in either order and puts a guard word into packets, lowest
 * byte first. Text that does not parse leaves the address zeroed.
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

// On failure the two prefix bytes stay set and the other four are zero.
bool IPToHardwareAddress(const QString& IP, uint8_t Bytes[6])
{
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
