#pragma once
// The exchange that asks a row of devices one after another over the network: up to three
// tries each with a short reply window, a wake-up burst with some quiet time for devices that
// sleep, and an early end once enough of them were slow. It runs on the owner's thread: it
// sends, arms its timer and returns; replies come in through the owner's receiver and time-outs
// through the timer, so nothing waits inside a handler.
#include <QtGlobal>
#include <cstddef>
#include <functional>
#include <memory>

class QTimer;

// A one-shot timer; Start re-arms it.
class IDetectTimer {
public:
    virtual ~IDetectTimer() = default;
    virtual void Start(int ms) = 0;
    virtual void Stop() = 0;
    std::function<void()> OnTimeout;
};

class TQtDetectTimer : public IDetectTimer {
public:
    TQtDetectTimer();
    ~TQtDetectTimer() override;
    void Start(int ms) override;
    void Stop() override;

private:
    std::unique_ptr<QTimer> m_timer;
};

class TProbePoll {
public:
    static constexpr int ReplyWindowMs = 40;
    static constexpr int Tries = 3;

    // Never: straight to the tries. First: the burst and the quiet time before the first unit.
    // WhenProbeSilent: one try of the first unit, and the burst only when that goes unanswered.
    enum class TWake { Never, First, WhenProbeSilent };

    struct TRules {
        TWake Wake = TWake::Never;
        int WakeWaitMs = 0;
        // After this many slow units the rest count as silent without being asked; 0 asks all.
        int SlowUnitsToStop = 0;
        // A unit that answered only at its last try counts as slow too.
        bool LastTryIsSlow = false;
    };

    // Wires itself to the timer's time-out; an owner that shares the timer with other exchanges
    // takes the time-out over and hands the poll's on to TimedOut.
    explicit TProbePoll(IDetectTimer& timer);
    ~TProbePoll();
    TProbePoll(const TProbePoll&) = delete;
    TProbePoll& operator=(const TProbePoll&) = delete;

    std::function<void(size_t unit)> SendQuery;
    std::function<void()> SendWake;
    // The probe was answered: what it brought is dropped.
    std::function<void()> OnProbeAnswered;
    std::function<void(size_t unit)> OnAnswered;
    std::function<void(size_t unit)> OnSilent;
    std::function<void()> OnFinished;

    void Start(size_t units, const TRules& rules);
    // Stops without a word to anyone.
    void Cancel();
    // The reply handler's word that the unit asked has answered; false outside a reply window.
    bool Answered();
    void TimedOut();
    bool Busy() const { return m_step != TStep::Idle; }
    // Between the wake-up burst and the first try after it.
    bool Waking() const { return m_step == TStep::WakeWait; }
    bool WindowOpen() const { return m_window; }
    size_t Unit() const { return m_unit; }

private:
    enum class TStep { Idle, Probe, WakeWait, Try };
    void Wake();
    void SendTry();
    void NextUnit(bool answered);
    void Finish();

    IDetectTimer& m_timer;
    TRules m_rules;
    TStep m_step = TStep::Idle;
    bool m_window = false;
    size_t m_units = 0, m_unit = 0;
    int m_try = 0, m_slow = 0;
};
