#pragma once
// Birch wire format: broadcast to port 61166; the frame goes out slice by slice in data
// packets, and one colour-table packet follows every frame.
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
}  // namespace birch

void BuildBirchDataPacket(uint16_t Slice, std::span<const uint8_t> Data, std::span<uint8_t, birch::PacketSize> Packet);
void BuildBirchColourPacket(uint8_t Brightness, int Channel, std::span<const uint8_t> Table,
                            std::span<uint8_t, birch::PacketSize> Packet);
