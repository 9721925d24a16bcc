/*
 * Carries out the controller commands over UDP: parameters, address, mapping and firmware. A
 * transfer clears the shared abort flag, works out its target addresses, and runs a lead-in that
 * takes the gauge up to a share P of its range. The payload packets and the waits after them
 * follow, then the gauge is hidden. Packets leave through Send, and cancelling works by looking at
 * the output's abort flag between steps, so a cancelled transfer may already have sent part of its
 * data.
 */
#include "ControllerCommands.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>

#include "AspenWire.h"
#include "CedarWire.h"
#include "CommandHost.h"
#include "Convert.h"
#include "Numbers.h"
#include "ParamBlocks.h"
#include "ResourceStrings.h"
#include "SendMode.h"
#include "SetupToolServices.h"
#include "UdpSocketClient.h"
#include "VrLEDChipHelper.h"
#include "sysTool.h"

const QString& SInfo = glimora::ResString(rs::SInfo);
const QString& SWarning = glimora::ResString(rs::SWarning);
const QString& SParamRGB = glimora::ResString(rs::SParamRGB);
const QString& SParamSetupIP = glimora::ResString(rs::SParamSetupIP);
const QString& SParamSculpt = glimora::ResString(rs::SParamSculpt);
const QString& SParamIC = glimora::ResString(rs::SParamIC);
const QString& SNoLine = glimora::ResString(rs::SNotLine);
const QString& SSetupIP = glimora::ResString(rs::SSetupIP);
const glimora::TUiString SSetupIPFail("TParamFrm", "Birch IP 设置失败");
const QString& SSetupParamOK = glimora::ResString(rs::SSetupParamOK);
const glimora::TUiString SSetupParamFail("TParamFrm", "参数设置失败");
const QString& SSendFail = glimora::ResString(rs::SSendFail);
const QString& SUpdateBirchICOK = glimora::ResString(rs::SUpdateBirchICOK);
const QString& SUpdateBirchICFail = glimora::ResString(rs::SUpdateBirchICFail);
const QString& SUpdateICOK = glimora::ResString(rs::SUpdateICOK);
const QString& SUpdateICFail = glimora::ResString(rs::SUpdateICFail);

namespace {

// CalcProgressSteps counts in units of 40 ms, so a lead-in of LeadSteps rounds lasts the intended
// time only while this has the same value.
constexpr int32_t LeadInStepMs = 40;
constexpr int32_t NeighborSettleMs = 20;
constexpr int32_t RequestWaitMs = 1000;
constexpr int32_t ConfirmPackets = 10;
constexpr int32_t ConfirmGapMs = 40;
const QString kBroadcast = QString::fromLatin1(birch::BroadcastHost);
const QString kAspenHost = QString::fromLatin1(aspen::SyncHost);

// Units that take parameters one by one: a first master of model 19 counts its sub-controllers.
int32_t ParamTargets(const TLEDControlHelper* doc)
{
    // SendDataByNet treats 0 like a single unit and sends straight to the host it was given.
    if (!doc || doc->GetControlCount() == 0)
        return 0;
    if (auto* m = dynamic_cast<TMasterControl*>(doc->GetControl(0)); m && m->ModelCode == 19)
        return m->SubCount();
    return doc->GetControlCount();
}

// The gauge after step I of N: from P (the lead-in's share) up to 100.
int32_t Spread(int32_t p, int32_t i, int32_t n)
{
    // With p = 40 and n = 4 the steps show 40, 60, 80 and 100.
    return p + static_cast<int32_t>(glimora::DelphiRound(double(i) * (100 - p) / (n - 1)));
}

}  // namespace

// Compares the first three octets and ignores the base's last one: a last octet of 254 passes, 255
// does not.
bool SameSubnetBelow255(const QString& ip, const uint8_t base[4])
{
    uint8_t o[4];
    return ParseIPv4Octets(ip, o) && o[0] == base[0] && o[1] == base[1] && o[2] == base[2] && o[3] < 255;
}

