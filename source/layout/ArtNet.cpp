/*
 * Builds the Art-Net poll that looks for controllers and recognises the replies to it, working on
 * plain byte spans. Both directions share the 8-byte ID: WriteArtNetHeader puts it first, followed
 * by the OpCode with its low byte first, and GetArtNetOpCode demands that ID before
 * ParseArtPollReply reads an address.
 */
#include "ArtNet.h"

#include <algorithm>

namespace {

constexpr std::array<uint8_t, 8> kArtNetID{'A', 'r', 't', '-', 'N', 'e', 't', 0};

bool StartsWithID(std::span<const uint8_t> packet)
{
    return packet.size() >= kArtNetID.size() && std::equal(kArtNetID.begin(), kArtNetID.end(), packet.begin());
}

}  // namespace

void artnet::InitArtNetHeader(TArtNetHeader& header, uint16_t opCode)
{
    header.ID = kArtNetID;
    header.OpCode = opCode;
}

void WriteArtNetHeader(std::span<uint8_t> packet, uint16_t opCode)
{
    // A span too short for the header is left untouched, and the caller is not told.
    if (packet.size() < artnet::HeaderSize)
        return;
    std::copy(kArtNetID.begin(), kArtNetID.end(), packet.begin());
    packet[8] = static_cast<uint8_t>(opCode & 0xFF);
    packet[9] = static_cast<uint8_t>(opCode >> 8);
}

uint16_t GetArtNetOpCode(std::span<const uint8_t> packet)
{
    // The OpCode sits right after the 8-byte ID; a shorter packet has none to read.
    if (packet.size() < artnet::HeaderSize || !StartsWithID(packet))
        return 0;
    return static_cast<uint16_t>(packet[8] | (packet[9] << 8));
}

uint32_t ReverseBytes32(uint32_t value)
{
    // Swaps the byte order: 0x11223344 becomes 0x44332211.
    return (value >> 24) | ((value >> 8) & 0xFF00u) | ((value << 8) & 0xFF0000u) | (value << 24);
}

std::array<uint8_t, artnet::PollSize> BuildArtPoll()
{
    std::array<uint8_t, artnet::PollSize> p{};
    WriteArtNetHeader(p, artnet::OpPoll);
    p[10] = 0;   // protocol version, high byte
    p[11] = 14;  // protocol version, low byte
    p[12] = 2;   // TalkToMe
    p[13] = 16;  // diagnostics priority
    return p;
}

bool ParseArtPollReply(std::span<const uint8_t> packet, uint32_t& address)
{
    // The length test also guarantees that bytes 10 to 13 exist; address keeps its old value on
    // false.
    if (packet.size() <= artnet::PollSize || GetArtNetOpCode(packet) != artnet::OpPollReply)
        return false;
    address = (uint32_t{packet[10]} << 24) | (uint32_t{packet[11]} << 16) | (uint32_t{packet[12]} << 8) | packet[13];
    return true;
}
