#pragma once
// The system settings dialog and the advanced settings dialog. Neither keeps settings of its own:
// each control shows a setting of the main form's state and changes it through the state, and the
// main form writes the settings file. Both are made once and reloaded at every opening.
#include <QColor>
#include <QPointer>
#include <QTime>
#include <functional>
#include <vector>

#include "CustomDlg.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class QTimeEdit;
class TAppState;
class TMainFrm;

class TSetupFrm : public TCustomDlgFrm {
    Q_OBJECT
public:
    explicit TSetupFrm(QWidget* parent = nullptr);

    // The form whose settings the dialog edits; set before LoadFromMainForm.
    TMainFrm* Main = nullptr;

    // Shows every setting in its control; the change handlers stay quiet meanwhile.
    void LoadFromMainForm();
    // The fields without a change handler. Every decimal field is checked first: one that holds
    // no number is named in an error box and nothing is applied (false).
    bool ApplyFields();
    bool ApplyShutdownSchedule(bool checked);
    bool ApplyRestartPCSchedule(bool checked);
    void ApplyTimedPlay(bool checked);
    bool ApplyBlueToothFile(const QString& name);

    void btnOKClick();
    void btnCancelClick();
    void btnConnectConsoleClick();
    void btnDisconnectConsoleClick();
    void btnSyncClockClick();
    void btnWhiteBalanceClick();
    void ShowPage(int32_t index);
    void ShowGeneralPage(int32_t index);

    // The time of day the schedules are checked against; tests pass their own.
    std::function<QTime()> Now;
    // The open dialogs: a file for a filter ("caption|*.a;*.b"), empty when none was chosen; a
    // colour, false when none was chosen. Tests answer in their place.
    std::function<QString(const QString& filter)> PickFile;
    std::function<bool(QColor& color)> PickColor;
    // Shows the white-balance dialog modally.
    std::function<void(QDialog& dialog)> ShowModal;

    // Pages: 常规, 定时, 多机联动, 蓝牙, 扩展模式, 遮罩, 传感器, 微信, 超声波.
    std::vector<QPushButton*> PageButtons;
    QStackedWidget* Pages = nullptr;
    QStackedWidget* GeneralPages = nullptr;
    std::vector<QPushButton*> GeneralButtons;  // 设置1, 设置2