// Where the packets of a command go.
struct TControllerCommands::TRoute {
    // Blank entries are skipped when sending. RunLeadIn connects to the first entry, so a route
    // given to it must have one.
    QStringList Hosts;
    uint16_t Port = cedar::Port;
};

TControllerCommands::TControllerCommands(ICommandResults& Results, ICommandOutput& Output, ICommandUI& UI,
                                         const TCommandScope& Scope, SystemActions& Actions)
    : m_results(Results), m_output(Output), m_ui(UI), m_scope(Scope), m_actions(Actions)
{
}

bool TControllerCommands::Aborted() const { return m_output.Aborted(); }

// Returns false when cut short. Callers that ignore this must look at Aborted() before they report
// success.
bool TControllerCommands::Wait(int32_t Milliseconds)
{
    return WaitAbortable(m_ui, [this] { return Aborted(); }, Milliseconds);
}

TProgressSteps TControllerCommands::ProgressSteps() const { return CalcProgressSteps(m_scope.FormSettings); }

bool TControllerCommands::Send(TUdpSocketClient& Client, std::span<const uint8_t> Packet, const QString& Host,
                               uint16_t Port)
{
    if (Monitor)
        Monitor->Packet(Client.Handle(), Host, Port, Packet);
    // 0 is a datagram the network dropped; only -1 (closed socket, bad address) fails.
    return Client.SendTo(Packet, Host, 0, Port) >= 0;
}

// Stops at the first failing host, so the hosts after it do not get this packet. A route of blank
// hosts counts as sent.
bool TControllerCommands::SendAll(TUdpSocketClient& Client, std::span<const uint8_t> Packet, const TRoute& Route)
{
    for (const QString& host : Route.Hosts)
        if (!host.isEmpty() && !Send(Client, Packet, host, Route.Port))
            return false;
    return true;
}

TControllerCommands::TAddressCheck TControllerCommands::UnitAddressList(const QString& Base, QStringList& List) const
{
    // List is filled only when the result is Ok; on a refusal the caller is left with an empty
    // one.
    List.clear();
    std::unique_ptr<QStringList> list = m_scope.Document ? m_scope.Document->GetIPList(Base) : nullptr;
    if (!list)
        return TAddressCheck::Missing;
    uint8_t base[4];
    if (!ParseIPv4Octets(Base, base))
        return TAddressCheck::Missing;
    // The list counts on past .254 into the broadcast address and the next network; no unit
    // can be reached there.
    for (const QString& ip : *list)
        if (!ip.isEmpty() && !SameSubnetBelow255(ip, base))
            return TAddressCheck::PastEnd;
    // Blank entries are kept, so that an index into the list still stands for the same unit.
    List = *list;
    return TAddressCheck::Ok;
}

// The result is false whatever the check says, so a caller can return it directly as its own
// failure.
bool TControllerCommands::RefuseAddresses(TAddressCheck Check, const QString& FailText)
{
    if (Check != TAddressCheck::PastEnd)
        return Fail(FailText);
    // The range warning of the parameter records says what is wrong; no second box.
    m_ui.ProcessMessages();
    m_ui.ShowMessage(SIPMaxStr, SWarning);
    return false;
}

void TControllerCommands::EnsureNeighbors(const QString& StartIP, int32_t Count, bool ClearFirst)
{
    // When the check finds the entries in place, neither the change nor the pause after it is
    // needed.
    if (CheckStaticNeighbors(m_actions, StartIP, Count))
        return;
    SetStaticNeighbors(m_actions, StartIP, Count, ClearFirst);
    m_ui.Sleep(NeighborSettleMs);
}

void TControllerCommands::SetStatus(const QString& Text)
{
    if (m_scope.Progress)
        m_scope.Progress->SetStatusText(Text);
}

