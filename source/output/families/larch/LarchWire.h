#pragma once
// Larch wire format: one socket per controller at port 51000; every port group goes out in
// slices of 256 pixels, each addressed by group, slice, controller and packet number.
#include "WireFormats.h"

namespace larch {
inline constexpr uint16_t Port = 51000;

inline constexpr uint8_t DataCommand = 48;
inline constexpr size_t DataOffset = 14;  // see TLarchSlice; bytes 12 and 13 are zero
inline constexpr int32_t PixelsPerSlice = wire::SlicePixels;
inline constexpr size_t SliceBytes = wire::SliceBytes;
inline constexpr size_t PacketSize = DataOffset + SliceBytes;
static_assert(PacketSize == 782);

inline constexpr int32_t ControllersPerAddressByte = 8;
}  // namespace larch

struct TLarchSlice {
    uint16_t Group = 0;  // big-endian on the wire
    uint8_t Slice = 0;
    uint8_t PortsPerSub = 0;
    uint16_t PixelsPerPort = 0;  // big-endian
    uint8_t PortValue = 0;
    int32_t Controller = 0;
    uint16_t Packet = 0;  // big-endian
};
void BuildLarchDataPacket(const TLarchSlice& Slice, std::span<const uint8_t> Data,
                          std::span<uint8_t, larch::PacketSize> Packet);
