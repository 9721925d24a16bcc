#pragma once
// What the device commands (network and serial) need of the main thread while they run: waits
// that keep the message queue running, a busy-wait in microseconds, the busy cursor and the
// message box. The program uses TSystemCommandUI; tests hand in a fake clock and record the
// boxes.
//
// The waits and the progress run here are shared by every device command.
#include <QString>
#include <cstdint>
#include <functional>

#include "MainFrmSettings.h"
#include "ParamBlocks.h"

class ICommandProgress;
class IProgressGauge;
class TLEDControlHelper;

// The sleep of one progress-run round; a command that wants a run to last so many milliseconds
// divides by it.
inline constexpr int32_t ProgressStepMs = 20;
// The controllers erase their flash per 64 KiB: a firmware transfer waits longer at each such
// boundary.
inline constexpr uint32_t ClearBoundary = 65536;

// What one device command works on, handed in by whoever issues it.
struct TCommandScope {
    // The layout document; without one the commands send what needs no layout, or nothing.
    TLEDControlHelper* Document = nullptr;
    // The parameter dialog's fields and the copy scale, as they stand when the command starts.
    TParamSettings Settings;
    // The issuing dialog's status line and gauge; nothing is shown without one.
    ICommandProgress* Progress = nullptr;
    // The main form's settings as they stand when the command is made: the transfer timings of
    // section "COM", the mapping's form and the copy scale. A command keeps them for its whole
    // run, so its gauge and its waits follow the same values.
    TMainFrmSettings FormSettings;
};

// The address the commands aim at: the one the document keeps once a controller took it, else the
// dialog's base address.
QString CommandTarget(const TCommandScope& Scope);
// The same for a document (or none) and a base address.
QString CommandTarget(const TLEDControlHelper* Document, const QString& BaseAddress);

class ICommandUI {
public:
    virtual ~ICommandUI() = default;
    virtual void Sleep(int32_t Milliseconds) = 0;
    // Lets the main thread's message queue run, so the dialog stays responsive and can cancel.
    virtual void ProcessMessages() = 0;
    virtual void DelayMicroseconds(int32_t Microseconds) = 0;
    virtual void SetBusyCursor(bool Busy) = 0;
    // A modal box with an OK button.
    virtual void ShowMessage(const QString& Text, const QString& Caption) = 0;
};

// Real sleeps and message processing; boxes go to the handler the shell gives (none: only
// logged).
class TSystemCommandUI : public ICommandUI {
public:
    using TMessageHandler = std::function<void(const QString& Text, const QString& Caption)>;
    explicit TSystemCommandUI(TMessageHandler Handler = {}) : m_handler(std::move(Handler)) {}

    void Sleep(int32_t Milliseconds) override;
    void ProcessMessages() override;
    void DelayMicroseconds(int32_t Microseconds) override;
    void SetBusyCursor(bool Busy) override;
    void ShowMessage(const QString& Text, const QString& Caption) override;

private:
    TMessageHandler m_handler;
    bool m_busy = false;
};

// Step counts of the device commands' progress, in 40 ms steps, from the "COM" settings.
struct TProgressSteps {
    int32_t EraseSteps = 0;  // Round(ClearRomms * 1.5) div 40
    int32_t StartSteps = 0;  // (UpdateICStartms + 2800) div 40
    int32_t ClearSteps = 0;  // ClearRomms div 40
    int32_t LeadSteps = 0;   // EraseSteps + StartSteps
};
TProgressSteps CalcProgressSteps(const TMainFrmSettings& Settings);

// Milliseconds in 10 ms sleeps, letting the message queue run on the 1st, 11th, 21st ... of
// them; returns at once when Aborted() says so. False when the wait was cut short.
bool WaitAbortable(ICommandUI& UI, const std::function<bool()>& Aborted, int32_t Milliseconds);

// Steps rounds of: sleep 20 ms, gauge := Start + MulDiv(round, Span, Steps), let messages run.
void ProgressRun(ICommandUI& UI, IProgressGauge* Gauge, int32_t Start, int32_t Span, int32_t Steps);

// Sets the gauge to 0 of 100 and shows or hides it.
void ShowGauge(IProgressGauge* Gauge, bool Visible);
void SetGaugeProgress(IProgressGauge* Gauge, int32_t Value);
