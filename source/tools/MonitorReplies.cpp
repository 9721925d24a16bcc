/*
 * Turns the packet data of the two monitors into grid texts and supplies stand-by values for a
 * controller that stayed silent. Those values go through the same text functions as real replies,
 * so a silent device shows up as alarms or damaged ports.
 */
#include "MonitorReplies.h"

#include "ResourceStrings.h"
#include "UiText.h"

namespace {

// The raw value counts 1024ths: 12288 gives "12.00" and 1536 gives "1.50".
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

QStringList StatusFieldTexts(const TStateMaple& s)
{
    QStringList t;
    for (uint8_t port : s.Ports)
        t << glimora::ResString(port == 1 ? rs::Snormal : rs::Sdamage);
    // Voltage comes in tenths, so 51 shows as "5.10".
    t << QString::number(s.Temperature) << QString::asprintf("%.2f", s.Voltage / 10.0) << QString::number(s.Current);
    return t;
}
