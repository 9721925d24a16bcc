/*
 * Picks the program that should be playing at the current time and has the host start it, once per
 * timer tick. A tick first tries the time list, where the time since DayStart becomes a step
 * number and LocateStep turns that into a program and a step. When the time list does not handle
 * the tick, the timing list is searched for an entry whose start time is due. CurrentSlot and
 * LastClockSync carry the time-list state between ticks, and InitTimeList resets them.
 */
#include "TimedPrograms.h"

#include <numeric>

#include "DebugUtils.h"
#include "Injectables.h"
#include "LEDControl.h"
#include "Numbers.h"
#include "QvThread.h"

namespace {

// The int64_t start value makes accumulate add in 64 bits; a 32-bit total would overflow at about
// 24.8 days of steps.
int64_t Sum(const std::vector<int32_t>& values)
{
    return std::accumulate(values.begin(), values.end(), int64_t{0});
}

// Restores a flag of the host on every way out of the switch.
template <typename Get, typename Set>
class FlagScope {
public:
    FlagScope(Get get, Set set, bool value) : m_set(set), m_old(get()) { m_set(value); }
    ~FlagScope() { m_set(m_old); }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    Set m_set;
    bool m_old;
};

}  // namespace

namespace glimora {

// value counts days, so 0.75 gives 64800000, which is 18:00. The result fits 32 bits only up to
// about 24 days, so pass the fraction of a date, not the whole date.
int32_t TimeToMs(double value) { return static_cast<int32_t>(DelphiRound(value * glimora::MsPerDay)); }

// With durations {1000, 2000}, position 1000 gives 0 and position 1001 gives 1; next makes these 1
// and 2, so the result can equal the number of durations.
int64_t FindSlot(int64_t position, const std::vector<int32_t>& durations, bool next)
{
    if (position == 0)
        return 0;
    int64_t end = 0;
    for (size_t i = 0; i < durations.size(); ++i) {
        end += durations[i];
        if (end >= position)
            return static_cast<int64_t>(i) + (next ? 1 : 0);
    }
    return 0;
}

// A C++ remainder keeps the sign of the dividend, hence the added day: dayStart 64800000 and now
// 21600000 (06:00) differ by -43200000, which becomes 43200000, twelve hours.
int64_t MsSinceDayStart(int32_t dayStart, int32_t now) { return ((int64_t{now} - dayStart) % glimora::MsPerDay + glimora::MsPerDay) % glimora::MsPerDay; }

int64_t SlotIndex(int32_t dayStart, int32_t now, const std::vector<int32_t>& durations, bool next)
{
    const int64_t total = Sum(durations);
    if (total <= 0)
        return -1;
    const int64_t sinceStart = MsSinceDayStart(dayStart, now);
    const auto n = static_cast<int64_t>(durations.size());
    // Completed cycles count on, so the number keeps growing through the day: with {1000, 2000}
    // and 7500 ms, the remainder 1500 gives 1, two full cycles add 4, and the result is 5.
    return FindSlot(sinceStart % total, durations, next) + (sinceStart / total) * n;
}

std::pair<int32_t, int32_t> LocateStep(const std::vector<int32_t>& counts, int64_t step)
{
    const int64_t total = Sum(counts);
    if (total <= 0)
        return {-1, 0};
    // Numbers beyond the total wrap round, and the second remainder brings negative ones into
    // range. With counts {2, 3}, step 9 becomes 4, passes the 2 steps of program 0 and ends as
    // program 1, step 2.
    int64_t s = ((step % total) + total) % total;
    for (size_t i = 0; i < counts.size(); ++i) {
        if (s < counts[i])
            return {static_cast<int32_t>(i), static_cast<int32_t>(s)};
        s -= counts[i];
    }
    return {-1, 0};
}

}  // namespace glimora

TTimedPrograms::TTimedPrograms(ITimedProgramHost& host, std::shared_ptr<IWallClock> clock)
    : m_host(host), m_clock(std::move(clock))
{
    tmrTiming.setInterval(kTimerInterval);
    QObject::connect(&tmrTiming, &QTimer::timeout, &tmrTiming, [this] { tmrTimingTimer(); });
}

QDateTime TTimedPrograms::Now() const { return m_clock ? m_clock->Now() : glimora::WallClock().Now(); }

void TTimedPrograms::SetTimerEnabled(bool value)
{
    // Starting a running QTimer restarts its interval, so repeated calls would put off the tick.
    if (value && !tmrTiming.isActive())
        tmrTiming.start();
    else if (!value)
        tmrTiming.stop();
}

void TTimedPrograms::InitTimeList()
{
    DayStart = QTime(18, 0, 0).msecsSinceStartOfDay();
    CurrentSlot = -1;
    ClockSyncPeriod = 600000;
    LastClockSync = -1;
    if (m_host.TimeListed())
        LoadStepDurations();
}

void TTimedPrograms::LoadStepDurations()
{
    StepDurations = m_host.ScreenStepDurations();
}

void TTimedPrograms::SetTimeListed(bool value)
{
    // Stored first, because InitTimeList loads the durations only when the host reports the time
    // list as on.
    m_host.StoreTimeListed(value);
    if (value) {
        InitTimeList();
        // The time list only runs on the tick.
        SetTimerEnabled(true);
    } else if (m_host.Playing()) {
        m_host.SetPlaying(false, true, true);
    }
}

