/*
 * Polls units 0 to units - 1 in turn as a state machine that moves on only when the timer fires or
 * the owner reports an answer. Start picks the first step, SendTry opens the window and arms the
 * timer, and Answered or TimedOut then chooses between another try, the wake-up burst and the next
 * unit. A unit's result goes through NextUnit, which counts the slow ones and leads to Finish.
 * Callbacks belong in place before Start, because a poll of zero units finishes inside that call.
 */
#include "ProbePoll.h"

#include <QTimer>

TQtDetectTimer::TQtDetectTimer() : m_timer(std::make_unique<QTimer>())
{
    m_timer->setSingleShot(true);
    QObject::connect(m_timer.get(), &QTimer::timeout, [this] {
        if (OnTimeout)
            OnTimeout();
    });
}

TQtDetectTimer::~TQtDetectTimer() = default;

void TQtDetectTimer::Start(int ms) { m_timer->start(ms); }

void TQtDetectTimer::Stop() { m_timer->stop(); }

TProbePoll::TProbePoll(IDetectTimer& timer) : m_timer(timer)
{
    m_timer.OnTimeout = [this] { TimedOut(); };
}

TProbePoll::~TProbePoll()
{
    // The timer must outlive the poll; its handler captured this and would otherwise run on a
    // destroyed object.
    m_timer.OnTimeout = nullptr;
    m_timer.Stop();
}

void TProbePoll::Start(size_t units, const TRules& rules)
{
    if (Busy())
        return;
    m_rules = rules;
    m_units = units;
    m_unit = 0;
    m_try = 0;
    m_slow = 0;
    m_window = false;
    if (units == 0) {
        Finish();
        return;
    }
    switch (m_rules.Wake) {
    case TWake::First: Wake(); return;
    case TWake::WhenProbeSilent: m_step = TStep::Probe; break;
    case TWake::Never: m_step = TStep::Try; break;
    }
    SendTry();
}

void TProbePoll::Cancel()
{
    m_timer.Stop();
    m_window = false;
    m_step = TStep::Idle;
}

void TProbePoll::Wake()
{
    // Devices that sleep answer only after the wake-up burst and some quiet time.
    if (SendWake)
        SendWake();
    m_step = TStep::WakeWait;
    m_timer.Start(m_rules.WakeWaitMs);
}

void TProbePoll::SendTry()
{
    ++m_try;
    // The window opens before the query leaves, so that an answer arriving at once counts and
    // one left over from an earlier query never does.
    m_window = true;
    if (SendQuery)
        SendQuery(m_unit);
    m_timer.Start(ReplyWindowMs);
}

bool TProbePoll::Answered()
{
    if (!m_window)
        return false;
    m_window = false;
    m_timer.Stop();
    if (m_step == TStep::Probe) {
        // Awake already: straight on to the regular pass, first unit included.
        if (OnProbeAnswered)
            OnProbeAnswered();
        m_step = TStep::Try;
        // The probe does not use up one of the first unit's regular tries.
        m_try = 0;
        SendTry();
        return true;
    }
    NextUnit(true);
    return true;
}

void TProbePoll::TimedOut()
{
    m_window = false;
    switch (m_step) {
    case TStep::Probe: Wake(); return;
    case TStep::WakeWait:
        m_step = TStep::Try;
        m_try = 0;
        SendTry();
        return;
    case TStep::Try:
        // m_try already includes the try that timed out: silence after tries 1 and 2 sends again,
        // and after try 3 the unit is given up.
        if (m_try < Tries)
            SendTry();
        else
            NextUnit(false);
        return;
    case TStep::Idle: return;
    }
}

void TProbePoll::NextUnit(bool answered)
{
    if (answered) {
        if (OnAnswered)
            OnAnswered(m_unit);
    } else if (OnSilent) {
        OnSilent(m_unit);
    }
    if (!answered || (m_rules.LastTryIsSlow && m_try >= Tries))
        ++m_slow;
    ++m_unit;
    m_try = 0;
    // With SlowUnitsToStop at 2 and five units, silence from units 0 and 1 makes m_slow 2, so
    // units 2, 3 and 4 are reported silent without a query.
    if (m_rules.SlowUnitsToStop > 0 && m_slow >= m_rules.SlowUnitsToStop) {
        for (; m_unit < m_units; ++m_unit)
            if (OnSilent)
                OnSilent(m_unit);
    }
    if (m_unit >= m_units) {
        Finish();
        return;
    }
    SendTry();
}

void TProbePoll::Finish()
{
    m_timer.Stop();
    m_window = false;
    // The step is idle before OnFinished runs, so that callback can call Start again without being
    // turned away by Busy.
    m_step = TStep::Idle;
    if (OnFinished)
        OnFinished();
}
