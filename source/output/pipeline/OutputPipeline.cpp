#include "OutputPipeline.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <thread>

#if defined(__linux__)
#include <linux/sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

#include "CanvasHandOver.h"
#include "CommandUI.h"
#include "Convert.h"
#include "ConvertSerial.h"
#include "DebugUtils.h"
#include "LEDControlIntf.h"
#include "LEDView.h"
#include "LayoutServices.h"
#include "MainFormServices.h"
#include "Numbers.h"
#include "QvThread.h"
#include "Resamplers.h"
#include "SendMode.h"
#include "SerialCommands.h"
#include "ShellServices.h"
#include "VrLEDChipHelper.h"
#include "WhiteBalance.h"

namespace {

constexpr int32_t StopBlankMs = 300;
constexpr int32_t MaxAutoPeriod = 200;
constexpr int32_t MaxSendPeriod = 1000;
// Both cycles wake this early and yield until their deadline, and the first at the barrier yields
// a while for the other before it sleeps: the frame then leaves on the tick, not up to a
// millisecond after it whenever the system's timer or a wake-up comes late.
constexpr int32_t WakeAheadUs = 1500;
constexpr int32_t BarrierSpinUs = 300;
constexpr int32_t RunEventPollMs = 20;
const char* const kDefaultCommandTarget = "192.168.1.20";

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

// How long the scheduler lets a thread run before one that woke may take the processor from it.
// With the default slice (a few milliseconds, and a timer tick of up to 4 ms before anything is
// looked at again) a busy core keeps a woken cycle waiting that long: the frame leaves late. A
// woken thread whose slice is shorter than the running one's takes the processor at once, so both
// cycles ask for short ones, and the sending thread for the shorter: woken at the barrier, it goes
// before the conversion's burst of work. A longer slice would not do for the conversion: the
// scheduler would put it behind every other thread, late to the barrier.
constexpr std::chrono::microseconds SendSliceUs{100};
constexpr std::chrono::microseconds ConvertSliceUs{1000};

// Asks for Slice for the calling thread, once per thread and value. Kernels without slices of
// their own ignore it, and a refusal leaves the thread as it was: only timing depends on it.
void RequestSlice(std::chrono::microseconds Slice)
{
    thread_local std::chrono::microseconds asked{0};
    if (asked == Slice)
        return;
    asked = Slice;
#if defined(__linux__) && defined(SYS_sched_setattr)
    // The kernel's struct, first version; the C library has no wrapper for it.
    struct {
        uint32_t size;
        uint32_t sched_policy;
        uint64_t sched_flags;
        int32_t sched_nice;
        uint32_t sched_priority;
        uint64_t sched_runtime;
        uint64_t sched_deadline;
        uint64_t sched_period;
    } attr{};
    attr.size = sizeof attr;
    attr.sched_policy = SCHED_NORMAL;
    attr.sched_nice = getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)));
    attr.sched_runtime = static_cast<uint64_t>(std::chrono::nanoseconds(Slice).count());
    syscall(SYS_sched_setattr, 0, &attr, 0u);
#endif
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The work region

