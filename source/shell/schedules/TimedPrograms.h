#pragma once
// Switching the playing program by the clock, every 50 ms: in start-time mode each program that
// plays on a date or on weekdays starts at its start time of day; in time-list mode the steps of
// all programs form one daily cycle from 18:00:00, and the program and step of the current time
// start whenever the time enters a new step. Widget-free: the form is reached through
// ITimedProgramHost and the time of day comes from an injectable clock.
#include <QDateTime>
#include <QTimer>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "LEDView.h"

class IWallClock;

namespace glimora {
// Round(value x 86400000).
int32_t TimeToMs(double value);
// 0 for position 0; else the smallest i with D[0] + ... + D[i] >= position (a boundary belongs to
// the earlier step), plus 1 with next; 0 when there is no such i.
int64_t FindSlot(int64_t position, const std::vector<int32_t>& durations, bool next);
// Milliseconds since the last day start at now (both ms of the day), wrapping at midnight.
int64_t MsSinceDayStart(int32_t dayStart, int32_t now);
// The running step number at now (ms of the day) in a cycle of the durations that starts daily
// at dayStart and repeats; -1 when the durations add up to 0.
int64_t SlotIndex(int32_t dayStart, int32_t now, const std::vector<int32_t>& durations, bool next);
// (program, step) of step number step in programs with these step counts; program -1 when
// there are no steps at all.
std::pair<int32_t, int32_t> LocateStep(const std::vector<int32_t>& counts, int64_t step);
}  // namespace glimora

class ITimedProgramHost {
public:
    virtual ~ITimedProgramHost() = default;
    virtual bool TimeListed() = 0;
    virtual void StoreTimeListed(bool value) = 0;
    // The screen's programs; 0 and empty when there is no screen.
    virtual int32_t ProgramCount() = 0;
    virtual std::vector<int32_t> ItemStepCounts() = 0;
    virtual std::vector<int32_t> ScreenStepDurations() = 0;
    virtual const std::vector<TTimingRec>* TimingList() = 0;
    virtual bool PlayWindowExists() = 0;
    virtual bool Playing() = 0;
    virtual void SetPlaying(bool play, bool notifyConsole, bool switchOutput) = 0;
    // Clears the playing flag without stopping anything.
    virtual void SetPlayingFlag(bool value) = 0;
    // The screen starts program at step with its stay flag set.
    virtual void StartItem(int32_t program, int32_t step) = 0;
    virtual ILEDDrawPtr LastTimedEntry() = 0;
    virtual void SetLastTimedEntry(const ILEDDrawPtr& program) = 0;
    virtual bool QuickStop() = 0;
    virtual void SetQuickStop(bool value) = 0;
    virtual bool TreeEventsEnabled() = 0;
    virtual void SetTreeEventsEnabled(bool value) = 0;
    // The program becomes the current and selected node, marked, its tree node selected; the
    // node selected before loses its mark.
    virtual void SelectTimedProgram(const ILEDDrawPtr& program) = 0;
    // Asks the base station for the time once, without waiting.
    virtual void SyncClockWithBTS() = 0;
};

class TTimedPrograms {
public:
    static constexpr int32_t kTimerInterval = 50;
    static constexpr int32_t kDueBeforeMs = 100;
    static constexpr int32_t kDueAfterMs = 400;

    // nullptr: the program's wall clock.
    explicit TTimedPrograms(ITimedProgramHost& host, std::shared_ptr<IWallClock> clock = nullptr);

    // Time-list state
    int32_t DayStart = 0;
    std::vector<int32_t> StepDurations;
    int64_t CurrentSlot = -1;
    int32_t ClockSyncPeriod = 600000;
    int64_t LastClockSync = -1;

    void InitTimeList();
    void SetTimeListed(bool value);
    // The play button refreshes the durations when the time list is on.
    void LoadStepDurations();
    // After the timing list was rebuilt.
    void TimingListBuilt();

    // tmrTiming: every 50 ms while enabled.
    QTimer tmrTiming;
    void SetTimerEnabled(bool value);
    bool TimerEnabled() const { return tmrTiming.isActive(); }
    // One tick; failures are swallowed and the next tick tries again.
    void tmrTimingTimer();
    bool SwitchByTimeList();
    void SwitchByStartTime();

    // The entry that is due at now: the earliest start time among the due entries, the later
    // one in the list among equal start times; null when none. A start time's window runs from
    // 100 ms before to 400 ms after it, across midnight too: 00:00:00 of a day is due from
    // 23:59:59.900 of the day before, and the day that counts for the program's play days is the
    // day of the start time.
    static const TTimingRec* DueEntry(const std::vector<TTimingRec>& list, const QDateTime& now);

private:
    QDateTime Now() const;

    ITimedProgramHost& m_host;
    std::shared_ptr<IWallClock> m_clock;
};
