#pragma once
// Larch wire format: one socket per controller at port 51000; every port group goes out in
// slices of 256 pixels, each addressed by group, slice, controller and packet number.
#include <array>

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

// File sending (a firmware image or a parameter table) through the devices to the receivers on
// their ports, at the data packet size: receiver (big-endian), two marker bytes of 0xFF, a 24-bit
// offset (big-endian), device, port, then a 256-byte block and the command guard word after it.
inline constexpr uint8_t FileStartCommand = 0x35;
inline constexpr uint8_t FileDataCommand = 0x34;
inline constexpr size_t BlockBytes = 256;
inline constexpr size_t ReceiverAt = 1;
inline constexpr size_t MarkerAt = 3;
inline constexpr size_t OffsetAt = 5;
inline constexpr size_t DeviceAt = 8;
inline constexpr size_t PortAt = 9;
inline constexpr size_t DataAt = DataOffset;
inline constexpr size_t GuardAt = DataAt + BlockBytes;
static_assert(GuardAt == 270);
inline constexpr uint16_t AllReceivers = 0x7FFF;
inline constexpr uint8_t AllDevices = 255;
// The offsets on the wire have 24 bits.
inline constexpr int64_t MaxFileBytes = int64_t(1) << 24;
}  // namespace larch

using TLarchPacket = std::array<uint8_t, larch::PacketSize>;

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

// Bytes 1..273 of a file packet; the caller sets byte 0 (the command) and the rest stays as it is.
void BuildLarchFilePacket(TLarchPacket& Packet, uint8_t Device, std::span<const uint8_t> Data, int32_t Offset,
                          uint16_t Receiver, uint8_t Port);
