#pragma once
// The output pipeline: the main form's operations that carry every played frame to the
// controllers. A play request has the family of the layout document's send mode make a converter
// and a sender (OutputFamily.h) and runs two periodic threads: "ConverThread" takes the newest
// frame the play window has shown from a one-slot mailbox (OfferFrame fills it on the main
// thread; with screen capture on, it grabs the desktop through a synchronous call into the main
// thread instead), scales it to the LED canvas, balances and converts it; "SendThread" sends the
// frame handed over before. The pipeline's manual-reset run event gates both, and its two-party
// barrier keeps their cycles in step; the frame of a cycle passes to the sender at that barrier,
// so every converted frame goes out once, in order. Stop blanks the LEDs and pauses both.
//
// The shell's main form owns one TOutputPipeline, forwards its play, stop and setup calls to it
// and hands it every frame its play window shows; the layout document comes from the registered
// ILayoutProvider, the play window from the main form (IMainForm::PlayForm).
//
// Threads: every public operation is for the main thread. The conversion and sending cycles
// touch the converter, the sender and the capture bitmaps only inside a work region that stop
// closes and waits out, so converter and sender are never freed under a running cycle. Frames
// cross from the main thread only through the mailbox (or the desktop capture call), the
// white-balance snapshot only through the frame stage; each lock below says what it guards.
#include <QString>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "Bitmap32.h"
#include "CanvasScaler.h"
#include "CommandHost.h"
#include "Convert.h"
#include "FrameMailbox.h"
#include "FrameStage.h"
#include "OutputFamily.h"
#include "QvThread.h"
#include "SetupToolServices.h"

class IMainForm;
class TConvertData;
class TSendData;
class TPacketSink;
class TLEDControlHelper;

class TOutputPipeline : public ICommandOutput {
public:
    // The frame stage built from the main form's settings and bitmaps.
    explicit TOutputPipeline(IMainForm& Main);
    TOutputPipeline(IMainForm& Main, std::shared_ptr<TFrameStage> Stage);
    ~TOutputPipeline();
    TOutputPipeline(const TOutputPipeline&) = delete;
    TOutputPipeline& operator=(const TOutputPipeline&) = delete;

    // Start and stop. False when the request was refused or failed; LastError() says why.
    bool SetOutput(bool Active, int32_t Period, int32_t Brightness);
    bool SetOutputActive(bool Active) { return SetOutput(Active, 0, 255); }
    bool SetOutputWithHook(bool Active, int32_t Period, TOutputCycleHook Hook, int32_t Brightness);
    void StartOutput(int32_t Period, int32_t MinSendPeriod, TOutputCycleHook Hook);
    void StopOutput();
    bool RenewOutputThreads(bool Check);
    void StartOutputThreads();
    void HookBarrier(bool Enable);
    int32_t BarrierWait(TQvThread* Thread);
    // The barrier's action: the frame converted in the cycle that ends goes to the sender.
    void HandOverFrame();
    void ConvertThreadCycle(TQvThread* Thread);
    void SendThreadCycle(TQvThread* Thread);
    // Main thread, whenever the play window shows a new frame: the frame goes to the conversion
    // thread, replacing one it has not taken yet. Nothing is copied while the output is stopped.
    void OfferFrame(const TBitmap32& Frame);
    // Main thread: fills the play window's bitmap with what is on screen.
    void CaptureFrame();
    // Dest := canvas size, Source stretched into it.
    void ScaleToCanvas(const TBitmap32& Source, TBitmap32& Dest);
    void FreeOutputObjects();
    void FreeOutputThreads();

    // Settings while running
    void SetQuickStop(bool Value) { m_quickStop = Value; }
    bool QuickStop() const { return m_quickStop; }
    void SetAborted(bool Value) override { m_aborted = Value; }
    bool Aborted() const override { return m_aborted; }
    void SetOutputPeriod(int32_t Period);
    void SetOutputBrightness(int32_t Value);
    // Runs on the sending thread after every send; it must not wait for the main thread.
    void SetSendProgressEvent(std::function<void(TSendData*)> Handler);

