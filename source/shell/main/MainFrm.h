#pragma once
// The main form: keeps the windows and owns the application state (AppState.h), which holds the
// settings and the program file; creates the layout editor frame once, loads the program file and
// the auto-saved wiring at start-up, and saves what changed on close.
#include <QPointer>
#include <QRect>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "AppState.h"
#include "LEDViews.h"
#include "LocationFrm.h"
#include "MainSettings.h"
#include "PlayFrm.h"
#include "MainFormServices.h"
#include "SendMode.h"
#include "Streams.h"
#include "UserFile.h"
#include "WindowDrag.h"

class TIniFile;
class TRGBPinData;
class TLineFrame;
class TBitpanel;
class TBitSpeedpanel;
class TMainFrmShell;
class TShellSchedules;
class TRemoteInputs;
class TMainFrmRemoteHost;
class QMenu;
class QStackedWidget;
class TBitCaptionpanel;
class TMiniFrm;
class TLanguageManager;
class TExpandFrm;
class TBlueTooth;
class TBlueToothQuery;
class TUltrasonic;
class TLevelSensorInput;
class TSendData;
class SystemActions;

namespace glimora {
// The layout editor frame: made once, kept for the whole run.
TLineFrame* LineFrame();
TLineFrame& CreateLineFrameOnce();
// Tests start each case with a fresh frame.
void ReleaseLineFrame();
}  // namespace glimora

class TMainFrm : public QWidget, public TMainFrmServices, public IPlayFormHost {
    Q_OBJECT
    // First of the members: made before and ended after every member that uses it.
    TAppState m_state{*this};

public:
    static const QString SProjectName;  // "Tessivox"
    static const QString SPlayWindow;   // "播放窗"
    static const QString SOpenFailed;

    // actions: what the form and its schedules, remote inputs and dialogs change on the machine
    // (autostart, the clock, shut-down, opened files) goes through them; nullptr: the actions the
    // program installed.
    explicit TMainFrm(QWidget* parent = nullptr, std::shared_ptr<SystemActions> actions = nullptr);
    ~TMainFrm() override;
    // The actions handed in; null for the installed ones.
    const std::shared_ptr<SystemActions>& Actions() const { return m_actions; }

    // --- settings -------------------------------------------------------------------------------
    // The settings, the program file, the output pipeline and the schedules, without widgets.
    TAppState& State() { return m_state; }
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
    // Registers or removes the start with the desktop session (MainFrmChrome.cpp).
    void SetAutoRun(bool value);
    void SetBlueToothSendCount(int32_t value);
    // Bluetooth, level-sensor and ultrasonic settings (MainFrmSetup.cpp). Each setter stores its
    // value and writes it to the settings file at once; the getters read the file.
    void SetBlueToothed(bool value);
    bool GetBlueToothed();
    void SetBlueToothColor(TColor32 value);
    TColor32 GetBlueToothColor();
    void SetBlueToothLevel(int32_t value);
    int32_t GetBlueToothLevel();
    void SetBlueToothCount(int32_t value);
    int32_t GetBlueToothCount();
    void SetBlueToothFileName(const QString& value);
    void SetSensored(bool value);
    void SetUltrasoniced(bool value);
    bool GetUltrasoniced();
    void SetUltrasonicCom(int32_t value);
    int32_t GetUltrasonicCom();
    void SetUltrasonicMin(int32_t value);
    int32_t GetUltrasonicMin();
    void SetUltrasonicMax(int32_t value);
    int32_t GetUltrasonicMax();
    void SetUltrasonicFileName(const QString& value);
    QString GetUltrasonicFileName();
    void SetUltrasonicRects(const std::vector<QRect>& value);
    std::vector<QRect> GetUltrasonicRects();
    // Bluetooth-triggered effects (MainFrmEffects.cpp). DrawBlueTooth draws the lit cells on any
    // bitmap (the test dialog's frames) once a controller address is set.
    TBlueTooth& BlueTooth() { return *m_blueTooth; }
    void DrawBlueTooth(TBitmap32& bitmap);
    // With the play state, while "BlueToothed" is on: the queries go out after the sent frames,
    // the replies come in on the layout editor's shared receiver at BlueToothReplyPort, and the
    // lit cells are drawn over every frame. Off undoes all three.
    void SetBlueToothActive(bool on);
    void SendBlueToothRefresh(TSendData* sender);
    void LineUdpDataReceived(std::span<const uint8_t> data);
    void ReadBlueToothReply(std::span<const uint8_t> data);
    void ViewFrameToBlueTooth(TBitmap32& bitmap);
    TBlueToothQuery& BlueToothQuery() { return *m_blueToothQuery; }
    uint16_t BlueToothReplyPort = 0;
    // The distance sensors, while playing with "Ultrasoniced" on, and the level sensor, while
    // "Sensored" is on.
    void SetUltrasonicActive(bool on);
    void ViewFrameToUltrasonic(TBitmap32& bitmap);
    TUltrasonic& Ultrasonic() { return *m_ultrasonic; }
    void PollSensor();
    void PlaySensorFile(const QString& fileName, int32_t level);
    TLevelSensorInput& LevelSensor() { return *m_levelSensor; }
    // The expand display (ExpandFrm.cpp): on while playing; every painted frame of the screen is
    // packed into its window.
    void SetExpandActive(bool on);
    void ShowExpandWindow();
    void DrawExpand(const TBitmap32& frame);
    TExpandFrm* ExpandWindow();
    // The screen locator, made once at start and kept by the program; it hides the play window
    // while it shows. The test dialog opens it.
    void SetLocator(TLocationFrm* locator);
    TLocationFrm* Locator() const { return m_locator.data(); }
    // SD-card offline export (OfflineExport.cpp): the file menu's "保存脱机文件", the export of the
    // first of files into fileName (false when the frames file was not written), and the offline
    // configuration file.
    void N21Click();
    bool ExportOffline(const QStringList& files, const QString& fileName);
    void SaveOfflineConfig(const QString& fileName);
    void WriteOfflineConfig(TStream& stream);
    // Blocks of 2048 pixels the layout's canvas takes.
    int64_t OfflineBlockCount();
    std::vector<int32_t> ChannelDatas{0, 0, 0, 0, 0};
    void LoadChannelDatas();
    void SaveChannelDatas();