void TControllerCommands::ShowResult(bool Ok, const QString& OkText, const QString& FailText, bool AutoClose)
{
    // The timer must be armed first: ShowMessage is modal and returns only once the box is closed.
    if (AutoClose)
        m_results.AutoCloseMessageBox(SInfo, ResultBoxMs);
    const QString& text = Ok ? OkText : FailText;
    if (m_results.ShowsResult() && !text.isEmpty())
        m_ui.ShowMessage(text, SInfo);
}

bool TControllerCommands::Fail(const QString& Text, bool AutoClose)
{
    ShowResult(false, {}, Text, AutoClose);
    return false;
}

// --- lead-ins ------------------------------------------------------------------------------------

bool TControllerCommands::RunLeadIn(const TRoute& Route, size_t PacketSize, uint8_t Even, uint8_t Odd, int32_t Start,
                                    int32_t Span, TUdpSocketClient& Client, int32_t Steps)
{
    // Only the first byte changes from round to round; the rest of the packet stays zero.
    std::vector<uint8_t> packet(PacketSize, 0);
    Client.SetBroadcast(true);
    Client.Connect(Route.Hosts.front(), Route.Port);
    for (int32_t k = 0; k < Steps; ++k) {
        if (Aborted())
            return false;
        // Rounds 0, 2, 4 carry Even and rounds 1, 3, 5 carry Odd.
        packet[0] = k % 2 == 0 ? Even : Odd;
        if (!SendAll(Client, packet, Route))
            return false;
        // The last round shows a little less than Start + Span; the caller's own progress goes on
        // from there.
        SetGaugeProgress(m_scope.Progress, Start + glimora::MulDiv(k, Span, Steps));
        m_ui.Sleep(LeadInStepMs);
        m_ui.ProcessMessages();
    }
    return !Aborted();
}

// Goes to the broadcast host even when the command that follows is meant for a single address.
bool TControllerCommands::LeadIn(int32_t Start, int32_t Span, TUdpSocketClient& Client, int32_t Steps)
{
    return RunLeadIn({{kBroadcast}, cedar::Port}, cedar::PacketSize, cedar::RequestCommand, cedar::LeadInCommand, Start,
                     Span, Client, Steps);
}

bool TControllerCommands::LeadInAspen(int32_t Start, int32_t Span, TUdpSocketClient& Client, int32_t Steps)
{
    return RunLeadIn({{kAspenHost}, aspen::Port}, aspen::PacketSize, aspen::LeadInEven, aspen::LeadInOdd, Start, Span,
                     Client, Steps);
}

bool TControllerCommands::ClearingLeadIn(TUdpSocketClient& Client, int32_t& P)
{
    const TProgressSteps steps = ProgressSteps();
    // P is the lead-in's share of the whole time: 60 lead steps and 20 clear steps give 75. It is
    // set before anything is sent, so the caller has a valid value even when the lead-in fails.
    P = glimora::MulDiv(steps.LeadSteps, 100, steps.LeadSteps + steps.ClearSteps);
    // Shown here but hidden by the caller, which must do so on failure as well.
    ShowGauge(m_scope.Progress, true);
    return LeadIn(0, P, Client, steps.LeadSteps);
}

// --- parameters ----------------------------------------------------------------------------------

bool TControllerCommands::SendParamsByNet(const QString& Host, int32_t Index, int32_t Value1, int32_t Value2,
                                          int32_t Value3, int32_t Value4)
{
    SetStatus(SParamRGB);
    std::vector<uint8_t> params;
    BuildRGBParams(Index, params);
    // Each value is cut to its low 8 bits, so 256 goes out as 0.
    return SendDataByNet(Host, params, static_cast<uint8_t>(Value1), static_cast<uint8_t>(Value2),
                         static_cast<uint8_t>(Value3), static_cast<uint8_t>(Value4));
}

