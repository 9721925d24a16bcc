#pragma once
// Birch wire format: the frame is broadcast to the family port slice by slice in data packets,
// and one colour-table packet follows every frame. The controllers take their other packets
// (link probe, data read and write, mode broadcast, power and sensor queries, address writing) on the same
// port at the same packet size.
#include <array>
#include <optional>
#include <vector>

#include "WireFormats.h"

namespace birch {
inline constexpr uint16_t Port = 61166;
inline constexpr const char* BroadcastHost = "255.255.255.255";

inline constexpr uint8_t DataCommand = 48;
inline constexpr uint8_t ColourCommand = 51;
inline constexpr size_t DataOffset = 3;  // command, slice index or brightness and channel
inline constexpr size_t SliceBytes = wire::SliceBytes;
inline constexpr size_t TrailerBytes = 2;  // zero
inline constexpr size_t PacketSize = DataOffset + SliceBytes + TrailerBytes;
static_assert(PacketSize == 773);

inline constexpr size_t ColourTableBytes = 3 * 256 * 3;  // R, G, B: 256 entries of 0, high, low

// Data read and write. A read request names a page and a block; the reply carries the block after
// a four-byte header. A write packet carries 256 bytes of the image and the command guard word.
inline constexpr uint8_t ReadCommand = 0x34;
inline constexpr size_t BlockBytes = 256;
inline constexpr size_t ReplySize = 260;
inline constexpr size_t ReplyDataOffset = 4;
// The mode broadcast of the parameter dialog: a request or a release.
inline constexpr uint8_t ModeRequest = 0x37;
inline constexpr uint8_t ModeRelease = 0x30;

// Address writing into the pixel driver chips: command, target id (high byte first), then the
// header and codes from AddressDataAt. The pre-roll alternates its command with this one.
inline constexpr uint8_t AddressCommand = 0x35;
inline constexpr size_t AddressIdAt = 1;
inline constexpr size_t AddressDataAt = 3;
inline constexpr uint8_t AddressPreRollAlt = 0x33;
}  // namespace birch

// The power query of the controllers and the state of their three power supplies.
namespace birch::power {
inline constexpr uint8_t QueryCommand = 0x36;
inline constexpr uint8_t WakeCommand = 0x30;
inline constexpr uint8_t ChecksumSeed = 0x5E;
inline constexpr size_t SupplyAt = 3;
inline constexpr size_t SupplyBytes = 50;
inline constexpr size_t Supplies = 3;
// The three supplies end here; a shorter reply cannot carry them.
inline constexpr size_t ReplyMin = SupplyAt + SupplyBytes * Supplies;
}  // namespace birch::power

// The sensor query of the interactive floor's controllers and their reply: the query command
// first in both, one little-endian sensor word per group, the sender's IPv4 address big-endian.
namespace birch::sensor {
inline constexpr uint8_t Marker = 54;  // "6"
inline constexpr size_t Groups = 4;
inline constexpr size_t ReplyMinSize = 94;
inline constexpr std::array<size_t, Groups> WordOffsets{7, 27, 47, 67};
inline constexpr size_t AddressOffset = 90;
}  // namespace birch::sensor

using TBirchPacket = std::array<uint8_t, birch::PacketSize>;

void BuildBirchDataPacket(uint16_t Slice, std::span<const uint8_t> Data, std::span<uint8_t, birch::PacketSize> Packet);
void BuildBirchColourPacket(uint8_t Brightness, int Channel, std::span<const uint8_t> Table,
                            std::span<uint8_t, birch::PacketSize> Packet);

// Page 0 -> 15, 1 -> 13, 2 -> 14, 3 -> 6; others 0.
uint8_t ReadSubCommand(uint8_t page);
TBirchPacket BuildReadRequest(uint8_t page, uint8_t block);
// From Offset, ceil(Count / 256) packets: the next 256 bytes of image at [0..255] (zero where it
// ends), the guard word at [261..264].
std::vector<TBirchPacket> BuildWritePackets(std::span<const uint8_t> image, size_t count, size_t offset);
TBirchPacket BuildModePacket(bool request);

// Link probe: the read request for page 2's first block, or with wakeUp the mode request.
std::vector<uint8_t> BuildBirchProbe(bool wakeUp);
// An answer: longer than 4 bytes and starting with the read command ('4').
bool IsBirchProbeReply(std::span<const uint8_t> packet);

// One power supply; big-endian on the wire, 1/1024 units unless said otherwise.
struct TPowerState {
    uint32_t OutputVoltage = 0;
    uint32_t OutputCurrent = 0;
    uint32_t Alarm1 = 0;
    uint16_t Alarm2 = 0;
    uint32_t RunningHours = 0;
    uint32_t OutputPower = 0;
    uint32_t InputPower = 0;
    uint32_t InputVoltage = 0;
    uint32_t InputCurrent = 0;
    uint32_t InputFrequency = 0;
    uint32_t Efficiency = 0;
    uint32_t OutputCurrentLimit = 0;
    uint32_t AmbientTemperature = 0;
    bool operator==(const TPowerState&) const = default;
};
using TBirchPowers = std::array<TPowerState, birch::power::Supplies>;

// The query (0x36) and the wake-up packet (0x30).
TBirchPacket BuildPowerPacket(uint8_t command);
// Len > 4, n = [2], byte n + 3 inside the reply and equal to NOT(0x5E + [1] + ... + [n + 2]).
bool PowerChecksumOk(std::span<const uint8_t> data);
// The supplies of a checked reply to the query that holds all three of them.
std::optional<TBirchPowers> ReadPowerReply(std::span<const uint8_t> data);

using TBlueToothWords = std::array<uint16_t, birch::sensor::Groups>;

struct TBlueToothReply {
    uint32_t Address = 0;  // first octet in the highest byte
    TBlueToothWords Words{};
};

TBirchPacket BuildBlueToothQuery();
// A reply that triggers something: at least 94 bytes, the marker first, a sensor word that is not
// 0 and an address that is not 0. Anything else gives nothing.
std::optional<TBlueToothReply> ParseBlueToothReply(std::span<const uint8_t> Data);