    // 常规
    QCheckBox* chkAutoRun = nullptr;
    QCheckBox* chkAutoPlay = nullptr;
    QCheckBox* chkShutdown = nullptr;
    QTimeEdit* dtpShutdown = nullptr;
    QCheckBox* chkRestartPC = nullptr;
    QTimeEdit* dtpRestartPC = nullptr;
    // 设置1
    QCheckBox* chkScreencaptured = nullptr;
    QCheckBox* chkSendDataed = nullptr;
    QCheckBox* chkTimeListed = nullptr;
    QCheckBox* chkAPPPlayed = nullptr;
    QSpinBox* seFontSize = nullptr;
    QCheckBox* chkNetOldSended = nullptr;
    QCheckBox* chkSingleThreaded = nullptr;
    QCheckBox* chkEditAddred = nullptr;
    QCheckBox* chkGammaed = nullptr;
    QCheckBox* chkWeiXined = nullptr;
    // 设置2
    QCheckBox* chkDoubleNeted = nullptr;
    QCheckBox* chkAllScreencaptured = nullptr;
    QCheckBox* chkWhiteBalanced = nullptr;
    QLineEdit* edtWhiteBalanceFile = nullptr;
    QPushButton* btnWhiteBalanceOpen = nullptr;
    QPushButton* btnWhiteBalance = nullptr;
    // 定时
    QCheckBox* chkSchPlay = nullptr;
    QTimeEdit* dtpSchPlay = nullptr;
    QCheckBox* chkSchStop = nullptr;
    QTimeEdit* dtpSchStop = nullptr;
    QCheckBox* chkSchSoft = nullptr;
    QTimeEdit* dtpSchSoft = nullptr;
    QCheckBox* chkTimedPlay = nullptr;
    QLineEdit* edtPlayLen = nullptr;
    QLineEdit* edtStopLen = nullptr;
    // 多机联动
    QLineEdit* edtConsoleIP = nullptr;
    QSpinBox* seConsolePort = nullptr;
    QPushButton* btnConnectConsole = nullptr;
    QPushButton* btnDisconnectConsole = nullptr;
    QPushButton* btnSyncClock = nullptr;
    QCheckBox* chkBTSTimed = nullptr;
    // 蓝牙
    QCheckBox* chkBlueToothed = nullptr;
    QPushButton* btnBlueToothColor = nullptr;
    QSpinBox* seBlueToothLevel = nullptr;
    QSpinBox* seBlueToothCount = nullptr;
    QSpinBox* seBlueToothSendCount = nullptr;
    QLineEdit* edtBlueToothFile = nullptr;
    QPushButton* btnBlueToothOpen = nullptr;
    // 扩展模式
    QCheckBox* chkExpanded = nullptr;
    QSpinBox* seExpandX = nullptr;
    QSpinBox* seExpandWidth = nullptr;
    // 遮罩
    QCheckBox* chkMasked = nullptr;
    QLineEdit* edtMaskFile = nullptr;
    QPushButton* btnMaskOpen = nullptr;
    // 传感器
    QCheckBox* chkSensored = nullptr;
    QLineEdit* edtSensorCom = nullptr;
    QSpinBox* seSensorData = nullptr;
    QSpinBox* seSensorMax = nullptr;
    QLineEdit* edtSensorFile = nullptr;
    QLineEdit* edtSensorMaxFile = nullptr;
    QPushButton* btnSensorOpen = nullptr;
    QPushButton* btnSensorMaxOpen = nullptr;
    // 微信
    QLabel* lblFontSpeed = nullptr;
    QLineEdit* edtFontSpeed = nullptr;
    QLabel* lblTopScale = nullptr;
    QLineEdit* edtTopScale = nullptr;
    QLabel* lblFontScale = nullptr;
    QLineEdit* edtFontScale = nullptr;
    QSpinBox* seFontCount = nullptr;
    QSpinBox* seFontTime = nullptr;
    QLineEdit* edtRegionID = nullptr;
    QCheckBox* chkCopymoded = nullptr;
    // 超声波
    QCheckBox* chkUltrasoniced = nullptr;
    QLineEdit* edtUltrasonicFile = nullptr;
    QPushButton* btnUltrasonicOpen = nullptr;
    QSpinBox* seUltrasonicMin = nullptr;
    QSpinBox* seUltrasonicMax = nullptr;
    QSpinBox* seUltrasonicCom = nullptr;
    // left, top, width, height of area 1, then of area 2
    QSpinBox* seAreas[8] = {};

    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

private:
    void BuildPages();
    QWidget* BuildGeneralPage();
    QWidget* BuildTimingPage();
    QWidget* BuildConsolePage();
    QWidget* BuildBlueToothPage();
    QWidget* BuildExpandPage();
    QWidget* BuildMaskPage();
    QWidget* BuildSensorPage();
    QWidget* BuildOrderPage();
    QWidget* BuildUltrasonicPage();
    // Connects a check box whose handler runs only outside loading.
    void OnCheck(QCheckBox* box, std::function<void(bool)> handler);
    void OnSpin(QSpinBox* box, std::function<void(int32_t)> handler);
    void OnEdited(QLineEdit* edit, std::function<void(const QString&)> handler);
    // The settings the dialog shows and changes.
    TAppState& State();
    // Stores a value of the settings through the state and saves; Bind makes it the control's
    // change handler.
    template <class Settings, class Value>
    void Put(Value Settings::*field, const Value& value);
    template <class Settings>
    void Bind(QCheckBox* box, bool Settings::*field);
    template <class Settings>
    void Bind(QSpinBox* box, int32_t Settings::*field);
    template <class Settings>
    void Bind(QLineEdit* edit, QString Settings::*field);
    // "打开": picks a file with filter into edit and hands it to the edit's handler.
    QPushButton* OpenButton(QLineEdit* edit, const QString& filter, QWidget* parent);
    bool ApplySchedule(bool checked, bool& stored, QTimeEdit* picker, void (*set)(TMainFrm&, bool, double));
    void ShowSwatch(QColor color);
    // The three decimals of the order page; false (and the field named in an error box) when one
    // holds no number.
    bool ReadDecimals(double values[3]);
    void Save();

    bool m_loaded = true;
};

class TAdvancedSetupFrm : public TCustomDlgFrm {
    Q_OBJECT
public:
    explicit TAdvancedSetupFrm(QWidget* parent = nullptr);

    TMainFrm* Main = nullptr;

    void LoadFromMainForm();
    void btnOKClick();
    void btnCancelClick();

    QCheckBox* chkSendDataed = nullptr;
    QCheckBox* chkShowNetCameraPassword = nullptr;
    QCheckBox* chkVLCStretch = nullptr;
    QSpinBox* seUpdateICms = nullptr;
    QSpinBox* seClearRomms = nullptr;
    QSpinBox* seUpdateICStartms = nullptr;
    QSpinBox* seAlder = nullptr;
    QLineEdit* edtCopyModeScale = nullptr;
    QSpinBox* seLineWidth = nullptr;
    QSpinBox* seBriBirch = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
};

namespace glimora {
// The time of day of a settings time (fraction of a day), and back.
QTime SettingTimeToTime(double time);
double TimeToSettingTime(const QTime& time);
}  // namespace glimora

// Made once per run; each opening reloads it. show false only prepares it (tests drive it).
TSetupFrm* OpenSystemSettings(TMainFrm& main, bool show);
TAdvancedSetupFrm* OpenAdvancedSettings(TMainFrm& main, bool show);
// The main window's "系统设置" and About buttons, and Shift+X while stopped.
void InstallSetupDialogs(TMainFrm& main);
