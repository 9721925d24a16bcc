/*
 * Answers from one constant table which family sends a mode and what that mode can do, and
 * prepares the converter of the network masters. The TSendMode questions look up their row through
 * FindSendMode and read one column, so a new mode is mainly a new row; where no row matches, they
 * answer no or none, except OffersOfflineExport, which only rules out Alder. An output start hands
 * its result back as a TOutputStart, either ready with converter and sender or refused with a
 * message. WireMasters loads mapping, codes, channel maps and gamma into a converter before it can
 * convert frames.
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

// Short names that keep the columns of the table below narrow enough to read.
constexpr TSendFamily kBirchFam = TSendFamily::Birch;
constexpr TSendFamily kAlderFam = TSendFamily::Alder;
constexpr TSendFamily kAspenFam = TSendFamily::Aspen;
constexpr TSendFamily kLarchFam = TSendFamily::Larch;
constexpr TPolledUnits kPollNone = TPolledUnits::None;
constexpr TPolledUnits kPollEvery = TPolledUnits::EveryController;
constexpr TPolledUnits kPollSubs = TPolledUnits::SubsOfFirst;
constexpr int32_t kSmall = SmallUnitBlocks;
constexpr int32_t kLarge = LargeUnitBlocks;

// One row per mode where the Birch models differ in their uploads, probes and SD cards. The serial
// sending card's windows are laid out as Birch frames.
// clang-format off
constexpr TSendModeEntry kSendModes[] = {
    // modes                     start             lamps  stretch pct   family     serial offline blocks polled
    {smSerial, smSerial,         StartBirchOutput, false, true,  false, kBirchFam, true,  true,  0,      kPollNone},
    {smBirch, smBirch,           StartBirchOutput, false, true,  false, kBirchFam, false, true,  kSmall, kPollSubs},
    {smBirchFirst, smBirchFirst, StartBirchOutput, false, true,  false, kBirchFam, false, true,  kSmall, kPollEvery},
    {5, 5,                       StartBirchOutput, false, true,  false, kBirchFam, false, true,  kLarge, kPollEvery},
    {6, 6,                       StartBirchOutput, false, true,  false, kBirchFam, false, true,  kLarge, kPollSubs},
    {7, 7,                       StartBirchOutput, false, true,  false, kBirchFam, false, true,  kLarge, kPollNone},
    {smBirchLast, smBirchLast,   StartBirchOutput, false, true,  false, kBirchFam, false, false, kLarge, kPollNone},
    {smAlder, smAlder,           StartAlderOutput, true,  false, true,  kAlderFam, false, false, 0,      kPollNone},
    {smAspen, smAspen,           StartAspenOutput, true,  false, false, kAspenFam, false, false, 0,      kPollNone},
    {smLarch, smLarch,           StartLarchOutput, true,  true,  false, kLarchFam, false, false, 0,      kPollNone},
};
// clang-format on

// A mode no family sends answers no to every question.
const TSendModeEntry* SendModeRow(TSendMode Mode) { return FindSendMode(Mode.Number()); }

// A mode without a row belongs to no family, so the null test comes before the comparison.
bool IsSendFamily(TSendMode Mode, TSendFamily Family)
{
    const TSendModeEntry* e = SendModeRow(Mode);
    return e && e->Family == Family;
}

}  // namespace

// Takes over converter and sender and leaves Refusal unset, which is what sets a ready start apart
// from a refused one.
TOutputStart TOutputStart::Ready(std::unique_ptr<TConvertData> Converter, std::unique_ptr<TSendData> Sender,
                                 int32_t MinPeriod)
{
    TOutputStart start;
    start.Converter = std::move(Converter);
    start.Sender = std::move(Sender);
    start.MinPeriod = MinPeriod;
    return start;
}

// Sets the message only; a refused start has no converter or sender to run.
TOutputStart TOutputStart::Refuse(QString Message)
{
    TOutputStart start;
    start.Refusal = std::move(Message);
    return start;
}

// Both ends of a row's range belong to it and the first matching row wins, so ranges should not
// overlap. The pointer leads into the constant table and stays valid; it is null for a mode
// without a row.
const TSendModeEntry* FindSendMode(int32_t Mode)
{
    for (const TSendModeEntry& e : kSendModes)
        if (Mode >= e.FirstMode && Mode <= e.LastMode)
            return &e;
    return nullptr;
}

bool TSendMode::IsSerial() const
{
    const TSendModeEntry* e = SendModeRow(*this);
    return e && e->Serial;
}

bool TSendMode::IsBirch() const { return IsSendFamily(*this, TSendFamily::Birch); }

// The serial sending card is listed in the Birch family because of its frame layout, so it has to
// be taken out here.
bool TSendMode::IsBirchNet() const { return IsBirch() && !IsSerial(); }

bool TSendMode::IsAlder() const { return IsSendFamily(*this, TSendFamily::Alder); }

bool TSendMode::IsAspen() const { return IsSendFamily(*this, TSendFamily::Aspen); }

bool TSendMode::KeepsPercentBrightness() const
{
    const TSendModeEntry* e = SendModeRow(*this);
    return e && e->PercentBrightness;
}

bool TSendMode::CanExportOffline() const
{
    const TSendModeEntry* e = SendModeRow(*this);
    return e && e->OfflineExport;
}

// The Alder controllers have no SD card; every other layout, one not yet wired included, shows the
// button.
bool TSendMode::OffersOfflineExport() const { return !IsAlder(); }

// Only the Aspen sub-controllers report their ports.
bool TSendMode::ReportsPortStatus() const { return IsAspen(); }

// On false neither output is touched, so the caller must not read them then. A block count of 0 in
// the table means that the mode has no mapping.
bool TSendMode::MappingBlocks(int32_t& Blocks, bool& Small) const
{
    const TSendModeEntry* e = SendModeRow(*this);
    if (!e || e->MappingBlocks == 0)
        return false;
    Blocks = e->MappingBlocks;
    // Small is derived from the block count and has no column of its own: mode 5, with
    // LargeUnitBlocks, gives false.
    Small = e->MappingBlocks == SmallUnitBlocks;
    return true;
}

TPolledUnits TSendMode::PolledUnits() const
{
    const TSendModeEntry* e = SendModeRow(*this);
    // An unknown mode polls nothing.
    return e ? e->PolledUnits : TPolledUnits::None;
}

// Prefers the display name, then the name, then a number counted from 1, so index 0 without a
// control reads C1. Control may be null.
QString ControllerText(const TLEDControl* Control, int32_t Index)
{
    if (Control && !Control->DisplayName.isEmpty())
        return Control->DisplayName;
    if (Control && !Control->Name.isEmpty())
        return Control->Name;
    return QStringLiteral("C%1").arg(Index + 1);
}

// Lists the same broadcast host once per controller, so the list lines up with the controller
// indices. Only the first controller is checked against Model; if it does not match, the list is
// empty.
QStringList SubnetHosts(const TLEDControlHelper& Doc, uint8_t Model)
{
    QStringList hosts;
    const TLEDControl* first = Doc.GetControlCount() > 0 ? Doc.GetControl(0) : nullptr;
    // first is null in an empty document, so IsNetworkMaster must answer false for null before
    // ModelCode is read.
    if (IsNetworkMaster(first) && first->ModelCode == Model)
        for (int32_t c = 0; c < Doc.GetControlCount(); ++c)
            hosts << QString::fromLatin1(aspen::SyncHost);  // the masters' subnet broadcast
    return hosts;
}

// Returns 0 when there is no first controller or it has no ports. Only the low eight bits of the
// code are kept: 0x123 becomes 0x23.
uint8_t FirstChipCode(const TArrayofArrayofInteger& Codes)
{
    return !Codes.empty() && !Codes.front().empty() ? static_cast<uint8_t>(Codes.front().front()) : 0;
}

bool WireMasters(TConvertDataAlder& Conv, const TLEDControlHelper& Doc, const TMainFrmSettings& Settings,
                 TArrayofArrayOfArrayOfPoint Points, TArrayofArrayofInteger Counts, bool Exact, QString& Refusal)
{
    // The mapping goes first because it is the only step that can refuse. On a refusal the codes,
    // maps and gamma of Conv stay as they were, and Refusal is handed to SetMapping for the
    // reason.
    if (!Conv.SetMapping(std::move(Points), std::move(Counts), Exact, &Refusal))
        return false;
    Conv.PortCodes = BuildPortCodes(Doc);
    // Decides the path of ConvertFrame: an empty result converts by port, anything else by node.
    Conv.NodeCodes = BuildNodeCodes(Doc);
    // Every master family gets the channel maps; channel-map ports would stay black without.
    Conv.ChannelMaps = BuildChannelMaps(Doc.RGBDatas);
    Conv.Gamma = Settings.Gammaed;
    return true;
}

bool WireMasters(TConvertDataAlder& Conv, const TLEDControlHelper& Doc, const TMainFrmSettings& Settings,
                 QString& Refusal)
{
    // The usual wiring: points and counts come from the document itself, the points built with the
    // copy mode scale, and the mapping is not asked to be exact.
    return WireMasters(Conv, Doc, Settings, BuildMasterPoints(Doc, static_cast<float>(Settings.CopyModeScale)),
                       BuildMasterCounts(Doc), false, Refusal);
}
