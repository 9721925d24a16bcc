#pragma once
// Alder wire format: one socket per controller at port 60000; setup packets announce the chip
// codes and block count, data packets carry the controller's blocks half a block at a time.
#include "WireFormats.h"

namespace alder {
inline constexpr uint16_t Port = 60000;

inline constexpr size_t SetupSize = 37;
inline constexpr uint8_t SetupCommand = 2;
inline constexpr uint8_t SetupFlagCommand = 130;
inline constexpr uint8_t SetupKind = 2;
inline constexpr size_t SetupCodesOffset = 5;
// Bytes 5..36 take the further chip codes: room for 32.
inline constexpr size_t MaxFurtherCodes = SetupSize - SetupCodesOffset;

inline constexpr uint8_t DataCommand = 3;
inline constexpr size_t DataOffset = 6;  // command, block, counter, two zero bytes
inline constexpr size_t SliceBytes = wire::SliceBytes;
inline constexpr size_t DataSize = DataOffset + SliceBytes;
static_assert(DataSize == 774);

inline constexpr int32_t BlockBytes = 2 * SliceBytes;  // one pass: two packets per controller
static_assert(BlockBytes == 1536);
inline constexpr int SetupFrames = 3;
inline constexpr int32_t DefaultPassWait = 300;  // microseconds
}  // namespace alder

// Returns how many further codes did not fit (they are left out).
size_t BuildAlderSetupPacket(bool Flag, uint8_t FirstCode, uint8_t Kind, uint8_t Brightness, uint8_t Blocks,
                             std::span<const uint8_t> Codes, std::span<uint8_t, alder::SetupSize> Packet);
void BuildAlderDataPacket(uint8_t Block, uint16_t Counter, std::span<const uint8_t> Data,
                          std::span<uint8_t, alder::DataSize> Packet);