bool TControllerCommands::SendDataByNet(const QString& Host, std::span<const uint8_t> Data, uint8_t Value1,
                                        uint8_t Value2, uint8_t Value3, uint8_t Value4)
{
    m_output.SetAborted(false);
    TCedarParams settings;
    settings.Byte5Value = Value1;
    // Value1 has a field of its own; the other three are stored in reverse order, Value4 first.
    settings.SettingBytes = {Value4, Value3, Value2};
    TCedarPacket packet = BuildCedarParamPacket(settings, Data);
    TUdpSocketClient client;
    client.SetActive(true);

    const int32_t units = ParamTargets(m_scope.Document);
    QStringList addresses;
    if (units > 1) {
        const TAddressCheck check = UnitAddressList(Host, addresses);
        // Refused before the lead-in, so no controller has been sent anything yet.
        if (check != TAddressCheck::Ok)
            return RefuseAddresses(check, SSendFail);
    }
    EnsureNeighbors(Host, units, true);

    int32_t p = 0;
    bool ok = ClearingLeadIn(client, p);
    if (ok) {
        PutGuardWord(packet);
        if (units > 1) {
            // All units get the same packet one after the other, and the waiting is done once for
            // all of them below. A blank address is passed over without ending the loop.
            for (int32_t i = 0; ok && i < units && i < addresses.size(); ++i)
                ok = addresses[i].isEmpty() || Send(client, packet, addresses[i], cedar::Port);
            // Rounds of 20 ms, so ClearRomms / 20 of them last about ClearRomms: 1000 ms make 50
            // rounds. ProgressRun does not look at the abort flag; the check after the gauge is
            // hidden does.
            if (ok)
                ProgressRun(m_ui, m_scope.Progress, p, 100 - p, m_scope.FormSettings.ClearRomms / 20);
        } else {
            // A single unit is waited for with an abortable wait, during which the gauge stays at
            // p.
            ok = Send(client, packet, Host, cedar::Port) && Wait(m_scope.FormSettings.ClearRomms);
        }
    }
    ShowGauge(m_scope.Progress, false);
    // Success shows no box, unlike the address, mapping and firmware commands; only a failure is
    // reported here.
    if (ok && !Aborted())
        return true;
    return Fail(SSendFail);
}

bool TControllerCommands::SendParamRequest(const QString& Host)
{
    std::vector<uint8_t> packet(cedar::PacketSize);
    BuildFilledPacket(cedar::RequestCommand, 0, packet);
    TUdpSocketClient client;
    client.SetActive(true);
    client.SetBroadcast(true);
    const bool ok = Send(client, packet, Host, cedar::Port);
    // The result only says whether the request was sent, not whether a controller answered. The
    // abort flag is not cleared in this method, so one that is still raised ends the wait at once.
    Wait(RequestWaitMs);
    return ok;
}

// --- IP setting ----------------------------------------------------------------------------------

bool TControllerCommands::SetBirchIPByNet(const QString& IP)
{
    m_output.SetAborted(false);
    m_ui.SetBusyCursor(true);
    SetStatus(SParamSetupIP);
    TLEDControlHelper* doc = m_scope.Document;
    const QString target = ResolveUnitIP(doc, IP);
    uint8_t base[4];
    const bool address = ParseIPv4Octets(IP, base);
    // An IP that does not parse gives the plain failure text, while one that parses but leads to a
    // target outside its subnet gives the range warning.
    if (!address || !SameSubnetBelow255(target, base)) {
        // The normal cursor must be back before RefuseAddresses shows its modal box.
        m_ui.SetBusyCursor(false);
        return RefuseAddresses(address ? TAddressCheck::PastEnd : TAddressCheck::Missing, SSetupIPFail);
    }

    TUdpSocketClient client;
    client.SetActive(true);
    int32_t p = 0;
    bool ok = ClearingLeadIn(client, p);
    if (ok) {
        TCedarPacket packet = BuildCedarIPPacket(target);
        PutGuardWord(packet);
        // Broadcast rather than sent to target, because the controller learns that address only
        // from this packet.
        ok = Send(client, packet, kBroadcast, cedar::Port);
    }
    if (ok) {
        // The controller has its address now; later commands aim at it.
        if (doc) {
            doc->HasAddress = 1;
            // Keeps IP, not the resolved target, since unit addresses are worked out from the base
            // that CommandTarget returns. It stays stored even if the confirmation below fails or
            // is cancelled.
            doc->AddressText = IP;
        }
        ProgressRun(m_ui, m_scope.Progress, p, 100 - p, ProgressSteps().ClearSteps);
    }
    ShowGauge(m_scope.Progress, false);

    if (ok) {
        const int32_t units = doc ? doc->GetNetDeviceCount() : 0;
        // Existing entries are not cleared first here, unlike in the parameter and mapping
        // transfers.
        if (units > 0)
            EnsureNeighbors(IP, units, false);
        std::vector<uint8_t> confirm(cedar::PacketSize);
        BuildFilledPacket(cedar::ConfirmCommand, 0xFF, confirm);
        // Ten packets with 40 ms after each, so about 400 ms in all. An abort during a wait makes
        // ok false and ends the loop.
        for (int32_t i = 0; ok && i < ConfirmPackets; ++i)
            ok = Send(client, confirm, kBroadcast, cedar::Port) && Wait(ConfirmGapMs);
    }
    m_ui.SetBusyCursor(false);
    ok = ok && !Aborted();
    ShowResult(ok, SSetupIP, SSetupIPFail, true);
    return ok;
}

