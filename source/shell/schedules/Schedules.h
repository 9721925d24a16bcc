#pragma once
// The main form's side of the five daily schedules: the setters the settings dialog calls, the
// re-arming of the stored schedules at start-up, and the actions the schedule thread runs on the
// main thread. Widget-free: the form is reached through IScheduleHost, the host actions through
// SystemActions, the time of day through an injectable clock.
#include <QString>
#include <memory>

#include "ClosePCThread.h"

class IWallClock;
class SystemActions;

class IScheduleHost {
public:
    virtual ~IScheduleHost() = default;
    // The switches and times as the settings hold them. Any thread: the host guards them with
    // its schedule lock.
    virtual TScheduleSetting Schedule(int32_t index) = 0;
    virtual void StoreSchedule(int32_t index, const TScheduleSetting& value) = 0;
    // False while the stored schedules are re-armed.
    virtual bool& ScheduleWritesEnabled() = 0;
    virtual void WriteSettings() = 0;
    // Cleared after a shutdown or restart of the PC: closing then saves nothing.
    virtual void ClearSaveOnClose() = 0;
    virtual void SetPlaying(bool play, bool notifyConsole, bool switchOutput) = 0;
    virtual void ClosePlayWindow() = 0;
    // Closes the main form after the current action has returned, which ends the program.
    virtual void CloseMainForm() = 0;
    // The running program's absolute file name.
    virtual QString ProgramFileName() = 0;
    virtual void DeleteScheduledTask(const QString& name);
};

class TSchedules : public IScheduleOwner {
public:
    static const QString SRestartTask;  // "RunApp"
    static const QString SLauncherName;  // "spawnly"

    // nullptr: the program's wall clock; for actions, the ones the program installed.
    explicit TSchedules(IScheduleHost& host, std::shared_ptr<IWallClock> clock = nullptr,
                        std::shared_ptr<SystemActions> actions = nullptr);
    ~TSchedules() override;

    // Start-up: the thread starts, then the stored schedules are re-armed.
    void Start();
    // Close: the thread ends; from then on the setters only store.
    void SignalStop();
    // Stops the thread and waits for it; before the host goes.
    void EndThread() { m_thread.reset(); }
    TClosePCThread* ScheduleThread() const { return m_thread.get(); }

    void SetShutdownSchedule(bool Enabled, double Time) { SetSchedule(schShutdown, Enabled, Time); }
    void SetRestartPCSchedule(bool Enabled, double Time) { SetSchedule(schRestartPC, Enabled, Time); }
    void SetPlaySchedule(bool Enabled, double Time) { SetSchedule(schPlay, Enabled, Time); }
    void SetStopSchedule(bool Enabled, double Time) { SetSchedule(schStop, Enabled, Time); }
    void SetRestartAppSchedule(bool Enabled, double Time) { SetSchedule(schRestartApp, Enabled, Time); }
    void SetSchedule(int32_t index, bool enabled, double time);

    void RearmSchedules();
    void RearmSchedule(int32_t index, double time);

    // The launcher beside the program: "<program folder>/spawnly".
    static QString LauncherFileName(const QString& programFileName);

    // IScheduleOwner
    TScheduleSetting ScheduleSetting(int32_t index) override { return m_host.Schedule(index); }
    void ShutdownPC() override;
    void RestartPC() override;
    void ScheduledPlay() override;
    void ScheduledStop() override;
    void RestartThroughLauncher() override;

private:
    SystemActions& Actions() const;

    IScheduleHost& m_host;
    std::shared_ptr<IWallClock> m_clock;
    std::shared_ptr<SystemActions> m_actions;
    std::unique_ptr<TClosePCThread> m_thread;
};
