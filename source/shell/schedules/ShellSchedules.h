#pragma once
// The main form's schedules and timed programs: serves their host interfaces from the form's
// settings, program tree and playback, and holds the schedule thread and the timing timer. The
// form makes one at start-up, starts it after the tree exists and stops it on close.
#include <memory>

#include "Schedules.h"
#include "TimedPrograms.h"

class TMainFrm;

class TShellSchedules : public IScheduleHost, public ITimedProgramHost {
public:
    // nullptr: the program's wall clock.
    explicit TShellSchedules(TMainFrm& main, std::shared_ptr<IWallClock> clock = nullptr);
    ~TShellSchedules() override;

    TSchedules& Schedules() { return m_schedules; }
    TTimedPrograms& Timing() { return m_timing; }

    // Start-up: the time list is reset, the schedule thread starts and re-arms the stored
    // schedules, the time-list switch is applied and the timing timer runs when the settings
    // ask for it.
    void Start();
    // Close: the timing timer stops and the schedule thread is told to end.
    void Stop();

    // IScheduleHost
    TScheduleSetting Schedule(int32_t index) override;
    void StoreSchedule(int32_t index, const TScheduleSetting& value) override;
    bool& ScheduleWritesEnabled() override;
    void WriteSettings() override;
    void ClearSaveOnClose() override;
    void SetPlaying(bool play, bool notifyConsole, bool switchOutput) override;
    void ClosePlayWindow() override;
    void CloseMainForm() override;
    QString ProgramFileName() override;

    // ITimedProgramHost
    bool TimeListed() override;
    void StoreTimeListed(bool value) override;
    int32_t ProgramCount() override;
    std::vector<int32_t> ItemStepCounts() override;
    std::vector<int32_t> ScreenStepDurations() override;
    const std::vector<TTimingRec>* TimingList() override;
    bool PlayWindowExists() override;
    bool Playing() override;
    void SetPlayingFlag(bool value) override;
    void StartItem(int32_t program, int32_t step) override;
    ILEDDrawPtr LastTimedEntry() override;
    void SetLastTimedEntry(const ILEDDrawPtr& program) override;
    bool QuickStop() override;
    void SetQuickStop(bool value) override;
    bool TreeEventsEnabled() override;
    void SetTreeEventsEnabled(bool value) override;
    void SelectTimedProgram(const ILEDDrawPtr& program) override;
    void SyncClockWithBTS() override;

private:
    TMainFrm& m_main;
    TSchedules m_schedules;
    TTimedPrograms m_timing;
};
