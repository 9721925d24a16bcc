// Datagrams the monitors take from the network (power replies, port-status reports) and the pin
// files the DMX address writer reads.
#include <cstdint>
#include <span>

#include "EditAddrUnit.h"
#include "MonitorReplies.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The same bytes go to three separate readers, so an input that one rejects still reaches the
    // others.
    const std::span<const uint8_t> bytes(data, size);
    const auto powers = ReadPowerReply(bytes);
    if (powers) {
        if (size < birch::power::ReplyMin || !PowerChecksumOk(bytes))
            __builtin_trap();
        // Each power state decoded must give exactly 13 texts, whatever values its fields hold.
        for (const TPowerState& s : *powers)
            if (PowerFieldTexts(s).size() != 13)
                __builtin_trap();
    }
    const auto state = ReadStatusReply(bytes);
    if (state && (!IsStatusReply(bytes) || StatusFieldTexts(*state).size() != 11))
        __builtin_trap();
    TEAMHDMX writer;
    if (writer.LoadPinBytes(bytes) && (writer.ChannelsPerChipOfPins == 0 || writer.PinMap.size() > TEAMHDMX::MaxPinMap))
        __builtin_trap();
    // This runs even when the pin bytes were rejected, so the frame must keep its fixed size for
    // whatever state the writer is left in.
    const auto frame = TEAMHDMX::BuildFrame(0x12, 1, writer.ChannelsPerChipOfPins, writer.Flags, writer.PinMap);
    if (frame.size() != TEAMHDMX::FrameSize)
        __builtin_trap();
    return 0;
}
