#pragma once
// Aspen wire format: one socket per controller at the family port; data packets carry a port group's
// slices, and one sync packet per frame goes to the sync host. The Larch family sends the same
// sync packet, at its own packet size. The Maple receivers behind an Aspen network master take
// their setup packets (address writing, the port-status query) on the same port at the same
// packet size.
#include <array>
#include <optional>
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
// Address writing into the pixel driver chips through the Maple receivers: command, target id
// (high byte first) at AddressIdAt, then the header and codes from AddressDataAt. The pre-roll
// alternates its command with this one.
inline constexpr uint8_t AddressCommand = 0x30;
inline constexpr size_t AddressIdAt = 4;
inline constexpr size_t AddressDataAt = 9;
inline constexpr uint8_t AddressPreRollAlt = 0x0F;
}  // namespace aspen

// The port-status query of the Maple receivers and their report. The wake-up alternates its two
// commands and ends on the announcement; each query names one receiver number in byte 1.
namespace aspen::status {
inline constexpr uint8_t QueryCommand = 0x41;
inline constexpr uint8_t WakeCommandA = 0x0F, WakeCommandB = 0x30;
inline constexpr uint8_t AnnounceCommand = 0x42;
inline constexpr uint8_t AnnounceAll = 0xFF;
// The first four bytes of every report, little-endian.
inline constexpr uint32_t ReplyTag = 0x5D17A3C9u;
inline constexpr size_t StateAt = 4;
inline constexpr size_t StateBytes = 12;
}  // namespace aspen::status

// Setting a Maple receiver's ID: idle packets around the ID packet, which carries the command
// guard word.
namespace aspen::id {
inline constexpr uint8_t IdleCommand = 0x0F;
inline constexpr uint8_t IdCommand = 0x11;
inline constexpr size_t IdAt = 4;
}  // namespace aspen::id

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

// One receiver's report.
struct TStateMaple {
    std::array<uint8_t, 8> Ports{};  // 1: the port works
    uint8_t Temperature = 0;         // degrees Celsius
    uint8_t Voltage = 0;             // tenths of a volt
    uint16_t Current = 0;            // mA
    bool operator==(const TStateMaple&) const = default;
};

// The idle command alone.
std::vector<uint8_t> BuildMapleIdlePacket();
// The ID command, the ID and the guard word.
std::vector<uint8_t> BuildMapleIdPacket(uint8_t Id);
// Command in byte 0, Second in byte 1 (the receiver number of a query), zero elsewhere.
std::array<uint8_t, aspen::PacketSize> BuildStatusPacket(uint8_t Command, uint8_t Second);
// More than four bytes, beginning with the tag.
bool IsStatusReply(std::span<const uint8_t> Data);
// The report of a tagged reply longer than 12 bytes; bytes it lacks count as 0.
std::optional<TStateMaple> ReadStatusReply(std::span<const uint8_t> Data);
