/*
 * Picks the family that serves a send mode from a table of mode ranges and gives the family starts
 * their shared parts: the ready or refused result, controller names, broadcast hosts and the
 * wiring of a master converter. The pipeline calls the entry's start, then launches the result or
 * reports its refusal. Nothing here keeps state between calls.
 */
#include "OutputFamily.h"

#include "AlderOutput.h"
#include "AspenOutput.h"
#include "BirchOutput.h"
#include "ConvertWiring.h"
#include "LEDControlIntf.h"
#include "LarchOutput.h"
#include "MainFormServices.h"
#include "VrLEDChipHelper.h"

namespace {

// The serial sending card's windows are laid out as Birch frames.
constexpr TSendModeEntry kSendModes[] = {
    {smSerial, smSerial, StartBirchOutput, false, true},
    {smBirch, smBirch, StartBirchOutput, false, true},
    {smBirchFirst, smBirchLast, StartBirchOutput, false, true},
    {smAlder, smAlder, StartAlderOutput, true, false},
    {smAspen, smAspen, StartAspenOutput, true, false},
    {smLarch, smLarch, StartLarchOutput, true, true},
};

}  // namespace

TOutputStart TOutputStart::Ready(std::unique_ptr<TConvertData> Converter, std::unique_ptr<TSendData> Sender,
                                 int32_t MinPeriod)
{
    TOutputStart start;
    start.Converter = std::move(Converter);
    start.Sender = std::move(Sender);
    start.MinPeriod = MinPeriod;
    return start;
}

// Converter and Sender are not filled in here, so the refusal has to be checked before the result
// is launched.
TOutputStart TOutputStart::Refuse(QString Message)
{
    TOutputStart start;
    start.Refusal = std::move(Message);
    return start;
}

const TSendModeEntry* FindSendMode(int32_t Mode)
{
    // Both ends of a range belong to it, and the first match wins.
    for (const TSendModeEntry& e : kSendModes)
        if (Mode >= e.FirstMode && Mode <= e.LastMode)
            return &e;
    return nullptr;
}

QString ControllerText(const TLEDControl* Control, int32_t Index)
{
    if (Control && !Control->DisplayName.isEmpty())
        return Control->DisplayName;
    if (Control && !Control->Name.isEmpty())
        return Control->Name;
    // Index counts from 0, the text from 1: an unnamed controller at index 0 reads "C1".
    return QStringLiteral("C%1").arg(Index + 1);
}

QStringList SubnetHosts(const TLEDControlHelper& Doc, uint8_t Model)
{
    QStringList hosts;
    const TLEDControl* first = Doc.GetControlCount() > 0 ? Doc.GetControl(0) : nullptr;
    // The first controller alone decides for the whole document. With three controllers the list
    // holds the same broadcast address three times, one entry per controller.
    if (IsNetworkMaster(first) && first->ModelCode == Model)
        for (int32_t c = 0; c < Doc.GetControlCount(); ++c)
            hosts << QString::fromLatin1(aspen::SyncHost);  // the masters' subnet broadcast
    return hosts;
}

uint8_t FirstChipCode(const TArrayofArrayofInteger& Codes)
{
    return !Codes.empty() && !Codes.front().empty() ? static_cast<uint8_t>(Codes.front().front()) : 0;
}

bool WireMasters(TConvertDataAlder& Conv, const TLEDControlHelper& Doc, const TMainFrmSettings& Settings,
                 TArrayofArrayOfArrayOfPoint Points, TArrayofArrayofInteger Counts, bool Exact, QString& Refusal)
{
    // A refused mapping returns before the codes, maps and gamma are set, which leaves Conv only
    // partly wired.
    if (!Conv.SetMapping(std::move(Points), std::move(Counts), Exact, &Refusal))
        return false;
    Conv.PortCodes = BuildPortCodes(Doc);
    Conv.NodeCodes = BuildNodeCodes(Doc);
    // Every master family gets the channel maps; channel-map ports would stay black without.
    Conv.ChannelMaps = BuildChannelMaps(Doc.RGBDatas);
    Conv.Gamma = Settings.Gammaed;
    return true;
}

bool WireMasters(TConvertDataAlder& Conv, const TLEDControlHelper& Doc, const TMainFrmSettings& Settings,
                 QString& Refusal)
{
    return WireMasters(Conv, Doc, Settings, BuildMasterPoints(Doc, static_cast<float>(Settings.CopyModeScale)),
                       BuildMasterCounts(Doc), false, Refusal);
}