    // Queries
    bool IsCommOutput() const override;
    void GetItemSpeedBrightness(int32_t& Period, int32_t& Brightness);
    static int32_t EnsureRange(int32_t Value, int32_t Min, int32_t Max);
    // Sleeps in 10 ms steps, letting the message queue run every tenth step; returns at once once
    // the abort flag is set.
    void WaitAbortable(int32_t Milliseconds);
    static void WaitProcessing(int32_t Milliseconds, int32_t Step);
    int64_t GetBlockCount() const;
    // The document's address text, else the parameter dialog's address box.
    void GetCommandTarget(QString& Address) const;

    // White balance and mask, through the frame stage
    // Conversion thread: balances Frame with the snapshot of the white-balance bitmap taken on
    // the main thread with the last frame shown or captured.
    void ApplyWhiteBalance(TBitmap32& Frame);
    bool LoadMaskFile(const QString& FileName);
    void FitMaskBitmap();
    void ApplyMask(TBitmap32& Frame);
    // The screen's frame handler while playing with the mask on.
    void ViewFrameToMask(TBitmap32& Frame);

    // State
    int32_t SendMode() const { return m_sendMode; }
    uint8_t OutputBrightness() const { return m_brightness; }
    // The conversion thread runs (a start is in place and no stop has paused it).
    bool Running() const;
    bool Stopping() const { return m_stopping; }
    QString LastError() const { return m_lastError; }
    // Told about starts that cannot send (bad layout, missing addresses, no serial card).
    std::function<void(const QString& Message)> OnOutputError;
    TConvertData* Converter() const { return m_converter.get(); }
    TSendData* Sender() const { return m_sender.get(); }
    TQvTimeThread* ConvertThread() const { return m_convertThread.get(); }
    TQvTimeThread* SendThread() const { return m_sendThread.get(); }
    // Senders made from now on send here instead of their sockets.
    void SetPacketSink(TPacketSink* Sink) { m_sink = Sink; }
    // The pause between starting the threads and opening the run event, so that the conversion
    // thread is inside its first cycle when the gate opens.
    int32_t ThreadStartDelayMs = 50;
    // Completed conversion cycles (for tests and the shell's status).
    int64_t ConvertedFrames() const { return m_convertedFrames; }
    const TCyclicBarrier& Barrier() const { return m_barrier; }
    const TQvEvent& RunEvent() const { return m_runEvent; }

private:
    struct TStartRequest {
        bool WithHook = false;
        int32_t Period = 0;
        int32_t Brightness = 0;
        TOutputCycleHook Hook;
    };
    class TWorkScope;

    TLEDControlHelper* Document() const;
    // The document, after the auto-saved configuration was loaded once in this run.
    TLEDControlHelper* LoadedDocument();
    bool DeferDuringStop(bool Active, TStartRequest Request);
    bool StartByMode(int32_t Mode, int32_t Period, int32_t Brightness, TOutputCycleHook Hook, bool WithHook);
    bool BeginStart(bool Check);
    uint8_t ScaleBrightness(int32_t Brightness) const;
    void Report(const QString& Message);
    void RefreshSettings();
    void TakeCapture();
    bool CaptureOnMainThread();
    // At the start: what the window shows already is the first frame.
    void OfferShownFrame();
    // Conversion thread: the next frame into m_source; false when none came since the last.
    bool TakeSource();
    bool WaitRunEvent();
    bool WorkOpen();
    // The run whose work region is open now, or 0 while it is closed.
    uint64_t OpenRun();
    bool EnterWork();
    // Enters only the work region of run, the one a cycle began in.
    bool EnterRunWork(uint64_t run);
    void LeaveWork();
    void OpenWork();
    void CloseWork();
    void InstallSender(std::unique_ptr<TSendData> Sender, uint8_t Brightness);
    void Launch(TOutputStart Start, int32_t Brightness, int32_t Period, TOutputCycleHook Hook);
    void RunDeferredStart();

