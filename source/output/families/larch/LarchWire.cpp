/*
 * Fills the two Larch packet kinds, frame slices and file blocks, which share one size and one
 * data offset. The slice builder writes the whole packet, while the file builder works on a packet
 * the caller keeps and leaves its command byte alone.
 */
#include "LarchWire.h"

void BuildLarchDataPacket(const TLarchSlice& Slice, std::span<const uint8_t> Data,
                          std::span<uint8_t, larch::PacketSize> Packet)
{
    // Zero-filled every time: a group's last, shorter slice must not carry the previous
    // packet's pixels after its own.
    std::fill(Packet.begin(), Packet.end(), 0);
    Packet[0] = larch::DataCommand;
    wire::PutBE16(&Packet[1], Slice.Group);
    Packet[3] = Slice.Slice;
    Packet[4] = Slice.PortsPerSub;
    wire::PutBE16(&Packet[5], Slice.PixelsPerPort);
    Packet[7] = Slice.PortValue;
    // The controller number is split into quotient and remainder by 8: controller 19 gives 2 here
    // and 3 in the next byte.
    Packet[8] = static_cast<uint8_t>(Slice.Controller / larch::ControllersPerAddressByte);
    Packet[9] = static_cast<uint8_t>(Slice.Controller % larch::ControllersPerAddressByte);
    wire::PutBE16(&Packet[10], Slice.Packet);
    wire::PutData(Packet, larch::DataOffset, larch::SliceBytes, Data);
}

void BuildLarchFilePacket(TLarchPacket& Packet, uint8_t Device, std::span<const uint8_t> Data, int32_t Offset,
                          uint16_t Receiver, uint8_t Port)
{
    wire::PutBE16(&Packet[larch::ReceiverAt], Receiver);
    Packet[larch::MarkerAt] = 0xFF;
    Packet[larch::MarkerAt + 1] = 0xFF;
    // The offset goes out high byte first, so 0x012345 becomes 01, 23, 45.
    Packet[larch::OffsetAt] = static_cast<uint8_t>(Offset >> 16);
    Packet[larch::OffsetAt + 1] = static_cast<uint8_t>(Offset >> 8);
    Packet[larch::OffsetAt + 2] = static_cast<uint8_t>(Offset);
    Packet[larch::DeviceAt] = Device;
    Packet[larch::PortAt] = Port;
    // Clears from after the port byte to the end of the block, so a short last block does not
    // carry bytes of the one before.
    std::fill(Packet.begin() + 10, Packet.begin() + larch::DataAt + larch::BlockBytes, 0);
    wire::PutData(Packet, larch::DataAt, larch::BlockBytes, Data);
    // The guard goes out lowest byte first, unlike the big-endian fields above.
    for (size_t i = 0; i < wire::GuardBytes; ++i)
        Packet[larch::GuardAt + i] = static_cast<uint8_t>(wire::GuardWord >> (8 * i));
}
