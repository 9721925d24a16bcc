/*
 * Gives the device commands their real sleeps, cursor and message box, and builds the shared waits
 * and gauge runs on the ICommandUI interface alone. The waits interleave short sleeps with message
 * processing, which is what lets a dialog raise the abort flag while a command is running.
 */
#include "CommandUI.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QThread>
#include <chrono>
#include <thread>

#include "Convert.h"
#include "DebugUtils.h"
#include "MainFormServices.h"
#include "VrLEDChipHelper.h"
#include "Numbers.h"
#include "SetupToolServices.h"

namespace {
constexpr int32_t WaitStepMs = 10;
constexpr int32_t MessageEverySteps = 10;
constexpr int32_t StepMs = 40;
constexpr int32_t GaugeMaximum = 100;
}  // namespace

void TSystemCommandUI::Sleep(int32_t Milliseconds)
{
    if (Milliseconds > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(Milliseconds));
}

void TSystemCommandUI::ProcessMessages()
{
    // Does nothing on a worker thread or without an application object, so a command may call it
    // from anywhere.
    if (QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread())
        QCoreApplication::processEvents();
}

void TSystemCommandUI::DelayMicroseconds(int32_t Microseconds) { ::DelayMicroseconds(Microseconds); }

void TSystemCommandUI::SetBusyCursor(bool Busy)
{
    // Qt stacks override cursors, so a repeated call with the same state must not push or pop a
    // second time.
    if (Busy == m_busy || !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    m_busy = Busy;
    if (Busy)
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    else
        QGuiApplication::restoreOverrideCursor();
}

void TSystemCommandUI::ShowMessage(const QString& Text, const QString& Caption)
{
    XwLogger().Send(QStringLiteral("Command"), Caption + QStringLiteral(": ") + Text);
    if (m_handler)
        m_handler(Text, Caption);
}

TProgressSteps CalcProgressSteps(const TMainFrmSettings& Settings)
{
    TProgressSteps s;
    // A ClearRomms of 1000 gives 1500 / 40 = 37 steps; the remainder is dropped.
    s.EraseSteps = static_cast<int32_t>(glimora::DelphiRound(Settings.ClearRomms * 1.5) / StepMs);
    s.StartSteps = (Settings.UpdateICStartms + 2800) / StepMs;
    s.ClearSteps = Settings.ClearRomms / StepMs;
    s.LeadSteps = s.EraseSteps + s.StartSteps;
    return s;
}

bool WaitAbortable(ICommandUI& UI, const std::function<bool()>& Aborted, int32_t Milliseconds)
{
    // 125 ms become 12 sleeps of 10 ms and a last one of 5 ms.
    const int32_t steps = Milliseconds / WaitStepMs;
    for (int32_t i = 0; i < steps; ++i) {
        if (Aborted())
            return false;
        UI.Sleep(WaitStepMs);
        if (i % MessageEverySteps == 0)
            UI.ProcessMessages();
    }
    UI.Sleep(Milliseconds % WaitStepMs);
    return !Aborted();
}

void ProgressRun(ICommandUI& UI, IProgressGauge* Gauge, int32_t Start, int32_t Span, int32_t Steps)
{
    for (int32_t round = 0; round < Steps; ++round) {
        UI.Sleep(ProgressStepMs);
        // round stays below Steps, so the division is by at least 1 and the gauge stops short of
        // Start + Span: 4 rounds from 20 over a span of 80 show 20, 40, 60 and 80.
        SetGaugeProgress(Gauge, Start + glimora::MulDiv(round, Span, Steps));
        UI.ProcessMessages();
    }
}

void ShowGauge(IProgressGauge* Gauge, bool Visible)
{
    if (!Gauge)
        return;
    Gauge->SetGaugeRange(GaugeMaximum);
    Gauge->SetGaugeProgress(0);
    Gauge->SetGaugeVisible(Visible);
}

void SetGaugeProgress(IProgressGauge* Gauge, int32_t Value)
{
    if (Gauge)
        Gauge->SetGaugeProgress(Value);
}

QString CommandTarget(const TLEDControlHelper* Document, const QString& BaseAddress)
{
    if (Document && !Document->AddressText.isEmpty())
        return Document->AddressText;
    return BaseAddress;
}

QString CommandTarget(const TCommandScope& Scope) { return CommandTarget(Scope.Document, Scope.Settings.BaseAddress); }