    IMainForm& m_main;
    // Where the two cycles meet; its action (HandOverFrame) runs on whichever thread arrives
    // second, while the other waits, so the converter's stream and the sender's frame change hands
    // with neither thread touching them. Declared before the threads, which are gone before it is.
    TCyclicBarrier m_barrier{2};
    // Manual reset: set by the main thread once both threads have started, so that they begin
    // together; both threads wait on it at the top of their work, polling the work region.
    TQvEvent m_runEvent;
    // Made and freed on the main thread only while the work region is closed (no cycle is in it);
    // the cycles use them only inside the work region.
    std::unique_ptr<TConvertData> m_converter;
    std::unique_ptr<TSendData> m_sender;
    // Main thread only (the threads themselves run the cycles below).
    std::unique_ptr<TQvTimeThread> m_convertThread;
    std::unique_ptr<TQvTimeThread> m_sendThread;
    TPacketSink* m_sink = nullptr;

    // The play window's frames on their way to the conversion thread: put by the main thread
    // (OfferFrame, and once at the start), taken by the conversion thread. Its own locks; opened
    // and closed with the work region, so a frame never outlives its run.
    TFrameMailbox m_mailbox;
    TCanvasScaler m_putScaler;  // main thread: frames into the mailbox at the canvas size
    // The frame the conversion thread takes: filled by it from the mailbox (opaque frames come at
    // the canvas size, others whole), or, with screen capture, by the main thread inside the
    // capture call while the conversion thread waits for that call (the call orders the two).
    TBitmap32 m_source;
    // Main thread, inside the capture call; read by the conversion thread after it.
    bool m_haveSource = false;
    TBitmap32 m_desktop;  // whole-desktop scratch of the screen capture; main thread only
    // The mask and the white balance; its own lock guards the balance snapshot.
    std::shared_ptr<TFrameStage> m_stage;
    // Conversion thread (and the start, while no cycle runs).
    TBitmap32 m_capture;
    TCanvasScaler m_scaler;
    int32_t m_canvasWidth = 0;
    int32_t m_canvasHeight = 0;

    // Settings the worker threads read: stored by the main thread (at the start and with every
    // frame or capture), loaded by the cycles; each stands alone, so atomics suffice.
    std::atomic<bool> m_sendDataed{true};
    std::atomic<bool> m_singleThreaded{false};
    std::atomic<bool> m_dutyTest{false};
    std::atomic<bool> m_contentPhase{true};
    std::atomic<bool> m_screenCapture{false};

    // Stored by the main thread; m_sendMode read by the main thread and the cycles, m_brightness
    // and the flags by anyone asking. m_aborted may be set from any thread to cut a wait short.
    std::atomic<int32_t> m_sendMode{0};
    std::atomic<uint8_t> m_brightness{255};
    std::atomic<bool> m_quickStop{false};
    std::atomic<bool> m_aborted{false};
    // Counted by the conversion thread, read anywhere.
    std::atomic<int64_t> m_convertedFrames{0};
    // Set by the conversion thread when a frame waits in the converter's stream; cleared by the
    // barrier's action, which hands that frame over, and by the start while no cycle runs.
    std::atomic<bool> m_frameConverted{false};
    // Main thread only.
    bool m_configLoaded = false;
    bool m_stopping = false;
    std::optional<TStartRequest> m_deferredStart;
    QString m_lastError;

    // Guards m_progress: the main thread replaces the handler while the sending thread (or the
    // conversion thread, single-threaded) copies it out after every send; the handler runs
    // outside the lock.
    std::mutex m_progressLock;
    std::function<void(TSendData*)> m_progress;

    // The work region. m_gateLock guards the four fields below; the main thread takes it to open
    // and close the region (closing waits on m_gateChanged until m_busy is 0), both cycles and the
    // barrier's action take it for a moment to enter and leave. Nothing else is done under it.
    std::mutex m_gateLock;
    std::condition_variable m_gateChanged;
    bool m_workOpen = false;
    uint64_t m_workRun = 0;  // counts the openings: one run each
    int32_t m_busy = 0;      // cycles inside the region now
    // The run the conversion thread's current cycle began in (0: none), set before the cycle's
    // hook. A stop does not wait for a cycle held in the hook, so such a cycle may come to its
    // work after a restart opened the next run; it must do neither that run's work, which would
    // take a frame before the new run's hook has drawn anything, nor its barrier meeting.
    // Conversion thread only.
    uint64_t m_convertCycleRun = 0;
    // Open and closed with the work region: closing drops a capture call the main thread has not
    // begun, so that a stop never waits for a cycle that waits for the stopping thread.
    TSyncGate m_captureGate;
};