    // --- content ------------------------------------------------------------------------------
    TBitmap32 PlayBitmap;
    TBitmap32 ExpandBitmap;
    TBitmap32 CaptureBitmap;
    int32_t OutputWidth = 200;
    int32_t OutputHeight = 200;
    int32_t OutputBrightness = 100;
    ILEDDrawPtr SelectedNode;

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
    // Where the play window of a screen made by default goes: never over the menu button "≡".
    QPoint DefaultPlayWindowPlace(QSize size);

    // Package and backup (MainFrmProject.cpp). The package commands report what failed; false
    // when nothing was written or opened.
    bool SavePackage(const QString& fileName);
    void WritePackage(TStream& stream);
    bool LoadPackage(const QString& fileName);
    bool OpenPackage(const QString& fileName);
    void GetBackupFolder(QString& folder);
    bool BackupOrRestore(bool backup);
    // The file menu's open and save commands once their dialogs have given a name; filterIndex 1
    // is the program file, 2 the package.
    void OpenFileCommand(const QString& fileName);
    void SaveFileCommand(const QString& fileName, int32_t filterIndex);
    QMenu* pm2 = nullptr;  // file menu

    // --- window chrome and mini mode (MainFrmChrome.cpp) -----------------------------------------
    static int32_t ClampToRange(int32_t pos, int32_t limit, int32_t size);
    void StyleCaptionPanels(QWidget* panel, const QColor& color);
    void AttachDragHandlers();
    void AttachDragHandler(QWidget* panel);
    void ShowPage(int32_t index);
    void SetTranslucent(bool value);
    bool Translucent() const { return m_translucent; }
    // The window's minimise command: toggles invisibility outside mini mode, dropped in it.
    void WMSysCommand(int32_t command);
    void ShowMiniForm();
    void LeaveMiniMode();
    // The window came back from the task bar: the bar stands in for it no longer.
    void ApplicationEvents1Restore();
    TMiniFrm* MiniForm() const { return m_miniForm; }
    void SetPlayButtonState(int32_t state);
    void SetPaused(bool value, bool notifyConsole);
    void SetPlaying(bool play, bool notifyConsole, bool switchOutput, bool loadStepDurations);
    QWidget* pnl1 = nullptr;   // title bar
    QWidget* pnl2 = nullptr;   // tool bar
    TBitpanel* btpnl1 = nullptr;   // menu
    TBitpanel* btpnl4 = nullptr;   // language
    TBitpanel* btpnl5 = nullptr;   // help
    TBitpanel* btpnl6 = nullptr;   // about
    TBitpanel* btpnl12 = nullptr;  // mini mode
    TBitpanel* btpnl13 = nullptr;  // minimise
    TBitpanel* btpnl14 = nullptr;  // close
    TBitpanel* btpnl2 = nullptr;
    TBitpanel* btpnl8 = nullptr;
    TBitCaptionpanel* btcptnpnl1 = nullptr;  // "新建节目"
    TBitCaptionpanel* btcptnpnl2 = nullptr;  // "新建窗口"
    TBitCaptionpanel* btcptnpnl3 = nullptr;  // "播放窗设置"
    TBitCaptionpanel* btcptnpnl4 = nullptr;  // "状态检测"
    TBitCaptionpanel* btcptnpnl5 = nullptr;  // "系统设置"
    TBitCaptionpanel* btcptnpnl6 = nullptr;  // "高级设置"
    QWidget* pnl9 = nullptr;   // tab "节目"
    QWidget* pnl8 = nullptr;   // tab "控制器检测"
    QWidget* pnl7 = nullptr;   // tab "灯具检测"
    QStackedWidget* lst1 = nullptr;
    QWidget* JvControlCheck = nullptr;
    QWidget* JvLEDCheck = nullptr;
    QMenu* pm3 = nullptr;  // play window menu
    QMenu* pm4 = nullptr;  // language menu
    // Opens the layout window; set by whoever provides it.
    std::function<void()> OnOpenLayoutWindow;
    // Opens the system settings and About dialogs; set by whoever provides them.
    std::function<void()> OnSystemSettings;
    std::function<void()> OnAbout;

