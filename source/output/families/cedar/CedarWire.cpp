/*
 * Each builder starts from a zeroed packet, puts its command in byte 0 and fills fixed offsets, so
 * bytes it does not set go out as zero. They share no state and can be called in any order.
 */
#include "CedarWire.h"

TCedarPacket BuildCedarIPPacket(const QString& IP)
{
    TCedarPacket p{};
    p[0] = cedar::IPCommand;
    uint8_t hw[6];
    if (IPToHardwareAddress(IP, hw)) {
        // The hardware address takes bytes 1 to 6, and the IP follows from byte 7.
        std::copy(hw, hw + 6, p.begin() + 1);
        IPToBytes(IP, false, &p[7]);
    }
    return p;
}

TCedarPacket BuildCedarMappingPacket(uint8_t Block, std::span<const uint8_t> Data)
{
    TCedarPacket p{};
    p[0] = cedar::MappingCommand;
    p[1] = 1;
    p[2] = 0;
    p[3] = Block;
    wire::PutData(p, cedar::MappingOffset, cedar::MappingBytes, Data);
    return p;
}

TCedarPacket BuildCedarParamPacket(const TCedarParams& Params, std::span<const uint8_t> Data)
{
    TCedarPacket p{};
    p[0] = cedar::ParamCommand;
    p[1] = 1;
    p[4] = Data.empty() ? Params.ChipByte : Data[0];
    p[5] = Params.Byte5Value;
    p[10] = Params.Byte10Value;
    std::copy(Params.SettingBytes.begin(), Params.SettingBytes.end(), p.begin() + 11);
    // The setting bytes end at 13, just before the data. Data[0] therefore appears twice, in byte
    // 4 and at the start of the data.
    wire::PutData(p, cedar::ParamDataOffset, cedar::PacketSize - cedar::ParamDataOffset, Data);
    return p;
}
