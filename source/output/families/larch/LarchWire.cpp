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
    Packet[8] = static_cast<uint8_t>(Slice.Controller / larch::ControllersPerAddressByte);
    Packet[9] = static_cast<uint8_t>(Slice.Controller % larch::ControllersPerAddressByte);
    wire::PutBE16(&Packet[10], Slice.Packet);
    wire::PutData(Packet, larch::DataOffset, larch::SliceBytes, Data);
}
