#pragma once
// The Art-Net packets of controller detection (the link probes of the two families that answer
// one are in BirchWire.h and AspenWire.h). Plain byte work without sockets, so every reader of
// outside datagrams here can be fed arbitrary bytes.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace artnet {

constexpr uint16_t Port = 6454;
constexpr uint16_t OpPoll = 0x2000;
constexpr uint16_t OpPollReply = 0x2100;
constexpr size_t HeaderSize = 10;
constexpr size_t PollSize = 14;

// "Art-Net", a zero byte and the OpCode, little-endian.
struct TArtNetHeader {
    std::array<uint8_t, 8> ID{};
    uint16_t OpCode = 0;
};
void InitArtNetHeader(TArtNetHeader& header, uint16_t opCode);

}  // namespace artnet

// Writes the 10-byte header at the start of packet, which must hold at least 10 bytes.
void WriteArtNetHeader(std::span<uint8_t> packet, uint16_t opCode);
// The OpCode of a packet that starts with the Art-Net ID; 0 for anything else, and for a packet
// too short to hold the OpCode after the ID.
uint16_t GetArtNetOpCode(std::span<const uint8_t> packet);
uint32_t ReverseBytes32(uint32_t value);

// The poll every Art-Net node answers: protocol 14, TalkToMe 2, diagnostics priority 16.
std::array<uint8_t, artnet::PollSize> BuildArtPoll();
// True for an ArtPollReply (longer than the 14-byte poll, Art-Net ID, OpCode 0x2100); Address is
// then the node's IPv4 address a.b.c.d from bytes 10 to 13 as a << 24 | b << 16 | c << 8 | d.
bool ParseArtPollReply(std::span<const uint8_t> packet, uint32_t& address);
