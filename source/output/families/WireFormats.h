#pragma once
// What the wire formats of the controller families share: the pixel slice their data packets
// carry, the byte writers of every packet builder, the command guard word and the address
// bytes. Each family's own packets are in <Family>Wire.h.
//
// All multi-byte fields are little-endian unless a builder says big-endian; every packet is
// zero-filled before its fields are written.
#include <QString>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace wire {

// A data packet carries the pixels of one slice, R,G,B each.
inline constexpr size_t PixelBytes = 3;
inline constexpr int32_t SlicePixels = 256;
inline constexpr size_t SliceBytes = SlicePixels * PixelBytes;
static_assert(SliceBytes == 768);

// The controllers act on a command packet only when it carries this word, low byte first, at
// bytes 261..264.
inline constexpr size_t GuardOffset = 261;
inline constexpr size_t GuardBytes = 4;
inline constexpr uint32_t GuardWord = 0xA5C3E1F0u;

// A firmware block of a command packet: the offset in the file, 24 bits high byte first, then
// 256 file bytes.
inline constexpr size_t FirmwareOffsetAt = 1;
inline constexpr size_t FirmwareDataOffset = 4;
inline constexpr size_t FirmwareBlockBytes = 256;
inline constexpr uint32_t MaxFirmwareBytes = 1u << 24;  // what a 24-bit offset reaches

inline void PutBE16(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}

inline void PutLE16(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

// Copies at most Room bytes of Data into the packet at Offset; what Data does not cover stays
// as it was (zero, in a zero-filled packet).
inline void PutData(std::span<uint8_t> Packet, size_t Offset, size_t Room, std::span<const uint8_t> Data)
{
    const size_t n = std::min(Data.size(), Room);
    if (n > 0)
        std::memcpy(Packet.data() + Offset, Data.data(), n);
}

}  // namespace wire

// Four bytes of dotted text in text order (reversed on request); false, and zeros, for text
// that is not an IPv4 address.
bool IPToBytes(const QString& IP, bool Reversed, uint8_t Bytes[4]);
// 0x66, 0x88 and the four bytes of IP.
bool IPToHardwareAddress(const QString& IP, uint8_t Bytes[6]);

// The command guard word at bytes 261..264 of a command packet; nothing for a shorter packet.
void PutGuardWord(std::span<uint8_t> Packet, uint32_t Word = wire::GuardWord);

// Command in byte 0, Fill everywhere else.
void BuildFilledPacket(uint8_t Command, uint8_t Fill, std::span<uint8_t> Packet);
// Command, the block's offset, its 256 bytes (0xFF where Data ends) and the guard word; zero
// elsewhere. The closing packet of an upgrade is BuildFilledPacket(Command, 0xFF).
void BuildFirmwarePacket(uint8_t Command, uint32_t Offset, std::span<const uint8_t> Data, std::span<uint8_t> Packet);
