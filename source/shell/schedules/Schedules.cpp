#include "Schedules.h"

#include <QFileInfo>

#include "Numbers.h"
#include "sysTool.h"

const QString TSchedules::SRestartTask = QStringLiteral("RunApp");
const QString TSchedules::SLauncherName = QStringLiteral("spawnly");

void IScheduleHost::DeleteScheduledTask(const QString& name) { ::DeleteScheduledTask(name); }

TSchedules::TSchedules(IScheduleHost& host, std::shared_ptr<IWallClock> clock, std::shared_ptr<SystemActions> actions)
    : m_host(host), m_clock(std::move(clock)), m_actions(std::move(actions))
{
}

SystemActions& TSchedules::Actions() const { return glimora::HostActionsOr(m_actions); }

TSchedules::~TSchedules() = default;

void TSchedules::Start()
{
    if (!m_thread) {
        m_thread = std::make_unique<TClosePCThread>(m_clock);
        m_thread->SetOwner(this);
        m_thread->Start();
    }
    RearmSchedules();
}

void TSchedules::SignalStop()
{
    if (m_thread)
        m_thread->SignalStop();
}

void TSchedules::SetSchedule(int32_t index, bool enabled, double time)
{
    TScheduleSetting setting = m_host.Schedule(index);
    setting.Enabled = enabled;
    // Off keeps the time it had, so the dialog shows it when the schedule is switched on again.
    if (enabled)
        setting.Time = glimora::Frac(time);
    m_host.StoreSchedule(index, setting);
    if (m_host.ScheduleWritesEnabled())
        m_host.WriteSettings();
    if (index == schRestartApp && !enabled)
        m_host.DeleteScheduledTask(SRestartTask);
    if (m_thread && m_thread->Running())
        m_thread->SetCheckEnabled(index, enabled);
}

void TSchedules::RearmSchedules()
{
    bool& writes = m_host.ScheduleWritesEnabled();
    writes = false;
    try {
        for (int32_t index = 0; index < kScheduleCount; ++index) {
            const TScheduleSetting setting = m_host.Schedule(index);
            if (setting.Enabled)
                RearmSchedule(index, setting.Time);
        }
    } catch (...) {
        writes = true;
        throw;
    }
    writes = true;
}

void TSchedules::RearmSchedule(int32_t index, double time)
{
    // Every switched-on schedule is armed, midnight (time 0) included. A shutdown or restart
    // whose minute is running while the program starts has just happened: the PC or the program
    // came back inside it, and running it again would loop. Marked before the check is enabled,
    // so that the thread never sees it armed and unmarked.
    if (m_thread && (index == schShutdown || index == schRestartPC || index == schRestartApp))
        m_thread->SkipOpenWindow(index, time);
    SetSchedule(index, true, time);
}

QString TSchedules::LauncherFileName(const QString& programFileName)
{
    return QFileInfo(programFileName).absolutePath() + u'/' + SLauncherName;
}

// The settings are left unsaved at close only once the system has taken the request: after a
// refusal the program keeps running and its later changes must still reach the file.
void TSchedules::ShutdownPC()
{
    if (ShutdownComputer(Actions()))
        m_host.ClearSaveOnClose();
}

void TSchedules::RestartPC()
{
    if (RebootComputer(Actions()))
        m_host.ClearSaveOnClose();
}

void TSchedules::ScheduledPlay() { m_host.SetPlaying(true, true, true); }

void TSchedules::ScheduledStop()
{
    m_host.SetPlaying(false, true, true);
    m_host.ClosePlayWindow();
}

void TSchedules::RestartThroughLauncher()
{
    // The full path as one argument: the launcher neither depends on its working folder nor
    // splits the name at a blank.
    const QString program = m_host.ProgramFileName();
    Actions().Start(LauncherFileName(program), {program});
    m_host.CloseMainForm();
}
