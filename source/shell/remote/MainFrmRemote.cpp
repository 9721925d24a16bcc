/*
 * Carries out the remote inputs' requests on the main form. Plain queries go straight to the form
 * or its shell, while playback commands pass through WithPlayback, which puts a sync to the form
 * on both sides of the command. Without a shell the playback commands do nothing and the playback
 * queries give false or 0. CreateRemoteInputs builds the host, hands it to the remote inputs and
 * starts them.
 */
#include "MainFrmRemote.h"

#include "MainFrm.h"
#include "MainFrmShell.h"
#include "ModemClock.h"
#include "RemoteInputs.h"

template <class Step>
void TMainFrmRemoteHost::WithPlayback(Step step)
{
    TMainFrmShell* shell = m_main.Shell();
    if (!shell)
        return;
    // The first sync lets the step start with form and shell in agreement; the second carries what
    // the step changed back to the form. A new playback command should go through here, or the
    // form keeps showing the old state.
    shell->SyncToMain();
    step(shell->Playback());
    shell->SyncToMain();
}

TLEDView* TMainFrmRemoteHost::CurrentView() { return m_main.CurrentView(); }

std::shared_ptr<ILEDDraw> TMainFrmRemoteHost::CurrentItem() { return m_main.CurrentItem(); }

IPlayForm* TMainFrmRemoteHost::PlayForm() { return m_main.PlayForm(); }

const TMainSettings& TMainFrmRemoteHost::Settings() { return m_main.State().MainSettings; }

bool TMainFrmRemoteHost::Playing() { return m_main.Shell() ? m_main.Shell()->Playback().Playing : false; }

bool TMainFrmRemoteHost::Paused() { return m_main.Shell() ? m_main.Shell()->Playback().Paused : false; }

int32_t TMainFrmRemoteHost::RequestedProgram()
{
    return m_main.Shell() ? m_main.Shell()->Playback().RequestedProgram : 0;
}

void TMainFrmRemoteHost::SetRequestedProgram(int32_t index)
{
    // Stores the number without a sync and starts nothing; SelectRequestedProgram is the separate
    // command that works on it.
    if (m_main.Shell())
        m_main.Shell()->Playback().RequestedProgram = index;
}

void TMainFrmRemoteHost::SwitchPlaying(bool stop)
{
    WithPlayback([&](TPlaybackControl& p) { p.SwitchPlaying(stop); });
}

void TMainFrmRemoteHost::StopCommand()
{
    WithPlayback([](TPlaybackControl& p) { p.StopCommand(); });
}

void TMainFrmRemoteHost::SetPlaying(bool play, bool notifyConsole)
{
    WithPlayback([&](TPlaybackControl& p) { p.SetPlaying(play, notifyConsole, true, false); });
}

void TMainFrmRemoteHost::SetPaused(bool value, bool notifyConsole)
{
    WithPlayback([&](TPlaybackControl& p) { p.SetPaused(value, notifyConsole); });
}

void TMainFrmRemoteHost::SelectRequestedProgram(bool report)
{
    WithPlayback([&](TPlaybackControl& p) { p.SelectRequestedProgram(report); });
}

void TMainFrmRemoteHost::SelectProgram(int32_t index)
{
    WithPlayback([&](TPlaybackControl& p) { p.SelectProgram(index); });
}

void TMainFrmRemoteHost::SaveProgramFile() { m_main.SaveProgramFile(); }

void TMainFrmRemoteHost::SetOutputBrightness(int32_t value)
{
    if (m_main.Shell())
        m_main.Shell()->SetOutputBrightness(value);
}

void TMainFrmRemoteHost::SetCaption(const QString& text) { m_main.setWindowTitle(text); }

void TMainFrmRemoteHost::AddVideoProgram(const QString& fileName)
{
    if (TMainFrmShell* shell = m_main.Shell()) {
        shell->Tree()->AddFileAsProgram(fileName);
        shell->SyncToMain();
    }
}

// --- the main form's part ------------------------------------------------------------------------

void TMainFrm::CreateRemoteInputs()
{
    // The host comes first because the remote inputs are built on a reference to it, so it must
    // also outlive them.
    m_remoteHost = std::make_unique<TMainFrmRemoteHost>(*this);
    m_remote = std::make_unique<TRemoteInputs>(*m_remoteHost, TRemotePorts::FromEnvironment(), this, m_actions);
    m_remote->SetModemClock(std::make_unique<TBTSModemClock>());
    // Clock and view are attached before Start, so the inputs have both from their first moment.
    m_remote->AttachView(CurrentView());
    m_remote->Start();
    if (m_state.MainSettings.WeiXined)
        m_remote->SetWeiXined(true);
}