// --- mapping upload ------------------------------------------------------------------------------

bool TControllerCommands::SendMappingByNet(const QString& Host, int32_t Width, int32_t Height)
{
    m_output.SetAborted(false);
    SetStatus(SParamSculpt);
    TUdpSocketClient client;
    client.RemoteHost = Host;
    client.RemotePort = cedar::Port;
    client.SetActive(true);

    TLEDControlHelper* doc = m_scope.Document;
    int32_t blocks = 0;
    bool small = false;
    if (!doc || !TSendMode(doc->GetOutputMode()).MappingBlocks(blocks, small))
        return Fail(SSetupParamFail);
    const double scale = m_scope.FormSettings.CopyModeScale;
    TBlockBytes mapping;
    // The setting picks the layout of the data. Only the second form falls back to an identity
    // mapping when the document yields no bytes; in port order an empty result leads to the
    // warning below.
    if (m_scope.FormSettings.NetOldSended) {
        mapping = BuildPortOrderMapping(*doc, scale);
    } else {
        mapping = BuildMappingData(*doc, scale);
        if (mapping.Ok() && mapping.Bytes.empty())
            mapping = BuildIdentityMapping(Width, Height, small);
    }
    if (!mapping.Ok())
        return Fail(SSetupParamFail);
    if (mapping.Bytes.empty()) {
        // Shown directly instead of through ShowResult, so it appears even when a batch suppresses
        // result boxes.
        m_ui.ShowMessage(SNoLine, SWarning);
        return false;
    }
    // Every unit takes whole blocks; a mapping that does not divide into them would lose its end.
    const size_t unitBytes = static_cast<size_t>(blocks) * cedar::MappingBytes;
    if (mapping.Bytes.size() % unitBytes != 0)
        return Fail(SSetupParamFail);
    // With 4 blocks per unit, a mapping of 12 * MappingBytes bytes is meant for 3 units.
    const int32_t units = static_cast<int32_t>(mapping.Bytes.size() / unitBytes);

    QStringList addresses;
    if (const TAddressCheck check = UnitAddressList(Host, addresses); check != TAddressCheck::Ok)
        return RefuseAddresses(check, SSetupParamFail);
    EnsureNeighbors(Host, units, true);

    int32_t p = 0;
    bool ok = ClearingLeadIn(client, p);
    const TMainFrmSettings& s = m_scope.FormSettings;
    // Blocks are the outer loop: each unit gets block b before block b + 1 starts, so one wait per
    // block serves all units instead of one per unit and block.
    for (int32_t b = 0; ok && b < blocks; ++b) {
        if (Aborted()) {
            ok = false;
            break;
        }
        for (int32_t j = 0; ok && j < units; ++j) {
            // The data lies unit after unit. With 4 blocks per unit, block 1 of unit 2 starts at
            // (1 + 2 * 4) = 9 times MappingBytes.
            const size_t at = static_cast<size_t>(b) * cedar::MappingBytes + static_cast<size_t>(j) * unitBytes;
            TCedarPacket packet = BuildCedarMappingPacket(
                static_cast<uint8_t>(b), std::span<const uint8_t>(mapping.Bytes).subspan(at, cedar::MappingBytes));
            // A unit without an address is left out, but its part of the mapping still counts in
            // the offsets of the units after it.
            if (j >= addresses.size() || addresses[j].isEmpty())
                continue;
            PutGuardWord(packet);
            ok = Send(client, packet, addresses[j], cedar::Port);
        }
        if (!ok)
            break;
        // The first block gets the long clearing wait, later ones the short one. An abort in here
        // is noticed at the top of the next round or, after the last block, below the loop.
        Wait(b == 0 ? s.ClearRomms : s.updateICms);
        SetGaugeProgress(m_scope.Progress, Spread(p, b, blocks));
    }
    if (ok)
        m_ui.DelayMicroseconds(s.packSleepus);
    ShowGauge(m_scope.Progress, false);
    // A cancelled upload gives the abort flag back, so the dialog's next step can run.
    const bool cancelled = Aborted();
    if (cancelled)
        m_output.SetAborted(false);
    ok = ok && !cancelled;
    ShowResult(ok, SSetupParamOK, SSetupParamFail, true);
    return ok;
}

