#pragma once
// The program's state without its windows: the settings, the open program file with its screens,
// the output pipeline and the schedules. The main form owns one and keeps only the widgets; the
// settings dialogs read and change the settings through it. Nothing here needs a widget, so it is
// made and tested without a window.
#include <QPoint>
#include <QString>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "LEDViews.h"
#include "MainSettings.h"
#include "UserFile.h"

class IMainForm;
class TIniFile;
class TOutputPipeline;
class TRGBPinData;
class TShellSchedules;

class TAppState {
public:
    // form: the services the output pipeline works with; they hold the settings the output reads
    // and outlive this object.
    explicit TAppState(IMainForm& form);
    ~TAppState();
    TAppState(const TAppState&) = delete;
    TAppState& operator=(const TAppState&) = delete;

    // --- settings --------------------------------------------------------------------------------
    // Sections Main, COM and Console of the settings file, beside the members the output reads.
    TMainSettings MainSettings;
    TMainFrmSettings& SharedSettings();
    std::unique_ptr<TIniFile> SettingsFile;
    TUserFile SettingsUserFile;
    // The channel-order presets of section "RGB", one store for the parameter dialog and the
    // layout editor.
    std::shared_ptr<TRGBPinData> PinData;

    // The settings dialogs and the schedules change MainSettings and SharedSettings here: change
    // runs with the settings lock held. The lock keeps the schedule thread, which reads the
    // schedules and stores one that fired, from seeing or overwriting a change half made. The main
    // thread holds it for a change and while the records are read from or written to the file;
    // the schedule thread for one schedule at a time.
    void ChangeSettings(const std::function<void(TMainSettings& main, TMainFrmSettings& shared)>& change);
    // Reads from both records with the settings lock held, for the readers off the main thread.
    template <class Read>
    auto QuerySettings(Read read)
    {
        std::lock_guard lock(m_settingsLock);
        return read(static_cast<const TMainSettings&>(MainSettings),
                    static_cast<const TMainFrmSettings&>(SharedSettings()));
    }
    // The settings file into both records; centred is the main form's place when the file names
    // none.
    void ReadSettingsFile(QPoint centred);
    // Both records into the settings file; position becomes Left and Top, playMode is true when
    // the output goes to the serial sending card. False when the file could not be stored.
    bool WriteSettingsFile(QPoint position, bool playMode);

    // --- the program file ----------------------------------------------------------------------------
    QString ProgramFileName;
    // The screens of the program file.
    std::unique_ptr<TLEDViews> Views;
    std::unique_ptr<std::vector<TTimingRec>> TimingList;
    // The program file and the auto-saved wiring as they were loaded, for the rewrite rules.
    TUserFile ProgramFile;
    TUserFile WiringFile;

    // --- output and schedules ----------------------------------------------------------------------
    // The pipeline is made with the program tree and released with it, once its threads ended;
    // null before and after.
    TOutputPipeline* Output() const { return m_output.get(); }
    TOutputPipeline& CreateOutput();
    void ReleaseOutput();
    // The schedules and timed programs: made at start-up once the tree exists, ended on close
    // before the tree and playback they call into. Null before and after.
    TShellSchedules* Schedules() const { return m_schedules.get(); }
    void SetSchedules(std::unique_ptr<TShellSchedules> schedules);

private:
    IMainForm& m_form;
    std::mutex m_settingsLock;
    std::unique_ptr<TOutputPipeline> m_output;
    std::unique_ptr<TShellSchedules> m_schedules;
};
