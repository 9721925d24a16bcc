#pragma once
// What the two monitors show of their replies: the state of the three power supplies of
// Birch-family controllers, and the port-status report of the Maple receivers behind an Aspen
// network master. The packets and their readers are the families' (BirchWire.h, AspenWire.h).
#include <QString>
#include <QStringList>
#include <cstdint>

#include "AspenWire.h"
#include "BirchWire.h"

// The power query's packets are the Birch family's (BirchWire.h); here is the pace of the wake-up.
namespace powerwire {
inline constexpr int32_t WakePackets = 200;
inline constexpr int32_t WakeWaitMs = 75 * 40;
}  // namespace powerwire

// The pace of the port-status query's wake-up; its packets are the Aspen family's (AspenWire.h).
namespace statuswire {
inline constexpr int32_t WakePackets = 20;
inline constexpr int32_t WakeWaitMs = 20 * 50;
}  // namespace statuswire

// A controller that did not answer: every supply with both alarms set.
TBirchPowers NoReplyPowers();
// Columns 3..15 of the grid: the fields in their order.
QStringList PowerFieldTexts(const TPowerState& s);

TStateMaple NoReplyState();
// Columns 1..11 of the grid: the eight ports, temperature, voltage, current.
QStringList StatusFieldTexts(const TStateMaple& s);
