#pragma once
// Cedar wire format: the command packets of the controller commands (IP set, parameters,
// mapping upload). They go to the port the Birch controllers listen on, at the Birch packet
// size, and carry the command guard word (WireFormats.h), which the sending code writes.
#include <array>

#include "BirchWire.h"
#include "WireFormats.h"

namespace cedar {
inline constexpr uint16_t Port = birch::Port;
inline constexpr size_t PacketSize = birch::PacketSize;
inline constexpr uint8_t IPCommand = 16;
inline constexpr uint8_t ParamCommand = 49;
inline constexpr uint8_t MappingCommand = 50;
inline constexpr size_t MappingBytes = 256;
inline constexpr size_t MappingOffset = 4;
inline constexpr size_t ParamDataOffset = 14;
// The lead-in before a command alternates the parameter request and the colour-table command,
// so that every controller has left its frame loop and listens when the command comes.
inline constexpr uint8_t RequestCommand = 55;
inline constexpr uint8_t LeadInCommand = birch::ColourCommand;
// After an IP set, packets of 0xFF with this command make the controllers take the new address.
inline constexpr uint8_t ConfirmCommand = birch::ColourCommand;
inline constexpr uint8_t FirmwareCommand = 32;
static_assert(wire::GuardOffset + wire::GuardBytes <= PacketSize);
}  // namespace cedar

using TCedarPacket = std::array<uint8_t, cedar::PacketSize>;

// A zeroed packet with only its command byte for text that is not an IPv4 address.
TCedarPacket BuildCedarIPPacket(const QString& IP);
// Data beyond 256 bytes is left out.
TCedarPacket BuildCedarMappingPacket(uint8_t Block, std::span<const uint8_t> Data);
// The parameter bytes of a parameter packet.
struct TCedarParams {
    uint8_t ChipByte = 25;  // byte 4 when there is no data
    uint8_t Byte5Value = 2;
    uint8_t Byte10Value = 8;
    std::array<uint8_t, 3> SettingBytes{100, 100, 100};  // bytes 11..13
};
// Byte 4 is Data[0], or the chip byte without data; data beyond the packet's end is left out.
TCedarPacket BuildCedarParamPacket(const TCedarParams& Params, std::span<const uint8_t> Data);
