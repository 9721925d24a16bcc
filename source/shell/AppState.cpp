/*
 * Guards the two settings records with one lock and owns the output pipeline and the schedules.
 * The shared record lives in the main form and is reached through it.
 */
#include "AppState.h"

#include "IniFiles.h"
#include "OutputPipeline.h"
#include "RGBPinData.h"
#include "ShellSchedules.h"

TAppState::TAppState(IMainForm& form) : m_form(form) {}

TAppState::~TAppState() = default;

TMainFrmSettings& TAppState::SharedSettings() { return m_form.Settings(); }

void TAppState::ChangeSettings(const std::function<void(TMainSettings& main, TMainFrmSettings& shared)>& change)
{
    // The mutex is not recursive: change must not call back into a method that takes it.
    std::lock_guard lock(m_settingsLock);
    change(MainSettings, SharedSettings());
}

void TAppState::ReadSettingsFile(QPoint centred)
{
    std::lock_guard lock(m_settingsLock);
    MainSettings.Read(*SettingsFile, SharedSettings(), centred);
}

bool TAppState::WriteSettingsFile(QPoint position, bool playMode)
{
    std::lock_guard lock(m_settingsLock);
    return MainSettings.Write(*SettingsFile, SharedSettings(), position, playMode);
}

TOutputPipeline& TAppState::CreateOutput()
{
    // The reference returned stays valid until ReleaseOutput or the next CreateOutput.
    m_output = std::make_unique<TOutputPipeline>(m_form);
    return *m_output;
}

void TAppState::ReleaseOutput() { m_output.reset(); }

void TAppState::SetSchedules(std::unique_ptr<TShellSchedules> schedules) { m_schedules = std::move(schedules); }
