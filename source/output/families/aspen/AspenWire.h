#pragma once
// Aspen wire format: one socket per controller at the family port; data packets carry a port group's
// slices, and one sync packet per frame goes to the sync host. The Larch family sends the same
// sync packet, at its own packet size.
#include <vector>

#include "WireFormats.h"

namespace aspen {
inline constexpr uint16_t Port = 50000;
inline constexpr const char* SyncHost = "192.168.1.255";

inline constexpr uint8_t DataCommand = 48;
inline constexpr uint8_t SyncCommand = 15;
inline constexpr size_t DataOffset = 9;  // command, group, flags, port size, port value, three zero bytes
inline constexpr size_t SliceBytes = wire::SliceBytes;
inline constexpr size_t TrailerBytes = 2;  // zero
inline constexpr size_t PacketSize = DataOffset + SliceBytes + TrailerBytes;
static_assert(PacketSize == 779);

inline constexpr uint8_t SecondHalfFlag = 0x10;

// Firmware upgrade: a lead-in alternating these two commands, then the firmware blocks, all to
// the sync host.
inline constexpr uint8_t LeadInEven = SyncCommand;
inline constexpr uint8_t LeadInOdd = 23;
inline constexpr uint8_t FirmwareCommand = 34;

// Link probe: an opening packet, then one request per sub-controller number.
inline constexpr uint8_t ProbeOpenCommand = 15;
inline constexpr uint8_t ProbeCommand = 54;
}  // namespace aspen

// Bit (PacketCount div 2) and 3, plus 0x10 for the second packet of a pass.
uint8_t AspenFlags(int32_t PacketCount, bool SecondHalf);
void BuildAspenDataPacket(uint8_t Group, uint8_t Flags, uint16_t PortSize, uint8_t PortValue,
                          std::span<const uint8_t> Data, std::span<uint8_t, aspen::PacketSize> Packet);
uint8_t SyncSizeCode(int32_t PortSize);
// Packet holds the family's packet size (779 or 782 bytes).
void BuildSyncPacket(int32_t PortSize, uint8_t Brightness, std::span<uint8_t> Packet);

// The opening packet for number 0, else the request for that number.
std::vector<uint8_t> BuildAspenProbe(uint8_t number);
// An answer: longer than 2 bytes and not starting with 0.
bool IsAspenProbeReply(std::span<const uint8_t> packet);
