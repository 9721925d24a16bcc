// Datagrams that reach the layout editor's receiver during controller detection: any host on
// the network can send them.
#include <cstdint>
#include <span>

#include "ArtNet.h"
#include "AspenWire.h"
#include "BirchWire.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::span<const uint8_t> packet(data, size);
    uint32_t address = 0;
    if (ParseArtPollReply(packet, address)) {
        // Accepted only as a reply longer than a poll, with the ID and the reply's OpCode.
        if (size <= artnet::PollSize || GetArtNetOpCode(packet) != artnet::OpPollReply)
            __builtin_trap();
        if (address != ((uint32_t{data[10]} << 24) | (uint32_t{data[11]} << 16) | (uint32_t{data[12]} << 8) | data[13]))
            __builtin_trap();
    }
    if (GetArtNetOpCode(packet) != 0 && size < artnet::HeaderSize)
        __builtin_trap();
    IsBirchProbeReply(packet);
    IsAspenProbeReply(packet);
    return 0;
}
