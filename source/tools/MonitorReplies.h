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

namespace powerwire {
inline constexpr uint16_t Port = 61166;
inline constexpr size_t PacketSize = 773;
inline constexpr uint8_t QueryCommand = 0x36;
inline constexpr uint8_t WakeCommand = 0x30;
inline constexpr int32_t WakePackets = 200;
inline constexpr int32_t WakeWaitMs = 75 * 40;
inline constexpr uint8_t ChecksumSeed = 0x5E;
inline constexpr size_t SupplyAt = 3;
inline constexpr size_t SupplyBytes = 50;
inline constexpr size_t Supplies = 3;
// The three supplies end here; a shorter reply cannot carry them.
inline constexpr size_t ReplyMin = SupplyAt + SupplyBytes * Supplies;
}  // namespace powerwire

namespace statuswire {
inline constexpr uint16_t Port = 50000;
inline constexpr size_t PacketSize = 779;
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
using TBirchPowers = std::array<TPowerState, powerwire::Supplies>;

// A controller that did not answer: every supply with both alarms set.
TBirchPowers NoReplyPowers();
// The query (0x36) and the wake-up packet (0x30).
std::array<uint8_t, powerwire::PacketSize> BuildPowerPacket(uint8_t command);
// Len > 4, n = [2], byte n + 3 inside the reply and equal to NOT(0x5E + [1] + ... + [n + 2]).
bool PowerChecksumOk(std::span<const uint8_t> data);
// The supplies of a checked reply to the query that holds all three of them.
std::optional<TBirchPowers> ReadPowerReply(std::span<const uint8_t> data);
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