    // --- language (MainFrmLanguage.cpp) --------------------------------------------------------
    void RegisterStrings();
    void ApplyStartLanguage();
    void SetLanguage(int32_t index);
    // Called after every language switch, for the dialogs that rebuild texts of their own.
    std::vector<std::function<void()>> LanguageListeners;
    void SetTreeButtonHints();
    // The language menu's mark goes to the current language.
    void MarkLanguageMenu();
    void HelpClick();
    int32_t LanguageIndex() const;
    TLanguageManager& Language();
    // Through playback: a zero side or no screen changes nothing.
    void SetScreenSize(int32_t width, int32_t height);
    // The layout window (Ctrl+Y, and both mouse buttons on "高级设置").
    void OpenWiringEditor();

    // --- program tree, playback and output --------------------------------------------------------
    // Made at start-up where the tree is first filled; lives until destruction.
    TMainFrmShell* Shell() const { return m_shell.get(); }
    // The schedules and timed programs; made at start-up after the tree, ended on close.
    TShellSchedules* Schedules() const { return m_state.Schedules(); }
    // The UDP listeners, console link, DMX desk and order client; made at start-up.
    TRemoteInputs* Remote() const { return m_remote.get(); }

    // --- play window and playback ---------------------------------------------------------------
    TplayFrm* PlayForm() override { return m_playForm.get(); }
    TplayFrm& EnsurePlayWindow();
    bool IsCommOutput() override { return TSendMode(SendMode).IsSerial(); }
    // In serial output the sending card is told the play window's new place.
    void RefreshCommWindow(bool force) override;
    void RepaintPlayWindow() override;
    void StopAndHidePlayWindow() override;
    void StorePlayWindowBounds() override;
    void StorePlayWindowPos() override;
    void CropRectChanged(const TRect& rect) override;
    void PlayWindowDestroyed() override;
    void FrameShown(const TBitmap32& surface) override;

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
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    void FormCreate();
    void MakeMiniForm();  // the bar is made once and kept
    // Moves the window into the available area of the screen it is on (or the nearest one).
    void PlaceInsideScreen();
    void FormClose();
    void StopWorkers();
    void tmr1Timer();
    void tmr3Timer();
    void BuildChrome();
    void BuildFileMenu();
    void CreateShell();
    void CreateRemoteInputs();
    TLEDView* FirstView() const;

    std::unique_ptr<TplayFrm> m_playForm;
    QPointer<TLocationFrm> m_locator;
    std::unique_ptr<TMainFrmShell> m_shell;
    std::shared_ptr<SystemActions> m_actions;
    std::unique_ptr<TMainFrmRemoteHost> m_remoteHost;
    std::unique_ptr<TRemoteInputs> m_remote;
    std::vector<std::unique_ptr<QWidget>> m_onceForms;
    QString m_autoCloseCaption;
    std::vector<QPointer<QWidget>> m_windowsBeforeBox;
    bool m_closed = false;
    // Format errors reported while reading a file; an open command that failed without one
    // reports its own.
    int32_t m_readErrorsShown = 0;
    // While SaveAll runs: where the files that could not be saved are gathered for one message.
    QStringList* m_saveFailures = nullptr;
    // Window dragging by the title bar, or with Ctrl by the other panels.
    TWindowDrag m_drag{*this};
    bool m_translucent = false;
    TMiniFrm* m_miniForm = nullptr;  // owned by m_onceForms once made
    bool m_stringsRegistered = false;
    std::unique_ptr<TLanguageManager> m_language;
    // Bluetooth effects, ultrasonic and level sensors (MainFrmEffects.cpp)
    void CreateEffects();
    void RefreshBlueToothTargets();
    void ApplySensored(bool value);
    std::unique_ptr<TBlueTooth> m_blueTooth;
    std::unique_ptr<TBlueToothQuery> m_blueToothQuery;
    bool m_blueToothOn = false;
    std::unique_ptr<TUltrasonic> m_ultrasonic;
    std::unique_ptr<TLevelSensorInput> m_levelSensor;
};
