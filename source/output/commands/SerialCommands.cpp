/*
 * Drives a serial sending card: places its output window and sends gamma, parameters, mapping,
 * unit address and firmware through the host's TCommSendData. The public transfers take a
 * TTransfer busy mark first, get the port open, clear the output's abort flag and then write their
 * frames. Apart from gamma, they enclose the data between a start frame written several times and
 * one end frame. Cancels and lost ports meet in that same abort flag, which the waits and loops
 * read. SendICFileByComm takes no mark and opens no port, so it counts on UpgradeICByComm having
 * done both.
 */
#include "SerialCommands.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <algorithm>

#include "ControllerCommands.h"
#include "Convert.h"
#include "LEDView.h"
#include "Numbers.h"
#include "ParamBlocks.h"
#include "SendMode.h"
#include "SetupToolServices.h"
#include "ShellServices.h"
#include "VrLEDChipHelper.h"
#include "WireFormats.h"
#include "ResourceStrings.h"
#include "sysTool.h"

const QString& SNoCommPort = glimora::ResString(rs::SnotComError);
const QString& SCommPortInUse = glimora::ResString(rs::SExistsComError);
const QString SHdmiSuffix = QStringLiteral("[HDMI]");
const glimora::TUiString SCommWindowFailed("TParamFrm", "串口发送卡窗口发送失败");