class TOutputPipeline::TWorkScope {
public:
    explicit TWorkScope(TOutputPipeline& p) : m_p(p), m_in(p.EnterWork()) {}
    TWorkScope(TOutputPipeline& p, uint64_t run) : m_p(p), m_in(p.EnterRunWork(run)) {}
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

bool TOutputPipeline::WorkOpen()
{
    std::lock_guard lock(m_gateLock);
    return m_workOpen;
}

uint64_t TOutputPipeline::OpenRun()
{
    std::lock_guard lock(m_gateLock);
    return m_workOpen ? m_workRun : 0;
}

bool TOutputPipeline::EnterWork()
{
    std::lock_guard lock(m_gateLock);
    if (!m_workOpen)
        return false;
    ++m_busy;
    return true;
}

bool TOutputPipeline::EnterRunWork(uint64_t run)
{
    std::lock_guard lock(m_gateLock);
    if (!m_workOpen || run != m_workRun)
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
    ++m_workRun;
    m_captureGate.Open();
    m_mailbox.Open();
}

void TOutputPipeline::CloseWork()
{
    std::unique_lock lock(m_gateLock);
    m_workOpen = false;
    // A cycle waiting for its capture would wait for this very thread: drop the call first. A
    // frame not taken yet belongs to the run that ends.
    m_captureGate.Close();
    m_mailbox.Close();
    m_gateChanged.notify_all();
    m_gateChanged.wait(lock, [&] { return m_busy == 0; });
}

// ---------------------------------------------------------------------------------------------

TOutputPipeline::TOutputPipeline(IMainForm& Main)
    : TOutputPipeline(Main, std::make_shared<TFrameStage>(Main.Settings(), Main.WhiteBalanceBitmap(), Main.MaskBitmap()))
{
}

TOutputPipeline::TOutputPipeline(IMainForm& Main, std::shared_ptr<TFrameStage> Stage)
    : m_main(Main), m_stage(std::move(Stage))
{
    BuildProductTable();
}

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

void TOutputPipeline::Report(const QString& Message)
{
    m_lastError = Message;
    XwLogger().Send(QStringLiteral("Output"), Message);
    if (OnOutputError)
        OnOutputError(Message);
}

bool TOutputPipeline::Running() const { return m_convertThread && !m_convertThread->Paused(); }

int32_t TOutputPipeline::EnsureRange(int32_t Value, int32_t Min, int32_t Max)
{
    if (Value > Max)
        return Max;
    if (Value < Min)
        return Min;
    return Value;
}

uint8_t TOutputPipeline::ScaleBrightness(int32_t Brightness) const
{
    // A BriBirch above 100 would push the byte past 255 and wrap it to a dim value.
    return static_cast<uint8_t>(std::clamp(glimora::MulDiv(Brightness, m_main.Settings().BriBirch, 100), 0, 255));
}

// ---------------------------------------------------------------------------------------------
// Start and stop by send mode

bool TOutputPipeline::DeferDuringStop(bool Active, TStartRequest Request)
{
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
    TLEDControlHelper* doc = LoadedDocument();
    if (doc)
        m_sendMode = doc->GetOutputMode();
    if (!Active) {
        // The serial card's port belongs to the serial link; threads left running by a start in
        // another mode (the layout changed meanwhile) are stopped all the same.
        if (!doc || !TSendMode(m_sendMode).IsSerial() || Running())
            StopOutput();
        if (doc && TSendMode(m_sendMode).IsSerial() && m_main.CommSender())
            m_main.CommSender()->SetActive(false);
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

bool TOutputPipeline::StartByMode(int32_t Mode, int32_t Period, int32_t Brightness, TOutputCycleHook Hook,
                                  bool WithHook)
{
    if (TSendMode(Mode).IsSerial()) {
        // The sending card takes its pixels from the video output: it is only told which window
        // to take, and the conversion and sending threads stay idle.
        QString failure;
        TSystemCommandUI ui;
        const bool sent = SendCommWindow(m_main, ui, false, &failure);
        if (!sent)
            Report(failure.isEmpty() ? SCommWindowFailed : failure);
        if (!WithHook)
            return sent;
    }
    const TSendModeEntry* family = FindSendMode(Mode);
    if (!family) {
        Report(QStringLiteral("未知的发送模式 %1").arg(Mode));
        return false;
    }
    if (!BeginStart(family->NeedsLampNodes))
        return false;
    TOutputStart start = family->Start(*Document(), m_main.Settings());
    if (start.Refused()) {
        Report(start.Refusal);
        return false;
    }
    int32_t p = Period, b = Brightness;
    if (Period <= 0) {
        GetItemSpeedBrightness(p, b);
        if (family->StretchItemBrightness)
            b = glimora::MulDiv(b, 255, 100);
        p = EnsureRange(p, start.MinPeriod, MaxAutoPeriod);
    }
    Launch(std::move(start), b, p, std::move(Hook));
    return true;
}

void TOutputPipeline::GetItemSpeedBrightness(int32_t& Period, int32_t& Brightness)
{
    Period = 20;
    Brightness = 100;
    auto item = std::dynamic_pointer_cast<ILEDItem>(m_main.CurrentItem());
    if (!item)
        return;
    const TLEDItemRec rec = item->GetItemRec();
    if (rec.Speed > 0)
        Period = 1000 / rec.Speed;
    Brightness = rec.Brightness;
}

// ---------------------------------------------------------------------------------------------
// Around the family's start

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

void TOutputPipeline::Launch(TOutputStart Start, int32_t Brightness, int32_t Period, TOutputCycleHook Hook)
{
    m_converter = std::move(Start.Converter);
    InstallSender(std::move(Start.Sender), ScaleBrightness(Brightness));
    StartOutput(Period, Start.MinPeriod, std::move(Hook));
}

// ---------------------------------------------------------------------------------------------
// Threads

bool TOutputPipeline::RenewOutputThreads(bool Check)
{
    if (Check) {
        TLEDControlHelper* doc = Document();
        if (!doc || doc->AllPortsEmpty())
            return false;
    }
    auto renew = [](std::unique_ptr<TQvTimeThread>& thread, const char* name) {
        if (thread && thread->Finished())
            thread.reset();
        if (!thread) {
            thread = std::make_unique<TQvTimeThread>();
            thread->SetThreadName(QString::fromLatin1(name));
            thread->SetWakeAheadUs(WakeAheadUs);
        }
    };
    renew(m_convertThread, "ConverThread");
    renew(m_sendThread, "SendThread");
    if (!m_convertThread->Paused())
        return false;
    m_convertThread->Pause();
    m_sendThread->Pause();
    m_runEvent.ResetEvent();
    return true;
}

void TOutputPipeline::StartOutput(int32_t Period, int32_t MinSendPeriod, TOutputCycleHook Hook)
{
    TLEDControlHelper* doc = Document();
    m_canvasWidth = doc ? std::max(doc->GridWidth, 0) : 0;
    m_canvasHeight = doc ? std::max(doc->GridHeight, 0) : 0;
    m_capture.SetSize(m_canvasWidth, m_canvasHeight);
    m_frameConverted = false;
    if (IPlayForm* form = m_main.PlayForm())
        form->ResetBitmap();
    RefreshSettings();
    m_stage->Refresh();
    m_haveSource = false;

    const bool serial = TSendMode(m_sendMode).IsSerial();
    m_convertThread->SetInterval(Period);
    if (serial)
        m_convertThread->SetWorkEvent({});
    else
        m_convertThread->SetWorkEvent([this](TQvThread* t) { ConvertThreadCycle(t); });
    // Every cycle, hook or not, is bound to the run it begins in; a cycle begun while stopped
    // has no before-work handler and keeps the stamp of a run that is over. Gated like the work:
    // no hook runs once a stop has closed the work region.
    m_convertThread->SetOnBeforeWork([this, hook = std::move(Hook)](TQvThread* t) {
        m_convertCycleRun = OpenRun();
        if (m_convertCycleRun != 0 && hook)
            hook(t);
    });
    m_sendThread->SetInterval(EnsureRange(Period, MinSendPeriod, MaxSendPeriod));
    m_sendThread->SetWorkEvent([this](TQvThread* t) { SendThreadCycle(t); });
    HookBarrier(true);
    m_barrier.Reset();
    OpenWork();
    OfferShownFrame();
    StartOutputThreads();
}

void TOutputPipeline::StartOutputThreads()
{
    // One deadline grid for both: they meet at the barrier every cycle.
    const auto origin = std::chrono::steady_clock::now();
    m_convertThread->StartOnGrid(origin);
    if (!m_singleThreaded && !TSendMode(m_sendMode).IsSerial())
        m_sendThread->StartOnGrid(origin);
    SleepMs(ThreadStartDelayMs);
    m_runEvent.SetEvent();
}

void TOutputPipeline::HookBarrier(bool Enable)
{
    if (!m_convertThread || !m_sendThread)
        return;
    TQvThreadEvent wait, convertWait;
    if (Enable) {
        wait = [this](TQvThread* t) { BarrierWait(t); };
        // A conversion cycle of a run that is over does not meet the next run's sending thread:
        // it would count as that run's first meeting, leaving the two a cycle out of step, and
        // hold the run's first hook back for a whole sending period.
        convertWait = [this](TQvThread* t) {
            if (m_convertCycleRun != 0 && m_convertCycleRun == OpenRun())
                BarrierWait(t);
        };
    }
    const bool convertMeetsSender = !TSendMode(m_sendMode).IsSerial() && !m_singleThreaded;
    m_convertThread->SetOnAfterWait(convertMeetsSender ? convertWait : TQvThreadEvent());
    m_sendThread->SetOnAfterWait(wait);
    TBarrierEvent handOver;
    if (Enable)
        handOver = [this](TCyclicBarrier*) { HandOverFrame(); };
    m_barrier.SetAction(std::move(handOver));
    m_barrier.SetSpinUs(Enable ? BarrierSpinUs : 0);
}

void TOutputPipeline::HandOverFrame()
{
    // Both threads stand at the barrier: the conversion has finished its frame and the sender
    // has taken the one before, so the frame passes whole and none is replaced before it went out.
    TWorkScope work(*this);
    if (!work || !m_frameConverted.exchange(false))
        return;
    TConvertData* conv = m_converter.get();
    TSendData* sender = m_sender.get();
    if (conv && sender)
        sender->PutFrame(conv->Stream());
}

int32_t TOutputPipeline::BarrierWait(TQvThread*) { return m_barrier.Await(); }

void TOutputPipeline::StopOutput()
{
    if (m_stopping)
        return;  // the stop in progress finishes the job
    m_stopping = true;
    if (m_converter)
        m_converter->Blackout();
    if (m_sender)
        m_sender->Blackout();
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
    m_barrier.Break();
    m_stopping = false;
    RunDeferredStart();
}

void TOutputPipeline::RunDeferredStart()
{
    if (!m_deferredStart)
        return;
    TStartRequest r = std::move(*m_deferredStart);
    m_deferredStart.reset();
    if (r.WithHook)
        SetOutputWithHook(true, r.Period, std::move(r.Hook), r.Brightness);
    else
        SetOutput(true, r.Period, r.Brightness);
}

void TOutputPipeline::FreeOutputObjects()
{
    CloseWork();
    m_sender.reset();
    m_converter.reset();
}

void TOutputPipeline::FreeOutputThreads()
{
    CloseWork();
    // Stop releases a thread from the barrier and the run event; the capture call is dropped.
    m_barrier.SetAction({});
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
    while (m_runEvent.WaitFor(RunEventPollMs) != TWaitResult::wrSignaled)
        if (!WorkOpen())
            return false;
    return true;
}

void TOutputPipeline::OfferFrame(const TBitmap32& Frame)
{
    if (!m_mailbox.IsOpen())
        return;  // not running: no copy
    RefreshSettings();
    m_stage->Refresh();
    // The serial card takes its pixels from the video output: no conversion cycle takes frames.
    if (!m_screenCapture && !TSendMode(m_sendMode).IsSerial())
        PutFrameForCanvas(m_mailbox, m_putScaler, Frame, m_canvasWidth, m_canvasHeight);
}

void TOutputPipeline::OfferShownFrame()
{
    // The window may show a frame painted before the start and none after it (a paused screen):
    // the first cycle converts that one, not black.
    IPlayForm* form = m_main.PlayForm();
    if (!form || m_screenCapture)
        return;
    form->CaptureWindow();
    if (TBitmap32* bitmap = form->Bitmap(); bitmap && !bitmap->Empty())
        PutFrameForCanvas(m_mailbox, m_putScaler, *bitmap, m_canvasWidth, m_canvasHeight);
}

bool TOutputPipeline::TakeSource()
{
    // The desktop can only be grabbed on the main thread; the play window's frames come by mail.
    return m_screenCapture ? CaptureOnMainThread() : m_mailbox.Take(m_source);
}

bool TOutputPipeline::CaptureOnMainThread()
{
    bool have = false;
    // A stop closes the gate: a call the main thread has not begun is then dropped, since the
    // main thread, stopping, waits for this cycle.
    const bool called = TQvThread::Synchronize(
        [this, &have] {
            try {
                TakeCapture();
            } catch (...) {
                m_haveSource = false;
                XwLogger().SendCaught(QStringLiteral("Output capture dropped"));
            }
            have = m_haveSource;
        },
        m_captureGate);
    return called && have;
}

void TOutputPipeline::TakeCapture()
{
    CaptureFrame();
    RefreshSettings();
    m_stage->Refresh();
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
    m_screenCapture = s.Screencaptured;
    TLEDView* view = m_main.CurrentView();
    m_contentPhase = !s.schTestPlayed || (view && view->DutyContentPhase());
}

void TOutputPipeline::ConvertThreadCycle(TQvThread*)
{
    // A cycle begun before the stop stays out of the work of a run started since.
    TWorkScope work(*this, m_convertCycleRun);
    if (!work || !WaitRunEvent())
        return;
    // Single-threaded, this thread sends too and takes the sender's slice.
    RequestSlice(m_singleThreaded ? SendSliceUs : ConvertSliceUs);
    if (m_capture.Empty())
        return;
    TConvertData* conv = m_converter.get();
    TSendData* sender = m_sender.get();
    // A blanked converter writes black whatever it is given: no frame is needed while the stop
    // sends its black frames, and the main thread is not kept waiting for a desktop capture.
    // Without a new frame the canvas keeps the last one, which then goes out again.
    if (!(conv && conv->Blank()) && TakeSource()) {
        if (!WorkOpen())
            return;  // stopped while waiting for the capture
        try {
            if (!SwapInCanvas(m_source, m_capture))
                ScaleToCanvas(m_source, m_capture);
            ApplyWhiteBalance(m_capture);
        } catch (...) {
            // The frame is converted from whatever the capture bitmap holds.
            XwLogger().SendCaught(QStringLiteral("Output frame not scaled or balanced"));
        }
    }
    if (conv) {
        conv->ConvertFrame(m_capture);
        if (sender) {
            conv->ApplyGamma();
            // With a sending thread the frame is handed over where the two cycles meet: a hand-over
            // inside the cycle would race the sender's take of the frame before, which then went
            // out twice or not at all.
            if (m_singleThreaded)
                sender->PutFrame(conv->Stream());
            else
                m_frameConverted = true;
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
    RequestSlice(SendSliceUs);
    TSendData* sender = m_sender.get();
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
    if (!s.Screencaptured) {
        form->CaptureWindow();
        return;
    }
    TBitmap32* bitmap = form->Bitmap();
    auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    QScreen* screen = gui ? QGuiApplication::primaryScreen() : nullptr;
    if (!bitmap || bitmap->Empty() || !screen)
        return;
    try {
        if (s.AllScreencaptured) {
            const QSize size = screen->size();
            m_desktop.AssignImage(screen->grabWindow(0, 0, 0, size.width(), size.height()).toImage());
            m_desktop.Resampler = rkLinear;
            StretchTransfer(*bitmap, m_desktop);
        } else {
            TBitmap32 area;
            area.AssignImage(
                screen->grabWindow(0, form->Left(), form->Top(), bitmap->Width(), bitmap->Height()).toImage());
            bitmap->Draw(0, 0, area);
        }
    } catch (...) {
        // The play window's bitmap keeps the last frame drawn into it.
        XwLogger().SendCaught(QStringLiteral("Output screen capture dropped"));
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

void TOutputPipeline::SetOutputBrightness(int32_t Value)
{
    if (!m_sender)
        return;
    const auto b = static_cast<uint8_t>(std::clamp(Value, 0, 255));
    m_brightness = b;
    m_sender->Brightness = b;
    m_sender->BrightnessChanged();
}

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
    return doc && TSendMode(doc->GetOutputMode()).IsSerial();
}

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

void TOutputPipeline::WaitProcessing(int32_t Milliseconds, int32_t Step)
{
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
    const int64_t pixels = static_cast<int64_t>(std::max(doc->GridWidth, 0)) * std::max(doc->GridHeight, 0);
    return (pixels + 2047) / 2048;
}

void TOutputPipeline::GetCommandTarget(QString& Address) const
{
    IParamForm* form = glimora::ParamForm();
    Address = CommandTarget(Document(), form ? form->BaseAddress() : QString::fromLatin1(kDefaultCommandTarget));
}

// ---------------------------------------------------------------------------------------------
// White balance and mask

void TOutputPipeline::ApplyWhiteBalance(TBitmap32& Frame) { m_stage->Balance(Frame); }

bool TOutputPipeline::LoadMaskFile(const QString& FileName) { return ::LoadMaskFile(m_stage->MaskBitmap(), FileName); }

void TOutputPipeline::FitMaskBitmap()
{
    TLEDControlHelper* doc = Document();
    if (!m_stage->Masked() || !doc)
        return;
    ::FitMaskBitmap(m_stage->MaskBitmap(), doc->GridWidth, doc->GridHeight);
}

void TOutputPipeline::ApplyMask(TBitmap32& Frame) { ::ApplyMask(Frame, m_stage->MaskBitmap()); }

void TOutputPipeline::ViewFrameToMask(TBitmap32& Frame) { m_stage->MaskFrame(Frame); }
