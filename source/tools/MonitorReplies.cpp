#include "MonitorReplies.h"

#include "ResourceStrings.h"
#include "UiText.h"

namespace {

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
