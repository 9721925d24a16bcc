#pragma once
// The main form: owns the content tree and the settings file, creates the layout editor frame once,
// loads the program file and the auto-saved wiring at start-up, and saves what changed on close.
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "LEDViews.h"
#include "MainSettings.h"
#include "PlayFrm.h"
#include "MainFormServices.h"
#include "Streams.h"
#include "UserFile.h"

class TIniFile;
class TLineFrame;
class TBitpanel;
class TBitSpeedpanel;
class TMainFrmShell;
class TShellSchedules;

namespace glimora {
// The layout editor frame: made once, kept for the whole run.
TLineFrame* LineFrame();
TLineFrame& CreateLineFrameOnce();
// Tests start each case with a fresh frame.
void ReleaseLineFrame();
}  // namespace glimora

class TMainFrm : public QWidget, public TMainFrmServices, public IPlayFormHost {
    Q_OBJECT
public:
    static const QString SProjectName;  // "Tessivox"
    static const QString SPlayWindow;   // "播放窗"
    static const QString SSaveFailed;

    explicit TMainFrm(QWidget* parent = nullptr);
    ~TMainFrm() override;

    // --- settings -------------------------------------------------------------------------------
    TMainSettings MainSettings;
    // Guards MainSettings and Settings() against readers on other threads; only the main thread
    // touches the file.
    std::mutex SettingsLock;
    std::unique_ptr<TIniFile> SettingsFile;
    void ReadSettings();
    // False (and reported) when the file could not be stored.
    bool WriteSettings();
    void SaveSettings();
    int32_t GetLanguageID();
    void SetLanguageID(int32_t value);
    void SetAutoPlay(bool value);
    void SetCopymoded(bool value);
    void SetMaskFile(const QString& value);
    void SetTimeListed(bool value);
    void SetAutoRun(bool value) { MainSettings.AutoRun = value; }
    void SetBlueToothSendCount(int32_t value);
    std::vector<int32_t> ChannelDatas{0, 0, 0, 0, 0};
    void LoadChannelDatas();
    void SaveChannelDatas();

    // --- content ------------------------------------------------------------------------------
    std::unique_ptr<TLEDViews> Views;
    TBitmap32 PlayBitmap;
    TBitmap32 ExpandBitmap;
    TBitmap32 CaptureBitmap;
    int32_t OutputWidth = 200;
    int32_t OutputHeight = 200;
    int32_t OutputBrightness = 100;
    ILEDDrawPtr SelectedNode;
    QString ProgramFileName;
    std::unique_ptr<std::vector<TTimingRec>> TimingList;

    bool Playing = false;
    bool Paused = false;
    bool QuickStop = false;
    bool SaveOnClose = false;
    bool ScheduleWritesEnabled = false;
    bool WiringLoaded = false;
    uint8_t SendMode = 0;
    bool Shown = false;
    bool AutoPlayDone = false;

    // Files beside the program. False when a file could not be written; the failure is reported.
    // A program or wiring file that could not be read at start-up is written back only once the
    // user has changed that document; the first rewrite of either in a run keeps "<name>.bak".
    // True when the file was read as a program file.
    bool LoadProgramFile(const QString& fileName);
    bool SaveProgramFile();
    bool SaveWiringFile(const QString& fileName);
    bool SaveAll();
    void BuildTimingList();
    void CreateDefaultScreen();
    // Through playback: a zero side or no screen changes nothing.
    void SetScreenSize(int32_t width, int32_t height);

    // --- program tree, playback and output --------------------------------------------------------
    // Made at start-up where the tree is first filled; lives until destruction.
    TMainFrmShell* Shell() const { return m_shell.get(); }
    // The schedules and timed programs; made at start-up after the tree, ended on close.
    TShellSchedules* Schedules() const { return m_schedules.get(); }

    // --- play window and playback ---------------------------------------------------------------
    TplayFrm* PlayForm() override { return m_playForm.get(); }
    TplayFrm& EnsurePlayWindow();
    bool IsCommOutput() override { return SendMode == 1; }
    void RepaintPlayWindow() override;
    void StopAndHidePlayWindow() override;
    void StorePlayWindowBounds() override;
    void StorePlayWindowPos() override;
    void PlayWindowDestroyed() override;

    // --- services ------------------------------------------------------------------------------
    // Arms tmr3; when it fires, the message box opened for this call (a window with this caption
    // that was not yet showing when the timer was armed) is closed.
    void AutoCloseMessageBox(const QString& caption, int32_t interval) override;
    // Dialogs made on first use and kept for the whole run.
    template <typename Form>
    Form* CreateFormOnce(QPointer<Form>& form)
    {
        if (!form) {
            auto owned = std::make_unique<Form>();
            form = owned.get();
            m_onceForms.push_back(std::move(owned));
        }
        return form;
    }
    void QuitApplication();
    // The user's answer to a failure; every save failure comes here.
    void ReportSaveFailure(const QString& fileName);

    QTimer tmr1;  // auto-play start
    QTimer tmr3;  // closes a self-closing message box
    TBitSpeedpanel* btspdpnl1 = nullptr;  // play / pause
    TBitpanel* btpnl7 = nullptr;          // stop
    QWidget* Jvshow = nullptr;            // the page "节目": tree and property frames
    // False while auto-play keeps the form hidden until tmr1.
    bool ShowOnStart = true;
    bool Closed() const { return m_closed; }

protected:
    void closeEvent(QCloseEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void FormCreate();
    void FormClose();
    void StopWorkers();
    void tmr1Timer();
    void tmr3Timer();
    void BuildChrome();
    void CreateShell();
    TLEDView* FirstView() const;

    TUserFile m_programFile;
    TUserFile m_wiringFile;
    TUserFile m_settingsUserFile;
    std::unique_ptr<TplayFrm> m_playForm;
    std::unique_ptr<TMainFrmShell> m_shell;
    std::unique_ptr<TShellSchedules> m_schedules;
    std::vector<std::unique_ptr<QWidget>> m_onceForms;
    QString m_autoCloseCaption;
    std::vector<QPointer<QWidget>> m_windowsBeforeBox;
    bool m_closed = false;
};
