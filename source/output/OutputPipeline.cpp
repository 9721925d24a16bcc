/*
 * Runs frame output for the layout document's send mode: it picks a family start, builds that
 * family's converter and sender, and drives them with two threads. The conversion thread has the
 * main thread capture the play window, scales the copy to the document's grid, balances and
 * converts it, and hands the stream to the sender, which the send thread runs. A work gate (an
 * open flag and a count of running cycles) decides when those objects may be replaced or freed. A
 * start therefore pauses the threads, closes the gate and frees the old objects before it installs
 * new ones and reopens the gate. A stop blanks the output first, then pauses the threads and
 * closes the gate. Starts requested while a stop is in progress are kept and carried out at its
 * end.
 */
#include "OutputPipeline.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMetaObject>
#include <QPixmap>
#include <QScreen>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <thread>

#include "Convert.h"
#include "ConvertWiring.h"
#include "DebugUtils.h"
#include "LEDControlIntf.h"
#include "LEDView.h"
#include "LayoutServices.h"
#include "MainFormServices.h"
#include "Numbers.h"
#include "QvThread.h"
#include "Resamplers.h"
#include "ShellServices.h"
#include "VrLEDChipHelper.h"
#include "WhiteBalance.h"

namespace {

// How long a normal stop keeps the threads running on black. At a 40 ms sending period that leaves
// time for about seven frames.
constexpr int32_t StopBlankMs = 300;
// Sending periods: the Birch controllers take a frame every 20 ms, the others every 40 ms.
constexpr int32_t BirchMinPeriod = 20;
constexpr int32_t NetMinPeriod = 40;
// Upper limit for a period worked out from the program's speed, so a very slow program still
// refreshes its controllers.
constexpr int32_t MaxAutoPeriod = 200;
// Upper limit for the send thread's interval when a start names its own period.
constexpr int32_t MaxSendPeriod = 1000;
// How often a cycle waiting for the run event looks at the work gate, and so about the longest
// such a cycle holds up CloseWork.
constexpr int32_t RunEventPollMs = 20;
const char* const kAspenHost = "192.168.1.255";
const char* const kDefaultCommandTarget = "192.168.1.20";

// Orders the capture call's closure, written by the conversion thread, before the main thread
// reads it. Qt's event queue orders them too, but with locks ThreadSanitizer cannot see.
std::mutex g_captureHandOver;

// The serial mode is not counted here; StartByMode adds it to the Birch path itself.
bool IsBirchMode(int32_t mode) { return mode == smBirch || (mode >= smBirchFirst && mode <= smBirchLast); }

// Does nothing off the main thread. On it, handlers run inside this call and may start or stop the
// output again, which is why stops are guarded by m_stopping.
void LetMessagesRun()
{
    if (QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread())
        QCoreApplication::processEvents();
}

void SleepMs(int32_t ms)
{
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Accepts a null controller. The index counts from 0 and the text from 1, so index 0 without any
// name gives "C1".
QString ControllerText(const TLEDControl* c, int32_t index)
{
    if (c && !c->DisplayName.isEmpty())
        return c->DisplayName;
    if (c && !c->Name.isEmpty())
        return c->Name;
    return QStringLiteral("C%1").arg(index + 1);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Canvas scaler

void TCanvasScaler::Prepare(const TBitmap32& Source, const TBitmap32& Dest)
{
    const int32_t sw = Source.Width(), sh = Source.Height(), dw = Dest.Width(), dh = Dest.Height();
    // The tables depend on the two sizes and the resampler alone, so they are kept from frame to
    // frame until one of these changes.
    if (sw == m_sw && sh == m_sh && dw == m_dw && dh == m_dh && Source.Resampler == m_kind)
        return;
    m_sw = sw, m_sh = sh, m_dw = dw, m_dh = dh, m_kind = Source.Resampler;
    // The same sample positions as StretchTransfer: the source pixel under each destination
    // centre, or the two neighbours of that centre with the weight of the second in 1/256.
    auto nearest = [](int64_t i, int64_t n, int64_t m) {
        // Integer form of (i + 0.5) * m / n, rounded down. Scaling 5 source pixels to 2, i = 0
        // gives 5 / 4 = 1 and i = 1 gives 15 / 4 = 3.
        return static_cast<int32_t>(std::min((2 * i + 1) * m / (2 * n), m - 1));
    };
    auto taps = [](int64_t n, int64_t m) {
        std::vector<TTap> t(static_cast<size_t>(n));
        for (int64_t i = 0; i < n; ++i) {
            // The position is in 1/256 source pixels, and the 128 taken off moves it from pixel
            // edges to pixel centres. Scaling 2 pixels to 4, i = 1 gives 192 - 128 = 64: index 0,
            // next 1, weight 64.
            int64_t pos = ((2 * i + 1) * m * 256) / (2 * n) - 128;
            // The outer destination centres can fall outside the source centres. Scaling 2 pixels
            // to 4, i = 0 gives -64, raised to 0, and i = 3 gives 320, lowered to 256, so the
            // border pixel is repeated.
            pos = std::clamp<int64_t>(pos, 0, (m - 1) * 256);
            const int32_t index = static_cast<int32_t>(pos >> 8);
            // At the last source pixel the second neighbour is that pixel again, so Scale does not
            // read past the row or the bitmap.
            t[static_cast<size_t>(i)] = {index, static_cast<int32_t>(std::min<int64_t>(index + 1, m - 1)),
                                         static_cast<uint32_t>(pos & 255)};
        }
        return t;
    };
    // Both kinds of table are cleared, so those of the former resampler do not linger.
    m_xs.clear(), m_ys.clear(), m_xTaps.clear(), m_yTaps.clear();
    if (m_kind == rkLinear) {
        m_xTaps = taps(dw, sw);
        m_yTaps = taps(dh, sh);
    } else {
        m_xs.resize(static_cast<size_t>(dw));
        for (int32_t x = 0; x < dw; ++x)
            m_xs[static_cast<size_t>(x)] = nearest(x, dw, sw);
        m_ys.resize(static_cast<size_t>(dh));
        for (int32_t y = 0; y < dh; ++y)
            m_ys[static_cast<size_t>(y)] = nearest(y, dh, sh);
    }
}

namespace {

// Blends a and b, with w the share of b in 1/256. A channel of 100 and one of 200 with w = 64 give
// (100 * 192 + 200 * 64) >> 8 = 125.
inline TColor32 Lerp(TColor32 a, TColor32 b, uint32_t w)
{
    const uint32_t iw = 256 - w;
    // Two channels are blended per multiplication, each with 16 bits of room. The weights add up
    // to 256, so a channel reaches at most 255 * 256 = 65280 and does not carry into its
    // neighbour.
    const uint32_t rb = ((a & 0x00FF00FF) * iw + (b & 0x00FF00FF) * w) >> 8;
    const uint32_t ag = (((a >> 8) & 0x00FF00FF) * iw + ((b >> 8) & 0x00FF00FF) * w) >> 8;
    return (rb & 0x00FF00FF) | ((ag & 0x00FF00FF) << 8);
}

}  // namespace

// Fills Dest from Source at Dest's size. It picks the cheapest route: a plain copy for equal
// sizes, otherwise the tables from Prepare, with the general routine for draw modes other than
// opaque.
void TCanvasScaler::Scale(const TBitmap32& Source, TBitmap32& Dest)
{
    // Prepare divides by the destination size and clamps to the source size minus one, so neither
    // may be zero.
    if (Source.Empty() || Dest.Empty())
        return;
    // Other draw modes land on what Dest holds; only the general path knows them.
    if (Source.DrawMode != dmOpaque) {
        StretchTransfer(Dest, Source);
        return;
    }
    if (Source.Width() == Dest.Width() && Source.Height() == Dest.Height()) {
        std::copy_n(Source.Bits(), static_cast<size_t>(Source.Width()) * static_cast<size_t>(Source.Height()),
                    Dest.Bits());
        return;
    }
    Prepare(Source, Dest);
    const int32_t dw = Dest.Width(), dh = Dest.Height();
    if (m_kind == rkLinear) {
        for (int32_t y = 0; y < dh; ++y) {
            const TTap& ty = m_yTaps[static_cast<size_t>(y)];
            const TColor32* r0 = Source.ScanLine(ty.Index);
            const TColor32* r1 = Source.ScanLine(ty.Next);
            TColor32* out = Dest.ScanLine(y);
            for (int32_t x = 0; x < dw; ++x) {
                const TTap& tx = m_xTaps[static_cast<size_t>(x)];
                // Blends along x in both source rows, then blends the two results along y.
                out[x] = Lerp(Lerp(r0[tx.Index], r0[tx.Next], tx.Weight), Lerp(r1[tx.Index], r1[tx.Next], tx.Weight),
                              ty.Weight);
            }
        }
        return;
    }
    const int32_t* xs = m_xs.data();
    int32_t lastY = -1;
    const TColor32* lastRow = nullptr;
    for (int32_t y = 0; y < dh; ++y) {
        const int32_t sy = m_ys[static_cast<size_t>(y)];
        TColor32* out = Dest.ScanLine(y);
        // When enlarging, neighbouring destination rows often share a source row. The finished row
        // is copied instead of being picked pixel by pixel again.
        if (sy == lastY) {
            std::copy_n(lastRow, dw, out);
            continue;
        }
        const TColor32* s = Source.ScanLine(sy);
        for (int32_t x = 0; x < dw; ++x)
            out[x] = s[xs[x]];
        lastY = sy;
        lastRow = out;
    }
}

// ---------------------------------------------------------------------------------------------
// The capture call: queued to the main thread, waited for by the conversion thread, dropped by a
// stop before the main thread got to it. The main thread never sees it running while it stops.

struct TOutputPipeline::TCaptureCall {
    // A call goes from Pending either to Running and then Done, or to Dropped. Lock guards each
    // change, so a stop and the main thread cannot both claim it.
    enum class State { Pending, Running, Done, Dropped };
    std::mutex Lock;
    std::condition_variable Changed;
    State Now = State::Pending;
    bool HaveSource = false;

    // Pending -> Dropped; false when the main thread has already taken it.
    bool Drop()
    {
        std::lock_guard lock(Lock);
        if (Now != State::Pending)
            return false;
        Now = State::Dropped;
        // Wakes the conversion thread, which waits for Done or Dropped.
        Changed.notify_all();
        return true;
    }
};

// Counts a cycle as busy for as long as the scope lives, early returns included. It tests false
// when the gate was closed, and then the cycle must not touch the converter, the sender or the
// capture.
class TOutputPipeline::TWorkScope {
public:
    explicit TWorkScope(TOutputPipeline& p) : m_p(p), m_in(p.EnterWork()) {}
    ~TWorkScope()
    {
        if (m_in)
            m_p.LeaveWork();
    }
    explicit operator bool() const { return m_in; }

private:
    TOutputPipeline& m_p;
    bool m_in;
};

// Tells the state at this moment only; it does not hold the gate open. Code that uses the output
// objects needs a TWorkScope.
bool TOutputPipeline::WorkOpen()
{
    std::lock_guard lock(m_gateLock);
    return m_workOpen;
}

// The test and the count share one lock, so CloseWork either sees this cycle as busy or has
// already shut it out.
bool TOutputPipeline::EnterWork()
{
    std::lock_guard lock(m_gateLock);
    if (!m_workOpen)
        return false;
    ++m_busy;
    return true;
}

void TOutputPipeline::LeaveWork()
{
    std::lock_guard lock(m_gateLock);
    --m_busy;
    m_gateChanged.notify_all();
}

void TOutputPipeline::OpenWork()
{
    std::lock_guard lock(m_gateLock);
    m_workOpen = true;
}

// Returns once no cycle is inside the gate, after which the output objects may be changed or
// freed. It must not be called from within a cycle, which would wait for itself.
void TOutputPipeline::CloseWork()
{
    // The call's own lock is taken inside this one, through Drop. Code that holds a call's lock
    // must therefore not ask for the gate lock.
    std::unique_lock lock(m_gateLock);
    m_workOpen = false;
    // A cycle waiting for its capture would wait for this very thread: drop the call first.
    if (m_call)
        m_call->Drop();
    m_gateChanged.notify_all();
    m_gateChanged.wait(lock, [&] { return m_busy == 0; });
}

// ---------------------------------------------------------------------------------------------

TOutputPipeline::TOutputPipeline(IMainForm& Main) : m_main(Main) { BuildProductTable(); }

// The threads go first, because their closures hold this object and their cycles use the converter
// and sender.
TOutputPipeline::~TOutputPipeline()
{
    FreeOutputThreads();
    FreeOutputObjects();
}

TLEDControlHelper* TOutputPipeline::Document() const
{
    ILayoutProvider* layout = glimora::LayoutProvider();
    return layout ? layout->Document() : nullptr;
}

// Keeps the message as the last error, logs it and passes it to the error handler if there is one.
// Refusals that set m_lastError directly stay silent.
void TOutputPipeline::Report(const QString& Message)
{
    m_lastError = Message;
    XwLogger().Send(QStringLiteral("Output"), Message);
    if (OnOutputError)
        OnOutputError(Message);
}

// Judged by the conversion thread alone, since the send thread is not started in single-threaded
// or serial mode.
bool TOutputPipeline::Running() const { return m_convertThread && !m_convertThread->Paused(); }

int32_t TOutputPipeline::EnsureRange(int32_t Value, int32_t Min, int32_t Max)
{
    if (Value > Max)
        return Max;
    if (Value < Min)
        return Min;
    return Value;
}

// BriBirch is a percentage on top of the requested brightness: 200 at 50 gives 100, while 200 at
// 150 would be 300 and is held at 255.
uint8_t TOutputPipeline::ScaleBrightness(int32_t Brightness) const
{
    // A BriBirch above 100 would push the byte past 255 and wrap it to a dim value.
    return static_cast<uint8_t>(std::clamp(glimora::MulDiv(Brightness, m_main.Settings().BriBirch, 100), 0, 255));
}

// ---------------------------------------------------------------------------------------------
// Start and stop by send mode

bool TOutputPipeline::DeferDuringStop(bool Active, TStartRequest Request)
{
    // Callers return true on a deferred request, so that result means accepted, not started. A
    // stop requested meanwhile discards the start that was waiting.
    if (!m_stopping)
        return false;
    // A request made while a stop lets the message queue run: the last one wins and is carried
    // out when the stop is done.
    if (Active)
        m_deferredStart = std::move(Request);
    else
        m_deferredStart.reset();
    return true;
}

TLEDControlHelper* TOutputPipeline::LoadedDocument()
{
    ILayoutProvider* layout = glimora::LayoutProvider();
    if (!layout)
        return nullptr;
    // The flag is set before loading, so the load is attempted once. Without a layout provider it
    // stays unset and a later request tries again.
    if (!m_configLoaded) {
        m_configLoaded = true;
        layout->LoadAutoSavedConfig();
    }
    return layout->Document();
}

bool TOutputPipeline::SetOutput(bool Active, int32_t Period, int32_t Brightness)
{
    if (DeferDuringStop(Active, TStartRequest{false, Period, Brightness, {}}))
        return true;
    // Loading comes before the mode is read, since the first request may be what brings the
    // document in. Without a document the last known mode is kept.
    TLEDControlHelper* doc = LoadedDocument();
    if (doc)
        m_sendMode = doc->GetOutputMode();
    if (!Active) {
        // The serial card's port belongs to the serial link; threads left running by a start in
        // another mode (the layout changed meanwhile) are stopped all the same.
        if (!doc || m_sendMode != smSerial || Running())
            StopOutput();
        return true;
    }
    if (!doc) {
        m_lastError = QStringLiteral("没有布线文档，无法输出");
        return false;
    }
    return StartByMode(m_sendMode, Period, Brightness, {}, false);
}

bool TOutputPipeline::SetOutputWithHook(bool Active, int32_t Period, TOutputCycleHook Hook, int32_t Brightness)
{
    // The hook is copied into the request rather than moved, because a request that is not
    // deferred still needs it below.
    if (DeferDuringStop(Active, TStartRequest{true, Period, Brightness, Hook}))
        return true;
    TLEDControlHelper* doc = LoadedDocument();
    if (doc)
        m_sendMode = doc->GetOutputMode();
    if (!Active) {
        StopOutput();
        return true;
    }
    if (!doc) {
        m_lastError = QStringLiteral("没有布线文档，无法输出");
        return false;
    }
    return StartByMode(m_sendMode, Period, Brightness, std::move(Hook), true);
}

// Settles period and brightness, then hands over to the family start for Mode. A Period of 0 or
// less takes both values from the current program, and the Brightness argument is then ignored.
bool TOutputPipeline::StartByMode(int32_t Mode, int32_t Period, int32_t Brightness, TOutputCycleHook Hook,
                                  bool WithHook)
{
    if (Mode == smSerial) {
        // The serial sending card link is not part of this build: say so rather than start
        // threads that would send nothing.
        if (!WithHook) {
            Report(QStringLiteral("串口发送卡输出不可用"));
            return false;
        }
        XwLogger().Send(QStringLiteral("Output"), QStringLiteral("serial window not sent: no serial sending card link"));
    }
    // A serial request that comes with a hook is set up along the Birch path, but StartOutput
    // gives its conversion thread no work, so just the hook runs.
    const bool birch = Mode == smSerial || IsBirchMode(Mode);
    const bool oldNet = birch && m_main.Settings().NetOldSended;
    int32_t p = Period, b = Brightness;
    if (Period <= 0) {
        GetItemSpeedBrightness(p, b);
        // The program holds a percentage. Birch and Larch get it stretched, so 80 becomes 80 * 255
        // / 100 = 204; Alder and Aspen take the 80 as it is.
        if (birch || Mode == smLarch)
            b = glimora::MulDiv(b, 255, 100);
        // A program speed of 30 gives 33 ms, which Birch keeps and the other families raise to 40.
        // A speed of 2 gives 500 ms, cut to 200.
        p = birch ? EnsureRange(p, BirchMinPeriod, MaxAutoPeriod) : EnsureRange(p, NetMinPeriod, MaxAutoPeriod);
    }
    if (birch)
        return oldNet ? StartBirchOldNetOutput(p, b, std::move(Hook)) : StartBirchOutput(p, b, std::move(Hook));
    switch (Mode) {
    case smAlder: return StartAlderOutput(p, b, std::move(Hook));
    case smAspen: return StartAspenOutput(p, b, std::move(Hook));
    case smLarch: return StartLarchOutput(p, b, std::move(Hook));
    default: break;
    }
    Report(QStringLiteral("未知的发送模式 %1").arg(Mode));
    return false;
}

// Falls back to 20 ms and 100 percent when the current item is no ILEDItem.
void TOutputPipeline::GetItemSpeedBrightness(int32_t& Period, int32_t& Brightness)
{
    Period = 20;
    Brightness = 100;
    auto item = std::dynamic_pointer_cast<ILEDItem>(m_main.CurrentItem());
    if (!item)
        return;
    const TLEDItemRec rec = item->GetItemRec();
    // A speed of 0 or less keeps the default and avoids the division. Speeds above 1000 give a
    // period of 0, which StartByMode lifts to the family's minimum.
    if (rec.Speed > 0)
        Period = 1000 / rec.Speed;
    Brightness = rec.Brightness;
}

// ---------------------------------------------------------------------------------------------
// Family starts

bool TOutputPipeline::BeginStart(bool Check)
{
    if (!RenewOutputThreads(Check)) {
        m_lastError = Running() ? QStringLiteral("输出已在运行") : QStringLiteral("没有连接灯点，无法输出");
        return false;
    }
    FreeOutputObjects();
    return true;
}

void TOutputPipeline::InstallSender(std::unique_ptr<TSendData> Sender, uint8_t Brightness)
{
    m_brightness = Brightness;
    Sender->Brightness = Brightness;
    Sender->SetPacketSink(m_sink);
    // The handler may change while frames are sent: the sender calls through this trampoline.
    Sender->OnSent = [this](TSendData* s) {
        // The handler is copied under the lock and called outside it, so a handler may itself call
        // SetSendProgressEvent without a deadlock.
        std::function<void(TSendData*)> handler;
        {
            std::lock_guard lock(m_progressLock);
            handler = m_progress;
        }
        if (handler)
            handler(s);
    };
    m_sender = std::move(Sender);
}

// Gives a converter of the master families its mapping, code tables and gamma. On false the reason
// has been reported and the caller drops the converter. It needs a loaded document, which
// BeginStart(true) has checked.
bool TOutputPipeline::WireMasters(TConvertDataAlder& Conv, TArrayofArrayOfArrayOfPoint Points,
                                  TArrayofArrayofInteger Counts, bool Exact)
{
    const TLEDControlHelper& doc = *Document();
    QString message;
    if (!Conv.SetMapping(std::move(Points), std::move(Counts), Exact, &message)) {
        Report(message);
        return false;
    }
    Conv.PortCodes = BuildPortCodes(doc);
    Conv.NodeCodes = BuildNodeCodes(doc);
    // Every master family gets the channel maps; channel-map ports would stay black without.
    Conv.ChannelMaps = BuildChannelMaps(doc.RGBDatas);
    Conv.Gamma = m_main.Settings().Gammaed;
    return true;
}

// Last step of each family start. The gate is still closed from BeginStart, so no cycle can see
// the converter without its sender; StartOutput opens it after both are in place.
void TOutputPipeline::Launch(std::unique_ptr<TConvertData> Conv, std::unique_ptr<TSendData> Sender,
                             int32_t Brightness, int32_t Period, int32_t MinSendPeriod, TOutputCycleHook Hook)
{
    m_converter = std::move(Conv);
    InstallSender(std::move(Sender), ScaleBrightness(Brightness));
    StartOutput(Period, MinSendPeriod, std::move(Hook));
}

namespace {

// The subnet broadcast once per controller when the first controller is a master of model;
// empty otherwise.
QStringList SubnetHosts(const TLEDControlHelper& doc, uint8_t model)
{
    // The same broadcast host is listed once per controller, so the list lines up with the
    // controller count given to Setup.
    QStringList hosts;
    const TLEDControl* first = doc.GetControlCount() > 0 ? doc.GetControl(0) : nullptr;
    if (IsNetworkMaster(first) && first->ModelCode == model)
        for (int32_t c = 0; c < doc.GetControlCount(); ++c)
            hosts << QString::fromLatin1(kAspenHost);
    return hosts;
}

// The code is narrowed to its low 8 bits.
uint8_t FirstChipCode(const TArrayofArrayofInteger& codes)
{
    return !codes.empty() && !codes.front().empty() ? static_cast<uint8_t>(codes.front().front()) : 0;
}

// Shared by both Birch starts. The channels are set in the order red, green, blue, each with its
// gamma, maximum and floor from the document.
std::unique_ptr<TSendDataBirch> MakeBirchSender(const TLEDControlHelper& doc)
{
    auto sender = std::make_unique<TSendDataBirch>();
    sender->Channels[0] = {doc.GammaR, doc.MaxR, doc.FloorR};
    sender->Channels[1] = {doc.GammaG, doc.MaxG, doc.FloorG};
    sender->Channels[2] = {doc.GammaB, doc.MaxB, doc.FloorB};
    return sender;
}

}  // namespace

bool TOutputPipeline::StartAlderOutput(int32_t Period, int32_t Brightness, TOutputCycleHook Hook)
{
    if (!BeginStart(true))
        return false;
    const TLEDControlHelper& doc = *Document();
    TMainFrmSettings& s = m_main.Settings();

    // Every Alder master is addressed on its own: without its address its frames go nowhere.
    std::unique_ptr<QStringList> hosts = doc.GetMasterAddressList();
    // A null list means that addressing is not switched on in the document; an empty entry means
    // that one controller lacks its address. Each case gets its own message.
    if (!hosts) {
        Report(QStringLiteral("主控的IP地址编号未开启，无法输出"));
        return false;
    }
    for (int32_t c = 0; c < hosts->size(); ++c) {
        if ((*hosts)[c].isEmpty()) {
            Report(QStringLiteral("主控 %1 没有IP地址，无法输出").arg(ControllerText(doc.GetControl(c), c)));
            return false;
        }
    }
    auto conv = std::make_unique<TConvertDataAlder>();
    if (!WireMasters(*conv, BuildMasterPoints(doc, static_cast<float>(s.CopyModeScale)), BuildMasterCounts(doc), false))
        return false;
    auto sender = std::make_unique<TSendDataAlder>();
    // The default is written back into the settings, so the main form holds the value that is
    // really used.
    if (s.Alder < 1)
        s.Alder = alder::DefaultPassWait;
    sender->SetPassWait(s.Alder);
    sender->ChipCodes = BuildChipCodeLists(doc);
    // ControllerBytes comes from the mapping, so Setup has to follow WireMasters and precede the
    // move of the converter into Launch.
    sender->Setup(doc.GetControlCount(), conv->ControllerBytes(), hosts.get());
    Launch(std::move(conv), std::move(sender), Brightness, Period, NetMinPeriod, std::move(Hook));
    return true;
}

bool TOutputPipeline::StartAspenOutput(int32_t Period, int32_t Brightness, TOutputCycleHook Hook)
{
    if (!BeginStart(true))
        return false;
    const TLEDControlHelper& doc = *Document();
    auto conv = std::make_unique<TConvertDataAspen>();
    if (!WireMasters(*conv, BuildMasterPoints(doc, static_cast<float>(m_main.Settings().CopyModeScale)),
                     BuildMasterCounts(doc), false))
        return false;
    auto sender = std::make_unique<TSendDataAspen>();
    sender->ChipCodes = BuildChipCodeLists(doc);
    // One document-wide choice: a single port beyond 512 puts the larger size on the others too.
    sender->SetPortSize(doc.AllPortsWithin512() ? 512 : 1024);
    // Reads the chip codes just stored in the sender, so it must stay after that assignment.
    sender->DefaultPortValue = FirstChipCode(sender->ChipCodes);
    const QStringList hosts = SubnetHosts(doc, 25);
    sender->Setup(doc.GetControlCount(), conv->ControllerBytes(), hosts.isEmpty() ? nullptr : &hosts);
    Launch(std::move(conv), std::move(sender), Brightness, Period, NetMinPeriod, std::move(Hook));
    return true;
}

bool TOutputPipeline::StartLarchOutput(int32_t Period, int32_t Brightness, TOutputCycleHook Hook)
{
    if (!BeginStart(true))
        return false;
    const TLEDControlHelper& doc = *Document();
    const int32_t n = GetPortsPerSub(doc);
    QString message;
    // Checked before the port counts are grouped by n below.
    if (!CheckPortsPerSub(n, &message)) {
        Report(message);
        return false;
    }
    TArrayofArrayOfArrayOfPoint points = BuildMasterPoints(doc, static_cast<float>(m_main.Settings().CopyModeScale));
    // The counts are derived from the points, so this must happen before the points are moved into
    // the converter.
    const TArrayofArrayofInteger counts = GroupPortCounts(points, n);
    auto conv = std::make_unique<TConvertDataLarch>();
    // The counts are passed as a copy because the sender's group totals and byte sizes are worked
    // out from them below. Larch is the one family that asks for an exact mapping.
    if (!WireMasters(*conv, std::move(points), counts, true))
        return false;
    auto sender = std::make_unique<TSendDataLarch>();
    sender->ChipCodes = BuildChipCodeLists(doc);
    sender->DefaultPortValue = FirstChipCode(sender->ChipCodes);
    sender->PortsPerSub = n;
    sender->PixelsPerGroup = GroupPixelTotals(counts, n);
    const QStringList hosts = SubnetHosts(doc, 28);
    sender->Setup(doc.GetControlCount(), SumControllerBytes(counts), hosts.isEmpty() ? nullptr : &hosts);
    Launch(std::move(conv), std::move(sender), Brightness, Period, NetMinPeriod, std::move(Hook));
    return true;
}

bool TOutputPipeline::StartBirchOutput(int32_t Period, int32_t Brightness, TOutputCycleHook Hook)
{
    // Without the check, a document whose ports are empty does not stop a Birch start. The
    // document itself was already found by SetOutput or SetOutputWithHook.
    if (!BeginStart(false))
        return false;
    const TLEDControlHelper& doc = *Document();
    auto conv = std::make_unique<TConvertDataBirch>();
    QString message;
    // This converter is mapped by counts alone and gets an empty point list, unlike the older
    // network form below.
    if (!conv->SetMapping({}, BuildBirchCounts(doc), false, &message)) {
        Report(message);
        return false;
    }
    conv->Gamma = m_main.Settings().Gammaed;
    auto sender = MakeBirchSender(doc);
    sender->Setup(conv->Regions().ControllerCount(), conv->ControllerBytes(), nullptr);
    sender->SetTarget(birch::Port, QString::fromLatin1(birch::BroadcastHost));
    Launch(std::move(conv), std::move(sender), Brightness, Period, BirchMinPeriod, std::move(Hook));
    return true;
}

// Chosen over StartBirchOutput by the NetOldSended setting. It maps explicit points with plain
// counts and port codes, but uses the same sender set-up and broadcast target.
bool TOutputPipeline::StartBirchOldNetOutput(int32_t Period, int32_t Brightness, TOutputCycleHook Hook)
{
    if (!BeginStart(false))
        return false;
    const TLEDControlHelper& doc = *Document();
    const TMainFrmSettings& s = m_main.Settings();
    auto conv = std::make_unique<TConvertDataBirchOldNet>();
    QString message;
    if (!conv->SetMapping(BuildPlainPoints(doc, static_cast<float>(s.CopyModeScale)), BuildPlainCounts(doc), false,
                          &message)) {
        Report(message);
        return false;
    }
    conv->PortCodes = BuildPlainPortCodes(doc);
    conv->Gamma = s.Gammaed;
    auto sender = MakeBirchSender(doc);
    sender->Setup(conv->Regions().ControllerCount(), conv->ControllerBytes(), nullptr);
    sender->SetTarget(birch::Port, QString::fromLatin1(birch::BroadcastHost));
    Launch(std::move(conv), std::move(sender), Brightness, Period, BirchMinPeriod, std::move(Hook));
    return true;
}

// ---------------------------------------------------------------------------------------------
// Threads

bool TOutputPipeline::RenewOutputThreads(bool Check)
{
    // Tested before any thread is touched, so a refusal here changes nothing.
    if (Check) {
        TLEDControlHelper* doc = Document();
        if (!doc || doc->AllPortsEmpty())
            return false;
    }
    // Replaces a thread that has finished and creates one that is missing; a paused thread is
    // reused.
    auto renew = [](std::unique_ptr<TQvTimeThread>& thread, const char* name) {
        if (thread && thread->Finished())
            thread.reset();
        if (!thread) {
            thread = std::make_unique<TQvTimeThread>();
            thread->SetThreadName(QString::fromLatin1(name));
        }
    };
    renew(m_convertThread, "ConverThread");
    renew(m_sendThread, "SendThread");
    if (!m_convertThread->Paused())
        return false;
    m_convertThread->Pause();
    m_sendThread->Pause();
    // With the event reset, a cycle waits in WaitRunEvent until StartOutputThreads sets it.
    m_main.OutputEvent().ResetEvent();
    return true;
}

void TOutputPipeline::StartOutput(int32_t Period, int32_t MinSendPeriod, TOutputCycleHook Hook)
{
    TLEDControlHelper* doc = Document();
    // A negative grid size counts as 0. The capture bitmap is then empty and ConvertThreadCycle
    // returns before converting.
    m_canvasWidth = doc ? std::max(doc->GridWidth, 0) : 0;
    m_canvasHeight = doc ? std::max(doc->GridHeight, 0) : 0;
    m_capture.SetSize(m_canvasWidth, m_canvasHeight);
    if (IPlayForm* form = m_main.PlayForm())
        form->ResetBitmap();
    // Must come before the hooks and threads are set up, as HookBarrier and StartOutputThreads go
    // by m_singleThreaded.
    RefreshSettings();
    RefreshWhiteBalance();
    m_haveSource = false;

    const bool serial = m_sendMode == smSerial;
    m_convertThread->SetInterval(Period);
    if (serial)
        m_convertThread->SetWorkEvent({});
    else
        m_convertThread->SetWorkEvent([this](TQvThread* t) { ConvertThreadCycle(t); });
    if (Hook) {
        // Gated like the work: no hook runs once a stop has closed the work region.
        m_convertThread->SetOnBeforeWork([this, hook = std::move(Hook)](TQvThread* t) {
            if (WorkOpen())
                hook(t);
        });
    } else {
        m_convertThread->SetOnBeforeWork({});
    }
    // The conversion thread keeps the requested period, while the send thread respects the
    // controllers' limit: a period of 10 on Alder sends at an interval of 40 ms.
    m_sendThread->SetInterval(EnsureRange(Period, MinSendPeriod, MaxSendPeriod));
    m_sendThread->SetWorkEvent([this](TQvThread* t) { SendThreadCycle(t); });
    HookBarrier(true);
    m_main.OutputBarrier().Reset();
    // Opened when bitmaps, settings, events and barrier are ready, and before the threads start,
    // since a cycle that meets a closed gate does nothing.
    OpenWork();
    StartOutputThreads();
}

void TOutputPipeline::StartOutputThreads()
{
    m_convertThread->Start();
    // In single-threaded mode the conversion cycle sends its own frames.
    if (!m_singleThreaded && m_sendMode != smSerial)
        m_sendThread->Start();
    // Gives the started threads time to get going before the event releases their cycles.
    SleepMs(ThreadStartDelayMs);
    m_main.OutputEvent().SetEvent();
}

void TOutputPipeline::HookBarrier(bool Enable)
{
    if (!m_convertThread || !m_sendThread)
        return;
    TQvThreadEvent wait;
    if (Enable)
        wait = [this](TQvThread* t) { BarrierWait(t); };
    // The conversion thread joins the barrier only when the send thread runs too; alone it would
    // wait for a partner that does not come.
    m_convertThread->SetOnAfterWait(Enable && m_sendMode != smSerial && !m_singleThreaded ? wait : TQvThreadEvent());
    m_sendThread->SetOnAfterWait(wait);
}

int32_t TOutputPipeline::BarrierWait(TQvThread*) { return m_main.OutputBarrier().Await(); }

// Blanks, lets the black go out, pauses both threads, then closes the gate. The converter and
// sender stay allocated until the next start or the destructor frees them.
void TOutputPipeline::StopOutput()
{
    // WaitAbortable runs the message queue, so a second stop can arrive while this one is still
    // waiting.
    if (m_stopping)
        return;  // the stop in progress finishes the job
    m_stopping = true;
    // Blanked while the threads still run, so the following cycles produce and send black.
    if (m_converter)
        m_converter->Blackout();
    if (m_sender)
        m_sender->Blackout();
    // A quick stop skips the black frames and suspends the sender at once.
    if (!m_quickStop)
        WaitAbortable(StopBlankMs);  // the sending thread sends black meanwhile
    else if (m_sender)
        m_sender->Suspend();
    if (m_convertThread) {
        m_convertThread->Pause();
        m_convertThread->SetOnBeforeWork({});
    }
    if (m_sendThread)
        m_sendThread->Pause();
    HookBarrier(false);
    // Nothing of the converter, the sender or the capture may be in use once the stop returns;
    // a thread left at the barrier by its paused partner is let go.
    CloseWork();
    m_main.OutputBarrier().Break();
    // Cleared before the deferred start, which would otherwise be deferred again.
    m_stopping = false;
    RunDeferredStart();
}

void TOutputPipeline::RunDeferredStart()
{
    if (!m_deferredStart)
        return;
    // Taken out and cleared before it runs, so a request stored during that start is not wiped
    // afterwards.
    TStartRequest r = std::move(*m_deferredStart);
    m_deferredStart.reset();
    if (r.WithHook)
        SetOutputWithHook(true, r.Period, std::move(r.Hook), r.Brightness);
    else
        SetOutput(true, r.Period, r.Brightness);
}

void TOutputPipeline::FreeOutputObjects()
{
    // Cycles hold plain pointers to both objects, so they must have left the gate before the
    // reset.
    CloseWork();
    m_sender.reset();
    m_converter.reset();
}

void TOutputPipeline::FreeOutputThreads()
{
    // Ends a cycle that waits for a capture from the main thread. Otherwise Stop could wait for a
    // thread that waits for its caller.
    CloseWork();
    // Stop releases a thread from the barrier and the run event; the capture call is dropped.
    if (m_convertThread)
        m_convertThread->Stop();
    if (m_sendThread)
        m_sendThread->Stop();
    m_convertThread.reset();
    m_sendThread.reset();
}

// ---------------------------------------------------------------------------------------------
// Cycles

bool TOutputPipeline::WaitRunEvent()
{
    TQvEvent& run = m_main.OutputEvent();
    // Waits in short slices instead of once: the cycle is already counted as busy, so if a stop
    // came while the event was reset, CloseWork would wait for it without end.
    while (run.WaitFor(RunEventPollMs) != TWaitResult::wrSignaled)
        if (!WorkOpen())
            return false;
    return true;
}

// Has the main thread take a capture and blocks until it is done or dropped. False means there is
// no new source frame, and the caller converts what it last had.
bool TOutputPipeline::CaptureOnMainThread()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return false;
    // On the main thread a queued call could not run while this method waits for it, so the
    // capture is taken directly.
    if (QThread::currentThread() == app->thread()) {
        TakeCapture();
        return m_haveSource;
    }
    auto call = std::make_shared<TCaptureCall>();
    {
        // The gate is tested and the call registered under one lock, so a CloseWork that comes
        // later is sure to find the call and drop it.
        std::lock_guard lock(m_gateLock);
        if (!m_workOpen)
            return false;
        m_call = call;
    }
    std::unique_lock handOver(g_captureHandOver);
    QMetaObject::invokeMethod(
        app,
        [this, call] {
            {
                std::lock_guard order(g_captureHandOver);
            }
            {
                std::lock_guard lock(call->Lock);
                // The call's state is shared and outlives the pipeline. It must be read before
                // anything reached through this.
                if (call->Now != TCaptureCall::State::Pending)
                    return;  // dropped by a stop; the pipeline may be gone
                call->Now = TCaptureCall::State::Running;
            }
            // An exception must not skip the Done below, or the conversion thread would wait on;
            // nor may it escape into Qt's event loop.
            try {
                TakeCapture();
            } catch (...) {
                m_haveSource = false;
            }
            std::lock_guard lock(call->Lock);
            call->HaveSource = m_haveSource;
            call->Now = TCaptureCall::State::Done;
            call->Changed.notify_all();
        },
        Qt::QueuedConnection);
    // Released before waiting, because the closure takes this mutex first and could not run
    // otherwise.
    handOver.unlock();
    bool have;
    {
        std::unique_lock lock(call->Lock);
        call->Changed.wait(lock, [&] {
            return call->Now == TCaptureCall::State::Done || call->Now == TCaptureCall::State::Dropped;
        });
        have = call->Now == TCaptureCall::State::Done && call->HaveSource;
    }
    // The call's lock has been released by now, which keeps the order used in CloseWork: gate
    // first, then call.
    std::lock_guard lock(m_gateLock);
    if (m_call == call)
        m_call.reset();
    return have;
}

// Runs while the conversion thread waits, so it may change m_source, the settings copy and the
// balance copy without a further lock.
void TOutputPipeline::TakeCapture()
{
    CaptureFrame();
    RefreshSettings();
    RefreshWhiteBalance();
    // Rendering draws into the play window's bitmap on this thread; the conversion thread scales
    // a copy taken here, so no frame is read half drawn.
    IPlayForm* form = m_main.PlayForm();
    TBitmap32* bitmap = form ? form->Bitmap() : nullptr;
    if (!bitmap || bitmap->Empty()) {
        m_haveSource = false;
        return;
    }
    if (m_source.Width() != bitmap->Width() || m_source.Height() != bitmap->Height())
        m_source.SetSize(bitmap->Width(), bitmap->Height());
    std::copy_n(bitmap->Bits(), static_cast<size_t>(bitmap->Width()) * static_cast<size_t>(bitmap->Height()),
                m_source.Bits());
    // The scaler chooses its route by the resampler and draw mode, so these go along with the
    // pixels.
    m_source.Resampler = bitmap->Resampler;
    m_source.DrawMode = bitmap->DrawMode;
    m_source.MasterAlpha = bitmap->MasterAlpha;
    m_source.OuterColor = bitmap->OuterColor;
    m_haveSource = true;
}

void TOutputPipeline::RefreshSettings()
{
    const TMainFrmSettings& s = m_main.Settings();
    m_sendDataed = s.SendDataed;
    m_singleThreaded = s.SingleThreaded;
    m_dutyTest = s.schTestPlayed;
    TLEDView* view = m_main.CurrentView();
    // True outside the duty test. During the test it follows the current view, and without a view
    // it is false, which holds the send thread back.
    m_contentPhase = !s.schTestPlayed || (view && view->DutyContentPhase());
}

void TOutputPipeline::RefreshWhiteBalance()
{
    // The dialog fills the main form's bitmap on this thread; the conversion balances with a copy
    // that changes only here, while it waits for the capture.
    m_balanceOn = m_main.Settings().WhiteBalanced;
    if (!m_balanceOn)
        return;
    const TBitmap32& wb = m_main.WhiteBalanceBitmap();
    if (wb.Width() != m_balance.Width() || wb.Height() != m_balance.Height()) {
        m_balance.Assign(wb);
        return;
    }
    // Compares first and copies only on a difference, so an unchanged balance bitmap is not
    // reassigned for each frame.
    if (!wb.Empty() && !std::equal(wb.Bits(), wb.Bits() + static_cast<size_t>(wb.Width()) * wb.Height(), m_balance.Bits()))
        m_balance.Assign(wb);
}

// One frame from capture to sender. Without a fresh capture the frame is made again from the last
// contents of m_capture, so the controllers keep receiving data.
void TOutputPipeline::ConvertThreadCycle(TQvThread*)
{
    TWorkScope work(*this);
    if (!work || !WaitRunEvent())
        return;
    if (m_capture.Empty())
        return;
    // Plain pointers are enough here: the work scope keeps both objects from being freed until the
    // cycle ends.
    TConvertData* conv = m_converter.get();
    TSendData* sender = m_sender.get();
    // A blanked converter writes black whatever it is given: no capture is needed while the
    // stop sends its black frames, and the main thread is not kept waiting for one.
    if (!(conv && conv->Blank()) && CaptureOnMainThread()) {
        if (!WorkOpen())
            return;  // stopped while waiting for the capture
        std::lock_guard lock(m_main.FrameLock());
        try {
            ScaleToCanvas(m_source, m_capture);
            ApplyWhiteBalance(m_capture);
        } catch (...) {
            // The frame is converted from whatever the capture bitmap holds.
        }
    }
    if (conv) {
        conv->ConvertFrame(m_capture);
        if (sender) {
            // Gamma changes the converted stream, so it has to be applied before PutFrame takes
            // it.
            conv->ApplyGamma();
            sender->PutFrame(conv->Stream());
        }
    }
    ++m_convertedFrames;
    if (m_singleThreaded && sender && m_sendDataed)
        sender->Send();
}

void TOutputPipeline::SendThreadCycle(TQvThread*)
{
    TWorkScope work(*this);
    if (!work || !WaitRunEvent())
        return;
    TSendData* sender = m_sender.get();
    // During the duty test frames go out in the content phase alone.
    if (sender && m_sendDataed && (!m_dutyTest || m_contentPhase))
        sender->Send();
}

// ---------------------------------------------------------------------------------------------
// Capture and scaling

void TOutputPipeline::CaptureFrame()
{
    IPlayForm* form = m_main.PlayForm();
    if (!form)
        return;
    const TMainFrmSettings& s = m_main.Settings();
    // Without screen capture the play form renders its own window. Otherwise its bitmap is filled
    // from the screen: the whole screen stretched to fit, or the area under the form at its own
    // size.
    if (!s.Screencaptured) {
        form->CaptureWindow();
        return;
    }
    TBitmap32* bitmap = form->Bitmap();
    auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    QScreen* screen = gui ? QGuiApplication::primaryScreen() : nullptr;
    // The bitmap then keeps its former contents, which TakeCapture still uses.
    if (!bitmap || bitmap->Empty() || !screen)
        return;
    try {
        if (s.AllScreencaptured) {
            const QSize size = screen->size();
            m_desktop.AssignImage(screen->grabWindow(0, 0, 0, size.width(), size.height()).toImage());
            // Set before StretchTransfer, which samples by the source's resampler, so the reduced
            // desktop is smoothed.
            m_desktop.Resampler = rkLinear;
            StretchTransfer(*bitmap, m_desktop);
        } else {
            TBitmap32 area;
            area.AssignImage(
                screen->grabWindow(0, form->Left(), form->Top(), bitmap->Width(), bitmap->Height()).toImage());
            bitmap->Draw(0, 0, area);
        }
    } catch (...) {
    }
}

void TOutputPipeline::ScaleToCanvas(const TBitmap32& Source, TBitmap32& Dest)
{
    if (Dest.Width() != m_canvasWidth || Dest.Height() != m_canvasHeight)
        Dest.SetSize(m_canvasWidth, m_canvasHeight);
    m_scaler.Scale(Source, Dest);
}

// ---------------------------------------------------------------------------------------------
// Settings while running

void TOutputPipeline::SetOutputPeriod(int32_t Period)
{
    if (Period <= 0)
        return;
    if (m_sendThread)
        m_sendThread->SetInterval(EnsureRange(Period, BirchMinPeriod, MaxAutoPeriod));
    if (m_convertThread)
        m_convertThread->SetInterval(Period);
}

// Takes the final byte value: it is held to 0..255 but, unlike in Launch, not scaled by BriBirch.
// Without a sender the call has no effect, as the next start brings its own brightness.
void TOutputPipeline::SetOutputBrightness(int32_t Value)
{
    if (!m_sender)
        return;
    const auto b = static_cast<uint8_t>(std::clamp(Value, 0, 255));
    m_brightness = b;
    m_sender->Brightness = b;
    m_sender->BrightnessChanged();
}

// May be called while frames are being sent. The handler runs on whichever thread sends, and an
// old one already picked up for a frame can still finish after this returns.
void TOutputPipeline::SetSendProgressEvent(std::function<void(TSendData*)> Handler)
{
    std::lock_guard lock(m_progressLock);
    m_progress = std::move(Handler);
}

// ---------------------------------------------------------------------------------------------
// Queries and waits

bool TOutputPipeline::IsCommOutput() const
{
    TLEDControlHelper* doc = Document();
    return doc && doc->GetOutputMode() == smSerial;
}

// Sleeps in steps of 10 ms and notices an abort between them. Messages run on steps 0, 10, 20 and
// so on, thus about each 100 ms; 235 ms makes 23 steps and a rest of 5 ms.
void TOutputPipeline::WaitAbortable(int32_t Milliseconds)
{
    const int32_t steps = Milliseconds / 10;
    for (int32_t i = 0; i < steps; ++i) {
        if (m_aborted)
            return;
        SleepMs(10);
        if (i % 10 == 0)
            LetMessagesRun();
    }
    SleepMs(Milliseconds % 10);
}

// Runs messages after each step and does not look at the abort flag. 250 ms with a step of 100
// makes two steps and a final sleep of 50 ms.
void TOutputPipeline::WaitProcessing(int32_t Milliseconds, int32_t Step)
{
    // A step of 0 would divide by zero below.
    if (Milliseconds == 0 || Step == 0)
        return;
    const int32_t steps = Milliseconds / Step;
    for (int32_t i = 0; i < steps; ++i) {
        SleepMs(Step);
        LetMessagesRun();
    }
    SleepMs(Milliseconds % Step);
}

int64_t TOutputPipeline::GetBlockCount() const
{
    TLEDControlHelper* doc = Document();
    if (!doc)
        return 0;
    // Multiplied in 64 bits, so a large grid does not overflow; negative sizes count as 0.
    const int64_t pixels = static_cast<int64_t>(std::max(doc->GridWidth, 0)) * std::max(doc->GridHeight, 0);
    // Rounds up to whole blocks of 2048 pixels: a 100 by 50 grid has 5000 pixels, and 7047 / 2048
    // gives 3.
    return (pixels + 2047) / 2048;
}

// The document's own address wins, then the parameter form's base address. The built-in default
// serves when there is no such form.
void TOutputPipeline::GetCommandTarget(QString& Address) const
{
    TLEDControlHelper* doc = Document();
    Address = doc ? doc->AddressText : QString();
    if (!Address.isEmpty())
        return;
    IParamForm* form = glimora::ParamForm();
    Address = form ? form->BaseAddress() : QString::fromLatin1(kDefaultCommandTarget);
}

// ---------------------------------------------------------------------------------------------
// White balance and mask

void TOutputPipeline::ApplyWhiteBalance(TBitmap32& Frame)
{
    // The leading colons select the free function; without them the name would find this member.
    // The mask methods below do the same.
    if (m_balanceOn)
        ::ApplyWhiteBalance(Frame, m_balance);
}

bool TOutputPipeline::LoadMaskFile(const QString& FileName) { return ::LoadMaskFile(m_main.MaskBitmap(), FileName); }

// Fits the mask to the document's grid, so it has to be called again when the grid size changes.
// With masking off the bitmap is left alone.
void TOutputPipeline::FitMaskBitmap()
{
    TLEDControlHelper* doc = Document();
    if (!m_main.Settings().Masked || !doc)
        return;
    ::FitMaskBitmap(m_main.MaskBitmap(), doc->GridWidth, doc->GridHeight);
}

void TOutputPipeline::ApplyMask(TBitmap32& Frame) { ::ApplyMask(Frame, m_main.MaskBitmap()); }

// Unlike ApplyMask, this honours the Masked setting, and the frame stays as it is when masking is
// off.
void TOutputPipeline::ViewFrameToMask(TBitmap32& Frame)
{
    if (m_main.Settings().Masked)
        ApplyMask(Frame);
}
