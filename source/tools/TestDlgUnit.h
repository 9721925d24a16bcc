#pragma once
// The test dialog: animated colour patterns, a grey test, a moving grid, port and pixel tests and
// a console of five channel faders. It draws each test frame into its own bitmap, paints it on the
// play window and runs the main form's output with its tick as the per-cycle hook, so the frames
// reach the controllers of the current layout; the pattern page also writes the pattern as an
// offline frames file. What it decides is in TestDlgLogic; the main form is reached through
// ITestDlgHost.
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
#include "HYAction.h"
#include "QvThread.h"
#include "SetupToolServices.h"
#include "TestDlgLogic.h"

class IMainForm;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;
class QStackedWidget;
class QToolButton;
class TLEDControlHelper;
class TStream;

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
    void SetPatternRunning(bool run);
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

    // ----- pages -----
    void TickPattern();
    void TickGrey();
    void TickGrid();
    void TickPoint();
    void TickPointAuto();
    void TickPortAuto();
    void TickSweepBar();
    void TickConsole();
    void PaintColorTest();
    void SelectGreyChannel(int32_t channel);
    void BuildPortList();
    // The list's selection changed (or a colour box was clicked): light the selected ports.
    void SelectPorts();
    void SelectPortNumber(int32_t number);
    void PortFlash(bool pressed);
    void PortAutoClick();
    void PixelChanged(int32_t value);
    void PointFlash(bool pressed);
    void PointAutoClick();
    void SweepBarClick();
    void ConsoleBoxClicked(int32_t index);
    void FaderMoved(int32_t index);
    void ConsoleEdited(int32_t index);
    void ConsoleScaleClicked();
    std::vector<uint8_t> ConsoleLevels() const;
    int32_t FaderValue(int32_t index) const;
    void SetFaderValue(int32_t index, int32_t value);
    int32_t FaderMaximum() const { return m_faderMax; }

    // ----- pattern page -----
    void ChooseEffect(int32_t type);
    void DirectionClick(int32_t tag);
    void ReadPatternParams();
    void ApplyPattern(bool keepFrameCount);
    void BuildAction(const TActionParams& params, bool fixed);
    void ResetPattern();
    void ShowSectionFrame(int32_t index);
    void FrameCountChanged(int32_t value);
    void BrightnessChanged(int32_t value);
    // "脱机文件"
    void OfflineFileClick();
    // Writes the pattern's frames into fileName through a temporary file, on a worker with a
    // progress box; false when cancelled or failed (the error then in LastExportError()).
    bool ExportOfflineFile(const QString& fileName);
    void WriteOfflineFrames(TStream& stream);
    QString LastExportError() const { return m_exportError; }
    int32_t ExportFrameCount() const;
    void StripClick(bool ctrl);
    void PaletteClick(int32_t row, int32_t column, bool ctrl);
    void PaletteDrag(int32_t pressRow, int32_t pressColumn, int32_t releaseRow, int32_t releaseColumn);
    void ClearColors();
    void DeleteColor();
    void GradientStepsEdited(const QString& text);
    void ColorsChanged();
    const TColorArray& Colors() const { return m_colors; }
    TColorArray& MutableColors() { return m_colors; }
    const testdlg::TColor2Array& Palette() const { return m_palette; }
    int32_t GradientSteps() const { return m_steps; }
    TActionSection* Section() const { return m_section.get(); }
    TActionParams& Params() { return m_params; }
    TColor CurrentColor() const { return m_currentColor; }
    void SetCurrentColor(TColor color);
    int32_t PatternFrameIndex() const { return m_frameIndex; }

    // Dialog choosers; tests replace them.
    std::function<std::optional<QColor>(const QColor& initial)> AskColor;
    std::function<QString()> AskSaveFile;
    // Runs on the main thread before the export begins and about every 50 ms of it; tests cancel
    // from it.
    std::function<void(testdlg::TPatternExportJob& job)> OnExportProgress;
    bool ShowExportProgress = true;
    // The sweep bar's random draws 0..5.
    std::function<int32_t()> SweepRandom;

    // Controls the tests drive.
    QStackedWidget* Pages = nullptr;
    std::array<QPushButton*, 5> Tabs{};
    QLineEdit* EffectEdit = nullptr;
    QToolButton* EffectButton = nullptr;
    QMenu* EffectMenuWidget = nullptr;
    std::array<QToolButton*, 8> DirectionButtons{};  // btn6 .. btn13
    QSpinBox* StepSpin = nullptr;
    QSpinBox* VertSpin = nullptr;
    QSpinBox* HorzSpin = nullptr;
    QSpinBox* FrameCountSpin = nullptr;
    QSpinBox* PatternRateSpin = nullptr;
    QSpinBox* BrightnessSpin = nullptr;
    QPushButton* PlayButton = nullptr;
    QPushButton* OfflineButton = nullptr;
    QWidget* Strip = nullptr;
    QWidget* PaletteView = nullptr;
    QPushButton* CurrentColorButton = nullptr;
    QComboBox* StepsCombo = nullptr;
    QLineEdit* CountEdit = nullptr;
    QPushButton* ClearButton = nullptr;
    QPushButton* DeleteButton = nullptr;
    QPushButton* LocateButton = nullptr;

    std::array<QRadioButton*, 4> GreyRadios{};
    QSpinBox* GreyValueSpin = nullptr;
    QCheckBox* GreyStillBox = nullptr;
    QSpinBox* GreyRateSpin = nullptr;
    QPushButton* GreyStartButton = nullptr;

    std::array<QPushButton*, 4> GridPanels{};  // lines red, lime, blue; background black
    QComboBox* GridModeCombo = nullptr;
    QSpinBox* GridRateSpin = nullptr;
    QSpinBox* GridSpacingSpin = nullptr;
    std::array<QCheckBox*, 4> GridKindBoxes{};
    QPushButton* GridStartButton = nullptr;

    QListWidget* PortList = nullptr;
    std::array<QCheckBox*, 3> PortColorBoxes{};
    QPushButton* PortFlashButton = nullptr;
    QPushButton* PortAutoButton = nullptr;
    QSpinBox* PortSpin = nullptr;
    QSpinBox* PixelSpin = nullptr;
    QSpinBox* IncrementSpin = nullptr;
    QSpinBox* PointRateSpin = nullptr;
    QPushButton* PointFlashButton = nullptr;
    QPushButton* PointAutoButton = nullptr;
    QPushButton* SweepButton = nullptr;  // btn15, hidden

    std::array<QSlider*, 5> Faders{};
    std::array<QLineEdit*, 5> FaderEdits{};
    std::array<QCheckBox*, 5> FaderBoxes{};
    QCheckBox* ScaleBox = nullptr;  // "255"
    std::array<QLabel*, 3> PreviewLabels{};
    QPushButton* ConsoleStartButton = nullptr;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildPatternPage(QWidget* page);
    void BuildGreyPage(QWidget* page);
    void BuildGridPage(QWidget* page);
    void BuildPortPage(QWidget* page);
    void BuildConsolePage(QWidget* page);
    void ApplyRate(QSpinBox* spin, int32_t minimum);
    void ShowEffectButtons(const testdlg::TEffectEntry& effect);
    int32_t SendMode();
    int32_t FullBrightness();
    TColor32 PortLevelColor(int32_t level) const;
    void LightSelectedPorts(int32_t level);
    TCom* PortAt(int32_t row) const;
    TCom* PortOfSpin() const;
    void RefreshConsoleVisibility();
    void RedrawPreview();
    void RefreshStrip();
    void SetViewPhase(bool on);
    void ResizeFrameToPlayWindow();

    ITestDlgHost& m_host;
    TBitmap32 m_frame;
    int32_t m_mode = tmPattern;
    bool m_running = false;
    QPoint m_playPos{-1, -1};
    testdlg::TTestSchedule m_schedule;
    // The gate of the current run; shared with the run's hook, so that a tick still leaving the
    // gate never outlives it. Once closed it stays closed: the next run gets a new one.
    std::shared_ptr<TSyncGate> m_tickGate = std::make_shared<TSyncGate>();

    // grid
    int32_t m_gridPhase = 0;
    TColor32 m_gridBack = clBlack32;
    TColor32 m_gridLine = 0xFFFF0000;
    // point and port tests
    int32_t m_pixelIndex = 0;
    int32_t m_level = 255;
    int32_t m_portAutoIndex = 0;
    std::vector<testdlg::TPortRow> m_portRows;
    testdlg::TSweepBar m_sweep;
    // console
    int32_t m_faderMax = 100;
    bool m_settingsReady = true;

    // pattern page
    TColorArray m_colors;
    testdlg::TColor2Array m_palette;
    int32_t m_steps = 32;
    TActionParams m_params;
    bool m_fixedFrameCount = false;
    std::unique_ptr<TActionSection> m_section;
    int32_t m_frameIndex = 0;
    TColor m_currentColor = 0x0000FF;
    int32_t m_stripMarker = 0;
    QString m_exportError;

    bool m_dragging = false;
    QPoint m_dragOffset;

    friend class TTestStrip;
    friend class TTestPalette;
};