// --- firmware ------------------------------------------------------------------------------------

bool TControllerCommands::FirmwareTransfer(std::span<const uint8_t> File, bool Aspen)
{
    m_output.SetAborted(false);
    // Offsets are 24 bits; an empty file is no firmware.
    if (File.empty() || File.size() > wire::MaxFirmwareBytes)
        return false;
    const TMainFrmSettings& s = m_scope.FormSettings;
    // Rounds up, so a file one byte longer than a whole number of blocks gets one more block.
    const int32_t k = static_cast<int32_t>((File.size() + wire::FirmwareBlockBytes - 1) / wire::FirmwareBlockBytes);
    const int32_t clears = k / 256;
    // Estimates the payload's time in 40 ms steps, the unit of LeadSteps. For 512 blocks, 20 ms
    // per block and 1000 ms per clear: (510 * 20 + 2 * 1000) / 40 = 305. The 64-bit products keep
    // large files with long waits from overflowing.
    const int32_t t =
        static_cast<int32_t>((int64_t(k - clears) * s.updateICms + int64_t(clears) * s.ClearRomms) / 40);
    const TProgressSteps steps = ProgressSteps();
    // If the lead-in also takes 305 steps, p is 50.
    const int32_t p = glimora::MulDiv(steps.LeadSteps, 100, steps.LeadSteps + t);

    TRoute route;
    size_t size = 0;
    uint8_t command = 0;
    if (Aspen) {
        // The Aspen controllers take their firmware on the sync host, whatever the device IP.
        route = {{kAspenHost}, aspen::Port};
        size = aspen::PacketSize;
        command = aspen::FirmwareCommand;
    } else {
        QStringList addresses;
        const TAddressCheck check = UnitAddressList(CommandTarget(m_scope), addresses);
        if (check != TAddressCheck::Ok) {
            // Only the range warning is shown here; the calling upgrade method adds its failure
            // box when it gets false.
            if (check == TAddressCheck::PastEnd)
                m_ui.ShowMessage(SIPMaxStr, SWarning);
            return false;
        }
        // One broadcast stands for all units while AllEnabled holds; otherwise each packet is sent
        // to the listed addresses in turn. The lead-in is broadcast in both cases.
        route.Hosts = m_scope.Document && !m_scope.Document->AllEnabled() ? addresses : QStringList{kBroadcast};
        size = cedar::PacketSize;
        command = cedar::FirmwareCommand;
    }

    TUdpSocketClient client;
    client.SetActive(true);
    client.SetBroadcast(true);
    ShowGauge(m_scope.Progress, true);
    bool ok = Aspen ? LeadInAspen(0, p, client, steps.LeadSteps) : LeadIn(0, p, client, steps.LeadSteps);
    std::vector<uint8_t> packet(size);
    for (int32_t block = 0; ok && block < k; ++block) {
        if (Aborted()) {
            ok = false;
            break;
        }
        // Cannot overflow, as the file size was checked against MaxFirmwareBytes above.
        const uint32_t offset = static_cast<uint32_t>(block) * wire::FirmwareBlockBytes;
        // Only the last block can be shorter than FirmwareBlockBytes.
        const size_t n = std::min<size_t>(wire::FirmwareBlockBytes, File.size() - offset);
        BuildFirmwarePacket(command, offset, File.subspan(offset, n), packet);
        ok = SendAll(client, packet, route);
        if (!ok)
            break;
        // Spread divides by k - 1, so a file of a single block leaves the gauge at p.
        if (k > 1)
            SetGaugeProgress(m_scope.Progress, Spread(p, block, k));
        // The long wait comes after the block that starts on a boundary has been sent. Offset 0 is
        // such a boundary, so the first block waits long too.
        Wait(offset % ClearBoundary == 0 ? s.ClearRomms : s.updateICms);
    }
    // The closing packet filled with 0xFF goes out only when each block was sent and nothing was
    // cancelled.
    if (ok && !Aborted()) {
        BuildFilledPacket(command, 0xFF, packet);
        ok = SendAll(client, packet, route);
        if (ok)
            Wait(2 * s.updateICms);
    }
    ShowGauge(m_scope.Progress, false);
    return ok && !Aborted();
}