void TTimedPrograms::TimingListBuilt()
{
    const std::vector<TTimingRec>* list = m_host.TimingList();
    // A rebuild without timed programs leaves the tick to the time list when that is on.
    SetTimerEnabled((list && !list->empty()) || m_host.TimeListed());
}

void TTimedPrograms::tmrTimingTimer()
{
    try {
        if (!SwitchByTimeList())
            SwitchByStartTime();
    } catch (const std::exception& e) {
        XwLogger().Send(QStringLiteral("tmrTiming"), QString::fromLocal8Bit(e.what()));
    } catch (...) {
    }
}

bool TTimedPrograms::SwitchByTimeList()
{
    if (!m_host.TimeListed())
        return false;
    const int32_t now = Now().time().msecsSinceStartOfDay();
    // Compares ten-minute periods of the day, not elapsed time: 18:05 is 65100000 / 600000 = 108,
    // and 18:10 gives 109 and syncs again. Testing for inequality also catches the drop to 0 at
    // midnight.
    if (ClockSyncPeriod > 0 && now / ClockSyncPeriod != LastClockSync) {
        m_host.SyncClockWithBTS();
        LastClockSync = now / ClockSyncPeriod;
    }
    if (StepDurations.empty())
        return false;
    // The first tick after InitTimeList notes the running step but starts program 0 at step 0;
    // LocateStep comes in with the ticks after it.
    if (CurrentSlot < 0) {
        CurrentSlot = glimora::SlotIndex(DayStart, now, StepDurations, false);
        if (m_host.ProgramCount() > 0 && m_host.PlayWindowExists()) {
            if (!m_host.Playing())
                m_host.SetPlaying(true, true, true);
            m_host.StartItem(0, 0);
        }
        return true;
    }
    const int64_t slot = glimora::SlotIndex(DayStart, now, StepDurations, true);
    if (slot != CurrentSlot) {
        const auto [program, step] = glimora::LocateStep(m_host.ItemStepCounts(), slot);
        if (m_host.PlayWindowExists() && program >= 0 && program < m_host.ProgramCount()) {
            if (!m_host.Playing())
                m_host.SetPlaying(true, true, true);
            m_host.StartItem(program, step);
        }
        // Noted even when nothing could be started, so a missing play window is not tried again
        // until the step number changes.
        CurrentSlot = slot;
    }
    return true;
}

const TTimingRec* TTimedPrograms::DueEntry(const std::vector<TTimingRec>& list, const QDateTime& now)
{
    const int64_t current = now.time().msecsSinceStartOfDay();
    const TTimingRec* chosen = nullptr;
    int64_t chosenStart = 0;
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        const int64_t at = glimora::TimeToMs(glimora::Frac(it->Time));
        // How far now lies past the start time, taken the short way round the clock.
        int64_t past = current - at;
        // At 23:59:59.950 a start time of 00:00 gives 86399950, which becomes -50: due in 50 ms,
        // with start falling on the next day.
        if (past > glimora::MsPerDay / 2)
            past -= glimora::MsPerDay;
        else if (past <= -glimora::MsPerDay / 2)
            past += glimora::MsPerDay;
        if (past < -kDueBeforeMs || past > kDueAfterMs)
            continue;
        const QDateTime start = now.addMSecs(-past);
        auto* program = NodeObject<TLEDItem>(it->Item);
        if (!program || !program->IsPlayDay(glimora::DateTimeFromQDateTime(QDateTime(start.date(), QTime(12, 0)))))
            continue;
        const int64_t startMs = start.toMSecsSinceEpoch();
        if (!chosen || startMs < chosenStart) {
            chosen = &*it;
            chosenStart = startMs;
        }
    }
    return chosen;
}

void TTimedPrograms::SwitchByStartTime()
{
    const std::vector<TTimingRec>* list = m_host.TimingList();
    if (!list || list->empty())
        return;
    const QDateTime now = Now();
    const TTimingRec* entry = DueEntry(*list, now);
    // The due window spans about ten ticks; this test keeps the later ones from restarting the
    // program.
    if (!entry || entry->Item == m_host.LastTimedEntry())
        return;
    // The list may be rebuilt while the program switches.
    const ILEDDrawPtr program = entry->Item;

    // Both scopes also restore their flags when a host call throws, before the handler in
    // tmrTimingTimer runs.
    FlagScope quick([this] { return m_host.QuickStop(); }, [this](bool v) { m_host.SetQuickStop(v); }, true);
    FlagScope events([this] { return m_host.TreeEventsEnabled(); }, [this](bool v) { m_host.SetTreeEventsEnabled(v); },
                     false);
    int64_t started = 0;
    ReadCounter(started);
    const QString format = QStringLiteral("hh:mm:ss:zzz");
    XwLogger().Send(QStringLiteral("playtime1"), now.toString(format));
    // Stopped before, the output was off: the timed program has to switch it on to reach the
    // LEDs. Playing before, the output keeps running through the switch.
    const bool wasPlaying = m_host.Playing();
    m_host.SetPlaying(false, true, false);
    m_host.SetLastTimedEntry(program);
    m_host.SelectTimedProgram(program);
    m_host.SetPlayingFlag(false);
    m_host.SetPlaying(true, true, !wasPlaying);
    XwLogger().Send(QStringLiteral("playtime"), Now().toString(format));
    QString elapsed;
    GetElapsedMsText(started, elapsed);
    XwLogger().Send(QStringLiteral("time"), elapsed);
}
