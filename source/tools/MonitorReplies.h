#pragma once
// The packets of the two monitors: the power query of Birch-family controllers and the state of
// their three power supplies, and the port-status query of Maple-family receivers and their
// report; each reader takes any datagram and says whether it is one.
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "AspenWire.h"
#include "BirchWire.h"

// The power query's packets are the Birch family's (BirchWire.h); here is the pace of the wake-up.
namespace powerwire {
inline constexpr int32_t WakePackets = 200;
inline constexpr int32_t WakeWaitMs = 75 * 40;
}  // namespace powerwire

namespace statuswire {
// The receivers are asked through the Aspen port at the Aspen packet size.
inline constexpr uint16_t Port = aspen::Port;
inline constexpr size_t PacketSize = aspen::PacketSize;
inline constexpr uint8_t QueryCommand = 0x41;
inline constexpr uint8_t WakeCommandA = 0x0F, WakeCommandB = 0x30;
inline constexpr int32_t WakePackets = 20;
inline constexpr uint8_t AnnounceCommand = 0x42;
inline constexpr int32_t WakeWaitMs = 20 * 50;
// The first four bytes of every report, little-endian.
inline constexpr uint32_t ReplyTag = 0x5D17A3C9u;
inline constexpr size_t StateAt = 4;
inline constexpr size_t StateBytes = 12;
}  // namespace statuswire

// A controller that did not answer: every supply with both alarms set.
TBirchPowers NoReplyPowers();
// Columns 3..15 of the grid: the fields in their order.
QStringList PowerFieldTexts(const TPowerState& s);

// One receiver's report.
struct TStateMaple {
    std::array<uint8_t, 8> Ports{};  // 1: the port works
    uint8_t Temperature = 0;         // degrees Celsius
    uint8_t Voltage = 0;             // tenths of a volt
    uint16_t Current = 0;            // mA
    bool operator==(const TStateMaple&) const = default;
};

TStateMaple NoReplyState();
// The query of sub-controller number (0 for the wake-up packets, which set [0] themselves).
std::array<uint8_t, statuswire::PacketSize> BuildStatusPacket(uint8_t command, uint8_t second);
// More than four bytes, beginning with the tag.
bool IsStatusReply(std::span<const uint8_t> data);
// The report of a tagged reply longer than 12 bytes; bytes it lacks count as 0.
std::optional<TStateMaple> ReadStatusReply(std::span<const uint8_t> data);
// Columns 1..11 of the grid: the eight ports, temperature, voltage, current.
QStringList StatusFieldTexts(const TStateMaple& s);
