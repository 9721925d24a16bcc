#pragma once
// The test dialog: animated colour patterns, a grey test, a moving grid, port and pixel tests and
// a console of five channel faders. It draws each test frame into its own bitmap, paints it on the
// play window and runs the main form's output with its tick as the per-cycle hook, so the frames
// reach the controllers of the current layout; the pattern page also writes the pattern as an
// offline frames file. Each tab is a page of its own (testdlg/); the dialog keeps the tabs, the
// run, the tick and the frame the pages draw into. What it decides is in TestDlgLogic; the main
// form is reached through ITestDlgHost.
//
// Threads: the tick is called on the output's conversion thread and only hands DoTick to the main
// thread through a gate that a stop closes first, so a stop never waits for a tick and no tick
// runs after it. Everything else runs on the main thread.
#include <QDialog>
#include <QPoint>
#include <QSize>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "Bitmap32.h"
#include "QvThread.h"
#include "SetupToolServices.h"
#include "TestConsolePage.h"
#include "TestDlgLogic.h"
#include "TestGreyPage.h"
#include "TestGridPage.h"
#include "TestPatternPage.h"
#include "TestPortPage.h"

class IMainForm;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class TLEDControlHelper;

// The settings of the main form the dialog reads.
struct TTestDlgSettings {
    bool schTestPlayed = false;
    int32_t schTestPlayLen = 30;
    int32_t schTestStopLen = 30;
    bool Expanded = false;
    bool BlueToothed = false;
    int32_t BriBirch = 100;
    bool ChannelMaxed = false;
    int32_t ChannelIndex = -1;
    std::vector<int32_t> ChannelDatas{0, 0, 0, 0, 0};
};

// The main form as the test dialog sees it. Every call comes from the main thread.
class ITestDlgHost {
public:
    virtual ~ITestDlgHost() = default;
    // The play window (Main().PlayForm()) and the current screen (Main().CurrentView()).
    virtual IMainForm& Main() = 0;
    virtual TTestDlgSettings Settings() = 0;
    // Stores the console: "ChannelMaxed", "ChannelIndex" and the channel values, and saves.
    virtual void StoreConsole(bool maxed, int32_t index, const std::vector<int32_t>& values) = 0;
    virtual void StoreChannelMaxed(bool maxed) = 0;
    virtual TLEDControlHelper* Document() = 0;
    virtual QSize OutputSize() = 0;

    virtual bool SetOutputWithHook(bool run, int32_t period, TOutputCycleHook hook, int32_t brightness) = 0;
    virtual void SetQuickStop(bool value) = 0;
    virtual void SetOutputPeriod(int32_t period) = 0;
    virtual void SetOutputBrightness(int32_t value) = 0;
    // On while the test runs; the screen's painted-frame feed of the expand window stays off,
    // the dialog feeds it itself.
    virtual void SetExpandActive(bool run) = 0;
    virtual void DrawExpand(const TBitmap32& frame) = 0;
    virtual void SetBlueToothActive(bool run) = 0;
    // Draws the Bluetooth-triggered cells over the frame.
    virtual void DrawBlueTooth(TBitmap32& frame) = 0;

    // Creates and shows the play window; place also brings it back onto the screen and sets
    // it to show mode.
    virtual void ShowPlayWindow(bool place) = 0;
    virtual bool PlayWindowVisible() = 0;
    virtual void HidePlayWindow() = 0;
    virtual void StopAndHidePlayWindow() = 0;

    // The parameter and offline configuration files; the message of a failure, empty on success.
    virtual QString SaveParamFile(const QString& fileName) = 0;
    virtual QString SaveOfflineConfig(const QString& fileName) = 0;
    virtual int64_t GetBlockCount() = 0;
    virtual void ShowLocator() = 0;
};

class TTestDlgFrm : public QDialog {
    Q_OBJECT
public:
    explicit TTestDlgFrm(ITestDlgHost& host, QWidget* parent = nullptr);
    ~TTestDlgFrm() override;

    enum { tmPattern, tmGrey, tmGrid, tmPort, tmPoint, tmPointAuto, tmPortAuto, tmSweepBar, tmConsole };

    void PrepareShow();
    // The port list and the console again, and the texts in the current interface language.
    void RefreshState();
    void ApplyLanguage();
    // A click on the page tab of tag (0 pattern, 1 grey, 2 grid, 3 ports, 4 console).
    void SelectPage(int32_t tag);
    int32_t Page() const;

    // ----- run and tick -----
    void SetRunning(bool run, int32_t period, int32_t brightness);
    // Start or stop with a period at full brightness.
    void StartOrStop(bool run, int32_t period);
    void KeepRunning();
    // The output thread's per-cycle hook, through the gate of the run it belongs to.
    void TimerTick(TQvThread* thread, TSyncGate& gate);
    void DoTick();
    void SendFrame();
    void ForwardFrame();
    void PaintFrame();
    bool Running() const { return m_running; }
    // The host is going away with the output already stopped: the run ends without a call to it.
    void ForgetRun();
    int32_t TestMode() const { return m_mode; }
    void SetTestMode(int32_t mode) { m_mode = mode; }
    const TBitmap32& Frame() const { return m_frame; }
    // The start buttons: 0 "播放", 1 grey "开始", 2 grid "开始", 4 console "开始".
    void StartClick(int32_t page);

    // ----- shared by the pages -----
    ITestDlgHost& Host() { return m_host; }
    // The test frame the pages draw into.
    TBitmap32& Frame() { return m_frame; }
    void ResizeFrameToPlayWindow();
    void ApplyRate(QSpinBox* spin, int32_t minimum);
    int32_t SendMode();
    // False while RefreshState loads the port list and the console: their reactions wait.
    bool SettingsReady() const { return m_settingsReady; }
    // The colour chooser; tests replace it.
    std::function<std::optional<QColor>(const QColor& initial)> AskColor;

    // The tabs and their pages.
    QStackedWidget* Pages = nullptr;
    std::array<QPushButton*, 5> Tabs{};
    TTestPatternPage* Pattern = nullptr;
    TTestGreyPage* Grey = nullptr;
    TTestGridPage* Grid = nullptr;
    TTestPortPage* Ports = nullptr;
    TTestConsolePage* Console = nullptr;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int32_t FullBrightness();
    void SetViewPhase(bool on);

    ITestDlgHost& m_host;
    TBitmap32 m_frame;
    int32_t m_mode = tmPattern;
    bool m_running = false;
    QPoint m_playPos{-1, -1};
    testdlg::TTestSchedule m_schedule;
    // The gate of the current run; shared with the run's hook, so that a tick still leaving the
    // gate never outlives it. Once closed it stays closed: the next run gets a new one.
    std::shared_ptr<TSyncGate> m_tickGate = std::make_shared<TSyncGate>();
    bool m_settingsReady = true;

    bool m_dragging = false;
    QPoint m_dragOffset;
};
