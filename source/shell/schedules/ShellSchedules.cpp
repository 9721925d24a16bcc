/*
 * Connects the daily schedules and the timed programs to the main form, which holds the settings,
 * the program view and the playback they work on. Calls come in through the two host interfaces
 * and are passed on to the form's state, shell, view or play window. The form's parts are looked
 * up again at each call, and one that does not exist yet makes the call do nothing or give an
 * empty answer. The schedule thread reads its switches through this object too, so it has to end
 * before the object does.
 */
#include "ShellSchedules.h"

#include <QCoreApplication>
#include <QMetaObject>

#include "MainFrm.h"
#include "MainFrmShell.h"
#include "RemoteInputs.h"

namespace {

// One schedule's switch and time as pointers to members, so that reading and storing share one
// table. The position in kFields is the check index: 2 (schPlay) leads to schPlayed and
// schPlayTime.
struct ScheduleFields {
    bool TMainSettings::*Enabled;
    double TMainSettings::*Time;
};

// In check order.
constexpr ScheduleFields kFields[kScheduleCount] = {
    {&TMainSettings::Shutdown, &TMainSettings::ShutdownTime},
    {&TMainSettings::restartPC, &TMainSettings::restartPCTime},
    {&TMainSettings::schPlayed, &TMainSettings::schPlayTime},
    {&TMainSettings::schStoped, &TMainSettings::schStopTime},
    {&TMainSettings::schReStartsofted, &TMainSettings::schSoftTime},
};

}  // namespace

TShellSchedules::TShellSchedules(TMainFrm& main, std::shared_ptr<IWallClock> clock)
    : m_main(main), m_schedules(*this, clock, main.Actions()), m_timing(*this, clock)
{
}

TShellSchedules::~TShellSchedules()
{
    // Stop only signals the thread; EndThread then waits for it. Stop may already have run at
    // close, and repeating the signal does no harm.
    Stop();
    // The thread reads the switches through this object.
    m_schedules.EndThread();
}

void TShellSchedules::Start()
{
    m_timing.InitTimeList();
    m_timing.TimingListBuilt();
    // While this re-arms the stored schedules, ScheduleWritesEnabled is false, so SetSchedule
    // stores each one without writing the settings file.
    m_schedules.Start();
    m_timing.SetTimeListed(m_main.State().MainSettings.TimeListed);
    if (m_main.State().MainSettings.ItemTimed)
        m_timing.SetTimerEnabled(true);
}

void TShellSchedules::Stop()
{
    m_timing.SetTimerEnabled(false);
    m_schedules.SignalStop();
}

// --- IScheduleHost -------------------------------------------------------------------------------

TScheduleSetting TShellSchedules::Schedule(int32_t index)
{
    // An index outside 0 to 4 reads as a switched-off schedule, which the check then passes over.
    if (index < 0 || index >= kScheduleCount)
        return {};
    const ScheduleFields& f = kFields[index];
    // The schedule thread calls this at each check. Switch and time are taken in one query, so
    // they belong together.
    return m_main.State().QuerySettings([&f](const TMainSettings& main, const TMainFrmSettings&) {
        return TScheduleSetting{main.*f.Enabled, main.*f.Time};
    });
}

void TShellSchedules::StoreSchedule(int32_t index, const TScheduleSetting& value)
{
    if (index < 0 || index >= kScheduleCount)
        return;
    const ScheduleFields& f = kFields[index];
    // Changes the settings in memory only; SetSchedule calls WriteSettings separately when writes
    // are enabled.
    m_main.State().ChangeSettings([&](TMainSettings& main, TMainFrmSettings&) {
        main.*f.Enabled = value.Enabled;
        main.*f.Time = value.Time;
    });
}

// A reference, because RearmSchedules switches the form's own flag off and on through it.
bool& TShellSchedules::ScheduleWritesEnabled() { return m_main.ScheduleWritesEnabled; }

void TShellSchedules::WriteSettings() { m_main.WriteSettings(); }

void TShellSchedules::ClearSaveOnClose() { m_main.SaveOnClose = false; }

void TShellSchedules::SetPlaying(bool play, bool notifyConsole, bool switchOutput)
{
    // Without a shell a scheduled play has no effect, yet its moment already counts as fired and
    // is not tried again that day.
    if (TMainFrmShell* shell = m_main.Shell())
        shell->SetPlaying(play, notifyConsole, switchOutput, false);
}

