#pragma once
// The Art-Net packets of controller detection and the probe packets of the two controller
// families that answer a link probe. Plain byte work without sockets, so every reader of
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

// Link probes.
namespace probe {
constexpr uint16_t BirchPort = 61166;
constexpr uint16_t AspenPort = 50000;
constexpr size_t BirchSize = 773;
constexpr size_t AspenSize = 779;
}  // namespace probe

// Port-61166 request (52, 0, 14) or, with wakeUp, the wake-up packet (55, 0).
std::vector<uint8_t> BuildBirchProbe(bool wakeUp);
// Port-50000 packet: the opening packet (15) for number 0, else the request (54, number).
std::vector<uint8_t> BuildAspenProbe(uint8_t number);
// A port-61166 answer: longer than 4 bytes and starting with '4'.
bool IsBirchProbeReply(std::span<const uint8_t> packet);
// A port-50000 answer: longer than 2 bytes and not starting with 0.
bool IsAspenProbeReply(std::span<const uint8_t> packet);