namespace {

// Also the number of times a gamma frame is written, which has no start or end frame around it.
constexpr int32_t StartRepeats = 3;
constexpr int32_t WindowSettleMs = 20;
constexpr int32_t FinishWaitMs = 500;
constexpr int32_t IPProgressSteps = 750;     // 15 s for the card to pass the address on
// With the step length of the 15 s above (750 steps, so 20 ms each) this makes 1.5 s, the 1500 in
// the mapping's gauge share.
constexpr int32_t MappingTailSteps = 75;
constexpr int32_t FirmwareStartRounds = 1200;  // 12 s while the controllers erase
constexpr int32_t FirmwareStartStepMs = 10;
// 100 percent times FirmwareStartMs, so dividing it by the whole duration in milliseconds gives
// the start phase's percentage directly.
constexpr int32_t FirmwareStartShare = 1200000;
constexpr int32_t FirmwareStartMs = 12000;
constexpr uint8_t FirmwareLeadByte = 53;
constexpr uint8_t FirmwareBlockCommand = 32;
constexpr size_t RecordBytes = paramblock::RecordSize;

// Settings that time a transfer; a negative one counts as 0.
int32_t Ms(int32_t v) { return std::max(v, 0); }

int32_t DesktopWidth()
{
    // A program without a GUI application has no screen to ask, and a GUI one can be without a
    // primary screen; both give a width of 0.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return 0;
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().width() : 0;
}

// Rounds up for a non-negative a: 513 over 256 gives (513 + 255) / 256 = 3. A divisor of 0 or less
// gives 0 instead of a division error.
int64_t CeilDiv(int64_t a, int64_t b) { return b > 0 ? (a + b - 1) / b : 0; }

// The first 260 bytes of a firmware block: the command, the offset and 256 file bytes.
std::vector<uint8_t> FirmwareData(uint32_t Offset, std::span<const uint8_t> Block)
{
    // The builder gets room for the whole network packet with its guard word; the serial frame
    // carries only the head, so the tail is cut off afterwards.
    std::vector<uint8_t> packet(wire::GuardOffset + wire::GuardBytes);
    BuildFirmwarePacket(FirmwareBlockCommand, Offset, Block, packet);
    packet.resize(serial::IPDataBytes);
    return packet;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The window

TCommWindow CommWindowOf(ISerialHost& Host)
{
    // Example: a view of 1024 x 64 with a fold width of 512 becomes 512 x 128, two strips one
    // below the other. Expanding that to a width of 1920 spreads its 65536 pixels over 35 rows,
    // the last one partly filled.
    const TMainFrmSettings& s = Host.Settings();
    TCommWindow w;
    const TLEDView* view = Host.CurrentView();
    // The play form's position wins over the view's, while the size below comes from the view in
    // either case. With neither, the corner starts at 0,0.
    if (IPlayForm* play = Host.PlayForm())
        w.TopLeft = QPoint(play->Left(), play->Top());
    else if (view)
        w.TopLeft = QPoint(view->Rec.Left, view->Rec.Top);
    w.TopLeft += QPoint(s.HDMIOffsetX, s.HDMIOffsetY);
    // Negative sizes count as 0, and 64 bits keep the products below from overflowing before they
    // are narrowed.
    const int64_t width = view ? std::max(view->Rec.Width, 0) : 0;
    const int64_t height = view ? std::max(view->Rec.Height, 0) : 0;
    w.Width = static_cast<int32_t>(width);
    w.Height = static_cast<int32_t>(height);
    // A negative fold width folds nothing.
    if (s.LineWidth > 0) {
        w.Width = s.LineWidth;
        w.Height = static_cast<int32_t>(CeilDiv(width, s.LineWidth) * height);
    }
    // Expanded without a width has no shape to expand into: the window stays as it is.
    if (s.Expanded && s.ExpandWidth > 0) {
        const int64_t pixels = int64_t(w.Width) * w.Height;
        // Expanding also drops the HDMI offset added above, so the window starts exactly at the
        // desktop's origin.
        w.TopLeft = QPoint(0, 0);
        w.Width = s.ExpandWidth;
        w.Height = static_cast<int32_t>(CeilDiv(pixels, s.ExpandWidth));
    }
    return w;
}

bool OpenCommPort(ISerialHost& Host, ICommandUI& UI, bool ShowError, QString* Failure)
{
    const TMainFrmSettings& s = Host.Settings();
    // True here does not mean an open port: with sending off nothing is touched. Code that needs
    // the port has to check GetActive itself, as SendWindowByComm does.
    if (!s.SendDataed)
        return true;
    TCommSendData* comm = Host.CommSender();
    if (!comm)
        return false;
    // Even a working port is closed and opened again, so that the port name now in the settings
    // takes effect. This must not happen under a running transfer.
    comm->SetActive(false);
    comm->SetPortName(s.COMName);
    if (comm->SetActive(true))
        return true;
    // Only the caller that gets the claim reports the error, so failures that overlap do not stack
    // up boxes. The others return false and leave Failure as it was. The claim is given back below
    // once the error is cleared.
    if (Host.ClaimCommErrorReport()) {
        const int32_t error = comm->GetLastError();
        // An error of another kind has no text: no box appears and Failure, when given, receives
        // an empty string.
        const QString text = error == SerialNoPortError  ? SNoCommPort
                             : error == SerialInUseError ? SCommPortInUse
                                                         : QString();
        if (ShowError && !text.isEmpty()) {
            Host.AutoCloseMessageBox(SWarning, CommErrorBoxMs);
            UI.ShowMessage(text, SWarning);
        }
        if (Failure)
            *Failure = text;
        comm->ClearLastError();
        Host.EndCommErrorReport();
    }
    return false;
}

bool SendWindowByComm(ISerialHost& Host, ICommandUI& UI)
{
    // Does not open the port itself; it needs an active one and a current view to take the window
    // from.
    TCommSendData* comm = Host.CommSender();
    if (!comm || !comm->GetActive() || !Host.CurrentView())
        return false;
    const TCommWindow w = CommWindowOf(Host);
    TSerialFrame frame;
    TCommSendData::BuildWindowFrame(w.TopLeft, w.Width, frame, true, w.Height, DesktopWidth());
    const bool ok = comm->WriteFrame(frame);
    // The settle time passes after a failed write too, so the caller waits equally long either
    // way.
    UI.Sleep(WindowSettleMs);
    return ok;
}

bool SendCommWindow(ISerialHost& Host, ICommandUI& UI, bool ShowError, QString* Failure)
{
    // With sending off the card is left alone; that is what the user asked for.
    if (!Host.Settings().SendDataed)
        return true;
    // A running transfer refuses the window, because OpenCommPort would close the port between
    // that transfer's frames.
    TCommSendData* comm = Host.CommSender();
    if (!comm || comm->TransferRunning)
        return false;
    return OpenCommPort(Host, UI, ShowError, Failure) && SendWindowByComm(Host, UI);
}

// ---------------------------------------------------------------------------------------------
// Transfers

// Marks the sender busy for one transfer; a second one finds it busy and does not start.
class TSerialCommands::TTransfer {
public:
    explicit TTransfer(TCommSendData* Sender) : m_sender(Sender)
    {
        // The mark lives in the sender, not in this object, so SendCommWindow and other command
        // objects on the same sender see it too. A null sender counts as not started.
        m_started = m_sender && !m_sender->TransferRunning;
        if (m_started)
            m_sender->TransferRunning = true;
    }
    ~TTransfer()
    {
        // Only the object that set the mark clears it; a refused second transfer must not release
        // the first one's.
        if (m_started)
            m_sender->TransferRunning = false;
    }
    explicit operator bool() const { return m_started; }

private:
    TCommSendData* m_sender;
    bool m_started = false;
};

TSerialCommands::TSerialCommands(ISerialHost& Host, ICommandOutput& Output, ICommandUI& UI, const TCommandScope& Scope)
    : m_host(Host), m_output(Output), m_ui(UI), m_scope(Scope)
{
}

TCommSendData* TSerialCommands::Sender() const { return m_host.CommSender(); }

bool TSerialCommands::Aborted() const { return m_output.Aborted(); }

bool TSerialCommands::Wait(int32_t Milliseconds)
{
    return WaitAbortable(m_ui, [this] { return Aborted(); }, Ms(Milliseconds));
}

bool TSerialCommands::OpenCommPort(bool ShowError) { return ::OpenCommPort(m_host, m_ui, ShowError); }

bool TSerialCommands::IsCommLost()
{
    const TCommSendData* comm = Sender();
    const bool lost = !comm || !comm->GetActive();
    // A lost port stops the transfer; an open one does not undo a cancel.
    if (lost)
        m_output.SetAborted(true);
    // True for a cancel as well as for a lost port, so a sending loop needs just this one check.
    return m_output.Aborted();
}

bool TSerialCommands::RefreshCommWindow(bool ShowError)
{
    // When the output is not the serial one, the port is not opened and the result is false.
    return m_output.IsCommOutput() && SendCommWindow(m_host, m_ui, ShowError);
}

bool TSerialCommands::SendWindowByComm() { return ::SendWindowByComm(m_host, m_ui); }

bool TSerialCommands::Write(std::span<const uint8_t> Frame)
{
    // The sender is fetched from the host for each frame, so having none counts as a failed write.
    TCommSendData* comm = Sender();
    return comm && comm->WriteFrame(Frame);
}

bool TSerialCommands::WriteCommRepeated(std::span<const uint8_t> Frame, int32_t Count)
{
    // Stops at the first failed write; a Count of 0 writes nothing and succeeds.
    for (int32_t i = 0; i < Count; ++i)
        if (!Write(Frame))
            return false;
    return true;
}

bool TSerialCommands::WriteStart(uint8_t Command)
{
    TSerialFrame frame;
    TCommSendData::BuildStartFrame(Command, frame);
    return WriteCommRepeated(frame, StartRepeats);
}

bool TSerialCommands::WriteEnd(uint8_t Command)
{
    TSerialFrame frame;
    TCommSendData::BuildEndFrame(Command, frame);
    return Write(frame);
}

// The output kind is asked as well because OpenCommPort also succeeds with sending off. The port
// is opened first, whatever the answer to the second question is.
bool TSerialCommands::SerialReady() { return OpenCommPort(true) && m_output.IsCommOutput(); }

bool TSerialCommands::ReadyOrAbort()
{
    if (SerialReady())
        return true;
    // Leaves the abort flag set, so whoever reads it afterwards sees the command as stopped. Gamma
    // and SendDataByComm use SerialReady directly and leave the flag alone on this failure.
    m_output.SetAborted(true);
    return false;
}

void TSerialCommands::SetStatus(const QString& Text)
{
    if (m_scope.Progress)
        m_scope.Progress->SetStatusText(Text);
}

void TSerialCommands::ShowResult(bool Ok, const QString& OkText, const QString& FailText)
{
    // Asked for even when no box follows, since the switch and an empty text are checked only
    // afterwards.
    m_host.AutoCloseMessageBox(SInfo, ResultBoxMs);
    const QString& text = Ok ? OkText : FailText;
    if (m_host.ShowsResult() && !text.isEmpty())
        m_ui.ShowMessage(text, SInfo);
}

bool TSerialCommands::Warn(const QString& Text)
{
    // Returns false so that a caller can end with it in one statement. Unlike ShowResult, it
    // ignores the show-result switch.
    m_ui.ProcessMessages();
    m_ui.ShowMessage(Text, SWarning);
    return false;
}

// --- gamma ---------------------------------------------------------------------------------------

bool TSerialCommands::SendGammaByComm(uint8_t Channel, float GammaR, float GammaG, float GammaB)
{
    TTransfer transfer(Sender());
    if (!transfer)
        return false;
    TLEDControlHelper* doc = m_scope.Document;
    // Gamma goes out only when the document's own output mode is serial; the other transfers here
    // do not ask for that.
    if (!doc || !TSendMode(doc->GetOutputMode()).IsSerial() || !SerialReady())
        return false;
    m_output.SetAborted(false);
    TSerialFrame frame;
    TCommSendData::BuildGammaFrame(Channel, true, frame, GammaR, GammaG, GammaB);
    const bool ok = WriteCommRepeated(frame, StartRepeats);
    // The result of the wait is not needed: a cancel during it leaves the abort flag set, and the
    // return below reads that.
    Wait(FinishWaitMs);
    return ok && !Aborted();
}

// --- parameters (command 18) ---------------------------------------------------------------------

bool TSerialCommands::SendParamRecords(std::span<const uint8_t> Records, bool CheckLost)
{
    const TMainFrmSettings& s = m_scope.FormSettings;
    const int32_t start = Ms(s.UpdateICStartms), clear = Ms(s.ClearRomms);
    m_output.SetAborted(false);
    bool ok = WriteStart(serial::ParamCommand);

    // The start wait's share of the gauge: 3000 ms of start and 1000 ms of clear give 75, and the
    // clear wait then runs from 75 to 100. With both at 0 the check avoids a division by zero.
    const int32_t p = start + clear > 0 ? static_cast<int32_t>(int64_t(start) * 100 / (int64_t(start) + clear)) : 0;
    ICommandProgress* gauge = m_scope.Progress;
    ShowGauge(gauge, true);
    ProgressRun(m_ui, gauge, 0, p, start / ProgressStepMs);

    // Counts whole records; bytes left over at the end would not be sent.
    const size_t n = Records.size() / RecordBytes;
    TLEDControlHelper* doc = m_scope.Document;
    const std::unique_ptr<QStringList> list = doc ? doc->GetIPList(CommandTarget(m_scope)) : nullptr;
    // Every unit has its address, or the records would reach the wrong controllers.
    const bool matched = n > 0 && list && static_cast<size_t>(list->size()) == n;
    // A mismatch skips the records but not the frame: the start frame is already out, so the code
    // goes on to the closing wait and the end frame.
    ok = ok && matched;
    for (size_t i = 0; ok && i < n; ++i) {
        // A unit with an empty address is skipped, yet its record still counts, so the later
        // records stay paired with their own addresses.
        if (!(*list)[static_cast<qsizetype>(i)].isEmpty()) {
            TSerialFrame frame;
            TCommSendData::BuildDataFrame(serial::ParamCommand, Records.subspan(i * RecordBytes, RecordBytes), frame);
            ok = Write(frame);
        }
        if (CheckLost && IsCommLost())
            ok = false;
    }

    ProgressRun(m_ui, gauge, p, 100 - p, clear / ProgressStepMs);
    // WriteEnd stands before the && so that the end frame is written even after a failed record;
    // the other way round, the started command would stay open.
    ok = WriteEnd(serial::ParamCommand) && ok;
    ShowGauge(gauge, false);
    return ok;
}

bool TSerialCommands::SendDataByComm(std::span<const uint8_t> Data, int32_t Value1, int32_t Value2)
{
    TTransfer transfer(Sender());
    if (!transfer || !SerialReady())
        return false;
    TLEDControlHelper* doc = m_scope.Document;
    const TLEDView* view = m_host.CurrentView();
    if (!doc)
        return false;
    const TBlockBytes records = BuildDataBlocks(*doc, m_scope.Settings, view ? view->Rec.Left : 0, Value1, Value2,
                                                Data, view ? view->Rec.Top : 0);
    if (!records.Ok())
        return Warn(records.Error);
    // Without the lost-port check, a dropped port shows up here as a failed write and does not set
    // the abort flag.
    return SendParamRecords(records.Bytes, false) && !Aborted();
}

bool TSerialCommands::SendParamsByComm(const QString&, int32_t Value1, int32_t Value2)
{
    TTransfer transfer(Sender());
    if (!transfer)
        return false;
    if (!ReadyOrAbort())
        return false;
    SetStatus(SParamRGB + SHdmiSuffix);
    TLEDControlHelper* doc = m_scope.Document;
    const TLEDView* view = m_host.CurrentView();
    if (!doc)
        return false;
    const TBlockBytes records =
        BuildParamBlock(*doc, m_scope.Settings, view ? view->Rec.Left : 0, Value1, Value2, view ? view->Rec.Top : 0);
    if (!records.Ok())
        return Warn(records.Error);
    // Here the port is checked after every record, so losing it also sets the abort flag for
    // whoever reads that next.
    const bool ok = SendParamRecords(records.Bytes, true);
    Wait(FinishWaitMs);
    return ok && !Aborted();
}

// --- mapping (command 19) ------------------------------------------------------------------------

bool TSerialCommands::SendMappingByComm()
{
    TTransfer transfer(Sender());
    if (!transfer)
        return false;
    TLEDControlHelper* doc = m_scope.Document;
    if (!doc)
        return false;
    // Built before the port is opened, so a mapping that cannot be built changes neither the port
    // nor the abort flag.
    const TBlockBytes mapping = BuildMappingStream(*doc, m_scope.Settings);
    if (!mapping.Ok())
        return Warn(mapping.Error);
    if (mapping.Bytes.empty())
        return false;
    // The records go out per sub-controller of the first master; without one there is no round.
    const auto* master = doc->GetControlCount() > 0 ? dynamic_cast<TMasterControl*>(doc->GetControl(0)) : nullptr;
    const int32_t b = master ? master->SubCount() : 0;
    if (!SerialReady() || b <= 0) {
        m_output.SetAborted(true);
        return false;
    }
    SetStatus(SParamSculpt + SHdmiSuffix);
    m_output.SetAborted(false);
    bool ok = WriteStart(serial::MappingCommand);

    const TMainFrmSettings& s = m_scope.FormSettings;
    const int32_t start = Ms(s.UpdateICStartms), clear = Ms(s.ClearRomms), block = Ms(s.updateICms);
    // A round is one record for each sub-controller: 8 records for 4 sub-controllers make 2
    // rounds. An incomplete last round is not sent.
    const int64_t r = static_cast<int64_t>(mapping.Bytes.size() / (size_t(b) * RecordBytes));
    // Example: start 3000, clear 1000 and 10 rounds at a block time of 50 give 300000 / 6000 = 50
    // percent for the start wait. The constant 1500 also keeps the divisor above zero when the
    // settings are all 0.
    const int32_t p = static_cast<int32_t>(int64_t(start) * 100 / (int64_t(start) + clear + r * block + 1500));
    ICommandProgress* gauge = m_scope.Progress;
    ShowGauge(gauge, true);
    ProgressRun(m_ui, gauge, 0, p, start / ProgressStepMs);
    int32_t progress = p;

    const std::unique_ptr<QStringList> list = doc->GetIPList(CommandTarget(m_scope));
    const bool matched = r > 0 && list && list->size() == b;
    ok = ok && matched;
    const std::span<const uint8_t> bytes(mapping.Bytes);
    for (int64_t round = 0; ok && round < r; ++round) {
        for (int32_t i = 0; ok && i < b; ++i) {
            if ((*list)[i].isEmpty())
                continue;
            // Records lie round after round: with 4 sub-controllers, round 1 and i = 2 take record
            // 6. Skipped units keep their place in this count.
            TSerialFrame frame;
            TCommSendData::BuildDataFrame(serial::MappingCommand,
                                          bytes.subspan((size_t(round) * b + i) * RecordBytes, RecordBytes), frame);
            if (IsCommLost()) {
                ok = false;
                break;
            }
            ok = Write(frame);
            m_ui.Sleep(block);
        }
        // Checked again after the round, because the sleeps let a cancel or a port loss happen
        // since the last check, and skipped units are not checked at all.
        const bool lost = IsCommLost();
        if (!ok || lost) {
            ok = false;
            break;
        }
        // Only the first round is followed by the long clear time. A cancel during it is picked up
        // by the next round's check, or by the final return when there is just one round.
        if (round == 0)
            Wait(clear);
        // With p = 50 and 10 rounds, the last round (9) gives 50 + 45 = 95. The tail run below
        // starts from this value and fills the rest, also when the loop ended early.
        progress = p + glimora::MulDiv(static_cast<int32_t>(round), 100 - p, static_cast<int32_t>(r));
        SetGaugeProgress(gauge, progress);
    }

    ok = WriteEnd(serial::MappingCommand) && ok;
    // The window is sent again after the mapping, even when the mapping failed, and its own
    // failure counts against the result.
    ok = SendWindowByComm() && ok;
    ProgressRun(m_ui, gauge, progress, 100 - progress, MappingTailSteps);
    ShowGauge(gauge, false);
    return ok && !Aborted();
}

// --- IP setting (commands 1 and 5) ---------------------------------------------------------------

bool TSerialCommands::SetBirchIPByComm(const QString& IP)
{
    TTransfer transfer(Sender());
    if (!transfer)
        return false;
    if (!ReadyOrAbort())
        return false;
    TLEDControlHelper* doc = m_scope.Document;
    const QString target = ResolveUnitIP(doc, IP);
    uint8_t base[4];
    // The address as given must parse, since its octets are the network that the resolved target
    // is measured against next.
    if (!ParseIPv4Octets(IP, base)) {
        ShowResult(false, {}, SSetupIPFail);
        return false;
    }
    if (!SameSubnetBelow255(target, base))
        return Warn(SIPMaxStr);
    SetStatus(SParamSetupIP + SHdmiSuffix);
    m_output.SetAborted(false);
    bool ok = WriteStart(serial::SetupCommand);
    TSerialFrame frame;
    TCommSendData::BuildIPFrame(target, frame);
    ok = ok && Write(frame);
    // The card has the address only once the frame went out; later commands aim at it.
    if (ok && doc) {
        // The frame carried the resolved target, but the document keeps the address as it was
        // passed in.
        doc->HasAddress = 1;
        doc->AddressText = IP;
    }
    ICommandProgress* gauge = m_scope.Progress;
    ShowGauge(gauge, true);
    ProgressRun(m_ui, gauge, 0, 100, IPProgressSteps);
    ok = WriteEnd(serial::SetupCommand) && ok;
    ShowGauge(gauge, false);
    Wait(FinishWaitMs);
    ok = ok && !Aborted();
    ShowResult(ok, SSetupIP, SSetupIPFail);
    return ok;
}

// --- firmware (commands 1 and 6) -----------------------------------------------------------------

bool TSerialCommands::SendICFileByComm(std::span<const uint8_t> File, const QString& Host)
{
    // Offsets are 24 bits; an empty file is no firmware.
    if (File.empty() || File.size() > wire::MaxFirmwareBytes)
        return false;
    TLEDControlHelper* doc = m_scope.Document;
    // With all units enabled, or no document, a block goes out once, addressed to Host. Otherwise
    // it is repeated for every non-empty address in the list.
    const bool everyUnit = !doc || doc->AllEnabled();
    std::unique_ptr<QStringList> list;
    if (!everyUnit) {
        list = doc->GetIPList(CommandTarget(m_scope));
        // Nobody to send the blocks to: nothing starts.
        if (!list)
            return false;
    }
    const TMainFrmSettings& s = m_scope.FormSettings;
    const int32_t block = Ms(s.updateICms), clear = Ms(s.ClearRomms);
    // Example: 100000 bytes make 391 blocks, of which 391 / 256 = 1 is counted with the clear
    // time.
    const int64_t k = static_cast<int64_t>(CeilDiv(static_cast<int64_t>(File.size()), wire::FirmwareBlockBytes));
    const int64_t clears = k / 256;
    const int64_t t = (k - clears) * block + clears * clear;
    // With a block time of 10 and a clear time of 1000, those 391 blocks take 3900 + 1000 = 4900
    // ms, so the start phase gets 1200000 / 16900 = 71 percent. Times of 0 give the full 100.
    const int32_t q = static_cast<int32_t>(FirmwareStartShare / (t + FirmwareStartMs));

    bool ok = WriteStart(serial::SetupCommand);
    TSerialFrame frame;
    std::vector<uint8_t> lead(serial::IPDataBytes, 0);
    lead[0] = FirmwareLeadByte;
    TCommSendData::BuildIPDataFrame(Host, lead, frame);
    ok = ok && Write(frame) && !IsCommLost();
    if (!ok)
        return false;
    Wait(block);

    ICommandProgress* gauge = m_scope.Progress;
    ShowGauge(gauge, true);
    for (int32_t round = 0; round < FirmwareStartRounds; ++round) {
        // Returning from here leaves the gauge visible; UpgradeICByComm hides it whatever the
        // outcome. This check also catches a cancel made during the wait above.
        if (Aborted())
            return false;
        m_ui.Sleep(FirmwareStartStepMs);
        m_ui.ProcessMessages();
        // Dividing by the rounds less one makes the last round land exactly on q, where the block
        // phase takes over.
        SetGaugeProgress(gauge, static_cast<int32_t>(glimora::DelphiRound(double(q) * round / (FirmwareStartRounds - 1))));
    }

    for (int64_t b = 0; ok && b < k; ++b) {
        const uint32_t offset = static_cast<uint32_t>(b * wire::FirmwareBlockBytes);
        // The last block may be short: for 100000 bytes, block 390 starts at 99840 and holds 160
        // bytes.
        const size_t n = std::min<size_t>(wire::FirmwareBlockBytes, File.size() - offset);
        const std::vector<uint8_t> data = FirmwareData(offset, File.subspan(offset, n));
        if (everyUnit) {
            TCommSendData::BuildIPDataFrame(Host, data, frame);
            ok = Write(frame);
        } else {
            for (const QString& ip : *list) {
                if (ip.isEmpty())
                    continue;
                TCommSendData::BuildIPDataFrame(ip, data, frame);
                ok = Write(frame);
                // The block time passes after each address, on top of the wait that follows the
                // whole block. A cancel is noticed only once all addresses have had this block.
                m_ui.Sleep(block);
                if (!ok)
                    break;
            }
        }
        const bool lost = IsCommLost();
        if (!ok || lost)
            return false;
        // A single block would divide by zero, so it leaves the gauge at q. Otherwise the last
        // block reaches 100: with q = 71 and 391 blocks, 390 * 29 / 390 + 71.
        if (k > 1)
            SetGaugeProgress(gauge, static_cast<int32_t>(glimora::DelphiRound(double(b) * (100 - q) / (k - 1))) + q);
        // Offset 0 meets the condition too, so the first block is followed by the clear time, like
        // each later block that starts on a multiple of ClearBoundary.
        if (!Wait(offset % ClearBoundary == 0 ? clear : block))
            return false;
    }

    // The closing packet uses the block command with its offset and data bytes all 0xFF. It goes
    // to Host even when the blocks went to single units.
    std::vector<uint8_t> closing(serial::IPDataBytes, 0xFF);
    closing[0] = FirmwareBlockCommand;
    TCommSendData::BuildIPDataFrame(Host, closing, frame);
    ok = Write(frame);
    Wait(block);
    Wait(FinishWaitMs);
    ok = WriteEnd(serial::SetupCommand) && ok;
    ShowGauge(gauge, false);
    return ok && !Aborted();
}

bool TSerialCommands::UpgradeICByComm(const QString& FileName, const QString& Host)
{
    TTransfer transfer(Sender());
    if (!transfer)
        return false;
    if (!ReadyOrAbort())
        return false;
    // A missing file ends without a box, whereas one that cannot be read goes on to the failure
    // text.
    if (!QFileInfo::exists(FileName))
        return false;
    QFile f(FileName);
    std::vector<uint8_t> file;
    // The size is checked before reading, so an oversized file is never pulled into memory. An
    // empty one loads, but SendICFileByComm refuses it and the failure is shown.
    bool loaded = f.open(QIODevice::ReadOnly) && f.size() <= qint64(wire::MaxFirmwareBytes);
    if (loaded) {
        const QByteArray bytes = f.readAll();
        // readAll does not report an error through its result, so only the file's error state
        // tells a partial read from a complete one.
        loaded = f.error() == QFileDevice::NoError;
        file.assign(bytes.begin(), bytes.end());
    }
    SetStatus(SParamIC + SHdmiSuffix);
    m_output.SetAborted(false);
    const bool ok = loaded && SendICFileByComm(file, Host);
    const TCommSendData* comm = Sender();
    // The port is looked at again because IsCommLost also sets the abort flag for a lost port; the
    // flag alone could not tell that failure from the user's cancel.
    const bool lost = !comm || !comm->GetActive();
    ShowGauge(m_scope.Progress, false);
    // A cancel ends without a box; anything else that stopped the upgrade is a failure.
    const bool cancelled = !ok && !lost && Aborted() && loaded;
    if (!cancelled)
        ShowResult(ok, SUpdateBirchICOK, SUpdateBirchICFail);
    else
        m_host.AutoCloseMessageBox(SInfo, ResultBoxMs);
    Wait(FinishWaitMs);
    return ok;
}