void TShellSchedules::ClosePlayWindow()
{
    if (TplayFrm* form = m_main.PlayForm())
        form->close();
}

void TShellSchedules::CloseMainForm()
{
    // Queued: the schedule thread waits for the action that asks for it, and closing ends that
    // thread.
    QMetaObject::invokeMethod(&m_main, [main = &m_main] { main->QuitApplication(); }, Qt::QueuedConnection);
}

QString TShellSchedules::ProgramFileName() { return QCoreApplication::applicationFilePath(); }

// --- ITimedProgramHost ---------------------------------------------------------------------------

bool TShellSchedules::TimeListed() { return m_main.State().MainSettings.TimeListed; }

void TShellSchedules::StoreTimeListed(bool value) { m_main.State().MainSettings.TimeListed = value; }

int32_t TShellSchedules::ProgramCount() { return m_main.CurrentView() ? m_main.CurrentView()->GetItemCount() : 0; }

std::vector<int32_t> TShellSchedules::ItemStepCounts()
{
    return m_main.CurrentView() ? m_main.CurrentView()->GetItemStepCounts() : std::vector<int32_t>{};
}

std::vector<int32_t> TShellSchedules::ScreenStepDurations()
{
    return m_main.CurrentView() ? m_main.CurrentView()->GetStepDurations() : std::vector<int32_t>{};
}

// The form's state keeps ownership of the list; the caller only borrows the pointer.
const std::vector<TTimingRec>* TShellSchedules::TimingList() { return m_main.State().TimingList.get(); }

bool TShellSchedules::PlayWindowExists() { return m_main.PlayForm() != nullptr; }

bool TShellSchedules::Playing() { return m_main.Shell() && m_main.Shell()->Playing(); }

void TShellSchedules::SetPlayingFlag(bool value)
{
    if (TMainFrmShell* shell = m_main.Shell())
        shell->SetPlayingFlag(value);
}

void TShellSchedules::StartItem(int32_t program, int32_t step)
{
    TLEDView* view = m_main.CurrentView();
    // Programs count from 0: with 5 items, 0 to 4 start and 5 is ignored.
    if (!view || program < 0 || program >= view->GetItemCount())
        return;
    view->StartItem(view->GetItems()->Get(program), m_main.PlayForm(), true, step);
}

ILEDDrawPtr TShellSchedules::LastTimedEntry()
{
    return m_main.Shell() ? m_main.Shell()->Playback().LastTimedEntry : nullptr;
}

void TShellSchedules::SetLastTimedEntry(const ILEDDrawPtr& program)
{
    if (TMainFrmShell* shell = m_main.Shell())
        shell->Playback().LastTimedEntry = program;
}

// Read from the form but set through the shell, so without a shell setting it changes nothing.
bool TShellSchedules::QuickStop() { return m_main.QuickStop; }

void TShellSchedules::SetQuickStop(bool value)
{
    if (TMainFrmShell* shell = m_main.Shell())
        shell->SetQuickStop(value);
}

bool TShellSchedules::TreeEventsEnabled() { return m_main.Shell() && m_main.Shell()->Tree()->TreeEventsEnabled; }

void TShellSchedules::SetTreeEventsEnabled(bool value)
{
    if (TMainFrmShell* shell = m_main.Shell())
        shell->Tree()->TreeEventsEnabled = value;
}

void TShellSchedules::SelectTimedProgram(const ILEDDrawPtr& program)
{
    TMainFrmShell* shell = m_main.Shell();
    if (!shell || !program)
        return;
    TProgramTree& tree = *shell->Tree();
    // The old node is deselected before the new one is selected; when both are the same program,
    // it therefore ends up selected.
    if (tree.SelectedNode)
        tree.SelectedNode->SetSelected(false);
    tree.CurrentItem = program;
    tree.SelectedNode = program;
    program->SetSelected(true);
    tree.SelectTreeNode(program);
    // The main form follows on the next SetPlaying; the output reads it from there.
    m_main.SetCurrentItem(program);
    // The form holds its own selection beside the tree's, so both must be set to the same program.
    m_main.SelectedNode = program;
}

void TShellSchedules::SyncClockWithBTS()
{
    if (TRemoteInputs* remote = m_main.Remote())
        remote->SyncClockWithBTS(false);
}
