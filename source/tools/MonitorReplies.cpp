#include "MonitorReplies.h"

#include "ResourceStrings.h"
#include "UiText.h"

namespace {

uint32_t BE32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint16_t BE16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

QString Scaled(uint32_t v) { return QString::asprintf("%.2f", v / 1024.0); }

QString Alarm(uint32_t v)
{
    return v != 0 ? glimora::UiText("TPowerFrm", QStringLiteral("报警")) : glimora::ResString(rs::Snormal);
}

}  // namespace

TBirchPowers NoReplyPowers()
{
    TBirchPowers p{};
    for (TPowerState& s : p)
        s.Alarm1 = 1, s.Alarm2 = 1;
    return p;
}

std::array<uint8_t, powerwire::PacketSize> BuildPowerPacket(uint8_t command)
{
    std::array<uint8_t, powerwire::PacketSize> p{};
    p[0] = command;
    return p;
}

bool PowerChecksumOk(std::span<const uint8_t> data)
{
    if (data.size() <= 4)
        return false;
    const size_t n = data[2];
    if (n + 3 >= data.size())
        return false;
    uint8_t sum = powerwire::ChecksumSeed;
    for (size_t i = 1; i <= n + 2; ++i)
        sum = static_cast<uint8_t>(sum + data[i]);
    return data[n + 3] == static_cast<uint8_t>(~sum);
}

std::optional<TBirchPowers> ReadPowerReply(std::span<const uint8_t> data)
{
    if (!PowerChecksumOk(data) || data.size() < powerwire::ReplyMin || data[0] != powerwire::QueryCommand)
        return std::nullopt;
    TBirchPowers powers{};
    for (size_t k = 0; k < powerwire::Supplies; ++k) {
        const uint8_t* p = data.data() + powerwire::SupplyAt + powerwire::SupplyBytes * k;
        TPowerState& s = powers[k];
        s.OutputVoltage = BE32(p);
        s.OutputCurrent = BE32(p + 4);
        s.Alarm1 = BE32(p + 8);
        s.Alarm2 = BE16(p + 12);
        s.RunningHours = BE32(p + 14);
        s.OutputPower = BE32(p + 18);
        s.InputPower = BE32(p + 22);
        s.InputVoltage = BE32(p + 26);
        s.InputCurrent = BE32(p + 30);
        s.InputFrequency = BE32(p + 34);
        s.Efficiency = BE32(p + 38);
        s.OutputCurrentLimit = BE32(p + 42);
        s.AmbientTemperature = BE32(p + 46);
    }
    return powers;
}

QStringList PowerFieldTexts(const TPowerState& s)
{
    return {Scaled(s.OutputVoltage),
            Scaled(s.OutputCurrent),
            Alarm(s.Alarm1),
            Alarm(s.Alarm2),
            glimora::UiText("TPowerFrm", QStringLiteral("%1小时")).arg(static_cast<int32_t>(s.RunningHours)),
            Scaled(s.OutputPower),
            Scaled(s.InputPower),
            Scaled(s.InputVoltage),
            Scaled(s.InputCurrent),
            Scaled(s.InputFrequency),
            Scaled(s.Efficiency),
            Scaled(s.OutputCurrentLimit),
            Scaled(s.AmbientTemperature)};
}

TStateMaple NoReplyState()
{
    TStateMaple s;
    s.Ports.fill(2);
    return s;
}

std::array<uint8_t, statuswire::PacketSize> BuildStatusPacket(uint8_t command, uint8_t second)
{
    std::array<uint8_t, statuswire::PacketSize> p{};
    p[0] = command;
    p[1] = second;
    return p;
}

bool IsStatusReply(std::span<const uint8_t> data)
{
    if (data.size() <= 4)
        return false;
    const uint32_t tag = data[0] | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 | uint32_t(data[3]) << 24;
    return tag == statuswire::ReplyTag;
}

std::optional<TStateMaple> ReadStatusReply(std::span<const uint8_t> data)
{
    if (!IsStatusReply(data) || data.size() <= statuswire::StateBytes)
        return std::nullopt;
    std::array<uint8_t, statuswire::StateBytes> b{};
    for (size_t i = 0; i < b.size() && statuswire::StateAt + i < data.size(); ++i)
        b[i] = data[statuswire::StateAt + i];
    TStateMaple s;
    std::copy(b.begin(), b.begin() + 8, s.Ports.begin());
    s.Temperature = b[8];
    s.Voltage = b[9];
    s.Current = static_cast<uint16_t>(b[10] | b[11] << 8);
    return s;
}

QStringList StatusFieldTexts(const TStateMaple& s)
{
    QStringList t;
    for (uint8_t port : s.Ports)
        t << glimora::ResString(port == 1 ? rs::Snormal : rs::Sdamage);
    t << QString::number(s.Temperature) << QString::asprintf("%.2f", s.Voltage / 10.0) << QString::number(s.Current);
    return t;
}