// The host argument has no effect: FirmwareTransfer takes its addresses from the command's scope.
bool TControllerCommands::SendBirchICFileByNet(std::span<const uint8_t> File, const QString&)
{
    return FirmwareTransfer(File, false);
}

// The transfer goes to the Aspen sync host whatever host is passed in.
bool TControllerCommands::SendICFileByNet(std::span<const uint8_t> File, const QString&)
{
    return FirmwareTransfer(File, true);
}

// No value means the file could not be read. An empty file does give a value and is turned down by
// FirmwareTransfer instead.
std::optional<std::vector<uint8_t>> TControllerCommands::LoadFile(const QString& FileName) const
{
    QFile f(FileName);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = f.readAll();
    // readAll returns what it got up to an error, so without this check a truncated firmware could
    // be sent.
    if (f.error() != QFileDevice::NoError)
        return std::nullopt;
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

bool TControllerCommands::UpgradeBirchICByNet(const QString& FileName, const QString& Host)
{
    // A missing file ends the command without a box, while one that exists but cannot be read is
    // reported as a failed upgrade.
    if (!QFileInfo::exists(FileName))
        return false;
    const std::optional<std::vector<uint8_t>> file = LoadFile(FileName);
    m_output.SetAborted(false);
    SetStatus(SParamIC);
    // The transfer starts only if the file was read; *file would be invalid otherwise.
    const bool ok = file && SendBirchICFileByNet(*file, Host);
    ShowResult(ok, SUpdateBirchICOK, SUpdateBirchICFail, true);
    return ok;
}

bool TControllerCommands::UpgradeICByNet(const QString& FileName, const QString& Host)
{
    if (!QFileInfo::exists(FileName))
        return false;
    const std::optional<std::vector<uint8_t>> file = LoadFile(FileName);
    m_output.SetAborted(false);
    const bool ok = file && SendICFileByNet(*file, Host);
    // No closing timer is armed, so this box stays until the user closes it, unlike the one in
    // UpgradeBirchICByNet.
    ShowResult(ok, SUpdateICOK, SUpdateICFail, false);
    return ok;
}
