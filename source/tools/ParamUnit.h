#pragma once
// The parameter dialog: sends the controller IP, the layout, the chip firmware, the colour order,
// a custom channel order, the chip clock and the gamma settings to the controllers of the current
// layout, writes DMX addresses, reads and writes a Birch controller's data image and sends files
// to Larch devices. It decides nothing itself: the step plan, codes, dictionary and data image are
// in ParamLogic and BirchData, the commands behind ISetupDevice.
#include <QByteArray>
#include <QDialog>
#include <QPointer>
#include <array>
#include <functional>
#include <memory>

#include "BirchData.h"
#include "ParamLogic.h"
#include "SendMode.h"
#include "SetupToolServices.h"

class ISetupHost;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;
class QTableWidget;
class QTabWidget;
class QToolButton;
class TDataLarchConvert;
class TDmxAddressPage;
class TLarchPage;

// Four number fields of a dotted IPv4 address; the first two and the third have fixed ranges.
class TParamIPEdit : public QWidget {
public:
    explicit TParamIPEdit(const QString& text, QWidget* parent = nullptr);
    QString text() const;
    void setText(const QString& text);
    // Any field changed by the user or by setText.
    std::function<void()> OnChange;

private:
    std::array<QSpinBox*, 4> m_fields{};
};

class TParamFrm : public QDialog, public IParamForm {
    Q_OBJECT
public:
    explicit TParamFrm(ISetupHost& host, QWidget* parent = nullptr);
    ~TParamFrm() override;

    void ResetSelections() override;
    // Title, page captions, list items and menus in the current interface language.
    void ApplyLanguage();
    void LoadSettings();
    void SaveSettings();
    void PrepareShow();
    void SetChipTableMode(bool value);
    bool ChipTableMode() const { return m_chipTableMode; }
    void LoadFirmwareList();
    void BuildFirmwareMenu(bool small);
    // The chip table's groups and chips; a click puts the chip's name into "DMX512".
    void BuildChipTableMenu();
    void ClearStepChecks();
    // Set by the layout window before it shows the dialog, cleared by the new-layout dialog.
    bool OpenedFromLayout = false;

    // "发送": the ticked steps in their fixed order.
    void btn5Click();
    bool SendIP();
    bool SendLayout();
    bool SendChipFirmware();
    bool SendColorOrder();
    bool SendCustomOrder();
    bool SendClockSettings();
    bool SendGamma();
    TStepTicks Ticks() const;
    // The address the network steps send to: the document's master IP where it differs from the
    // edit (then shown in the edit too), else the edit's.
    QString TargetIP();

    // The Birch page.
    void ReadDataClick();
    void WriteDataClick();
    void SaveDataClick();
    void OpenDataClick();
    QByteArray& DataImage() { return m_image; }
    TBirchEndpoints Endpoints;
    // The chip table of chip-table mode; empty: the one beside the program for the language.
    QString ChipTableFile;

    // Sends 20 mode packets: 0x37 for every page but "DMX写址", 0x30 for it.
    void SendModeBroadcast(bool request);
    void PageChanged(int index);

    // File names the dialogs would ask for; tests answer. Empty: cancelled.
    std::function<QString(bool save, const QString& filter)> AskFileName;

    // IParamForm
    void SetGaugeVisible(bool value) override;
    void SetGaugeRange(int32_t maximum) override;
    void SetGaugeProgress(int32_t value) override;
    void SetStatusText(const QString& text) override;
    QString BaseAddress() const override;
    int32_t ChannelOrderIndex() const override;
    int32_t WhiteChannelIndex() const override;

    // Controls, by the names the device commands and the tests know them.
    QTabWidget* pc = nullptr;
    QWidget* tsGeneral = nullptr;
    QWidget* tsDmx = nullptr;
    QWidget* tsBirch = nullptr;
    QWidget* tsLarch = nullptr;
    TParamIPEdit* edt1 = nullptr;
    QComboBox* cbbSculpt = nullptr;
    QComboBox* cbbPortChannels = nullptr;
    QLineEdit* edtChip = nullptr;  // its tool tip holds the maker prefix
    QToolButton* btnChip = nullptr;
    QMenu* pmChip = nullptr;       // the firmware files
    QMenu* pmChipTable = nullptr;  // the LED chip table, in chip-table mode
    QLineEdit* edtDMX512 = nullptr;
    QComboBox* cbb1 = nullptr;  // colour order
    QComboBox* cbb5 = nullptr;  // white channel
    QComboBox* cbbCustom = nullptr;
    QPushButton* btnPresets = nullptr;
    QComboBox* cbbClock = nullptr;
    QComboBox* cbbRefresh = nullptr;
    QComboBox* cbbGray = nullptr;
    QSlider* tbBright = nullptr;
    QLineEdit* edtBright = nullptr;
    std::array<QSlider*, 3> tbGamma{};
    std::array<QLineEdit*, 3> edtGamma{};
    std::array<QSpinBox*, 3> spnMax{};
    std::array<QLineEdit*, 3> edtFloor{};
    QCheckBox *chkIP = nullptr, *chkSculpt = nullptr, *chkIC = nullptr, *chkRGB = nullptr, *chk4 = nullptr,
              *chk9 = nullptr, *chk10 = nullptr, *chk11 = nullptr, *chk7 = nullptr, *chk8 = nullptr, *chk1 = nullptr,
              *chk2 = nullptr;
    QPushButton* btn5 = nullptr;  // "发送"
    QPushButton *btnSetIP = nullptr, *btnUpgrade = nullptr, *btnSculpt = nullptr, *btnParam = nullptr,
                *btnOK = nullptr, *btnCancel = nullptr;
    QLabel* lbl20 = nullptr;
    QProgressBar* Gauge1 = nullptr;
    // DMX page
    TDmxAddressPage* Dmx = nullptr;
    // Birch page
    TParamIPEdit* edtBirchIP = nullptr;
    QPushButton *btnRead = nullptr, *btnSaveDat = nullptr, *btnOpenDat = nullptr, *btnWrite = nullptr;
    // Larch page; StopLarchSend sets the running file send's stop flag.
    TLarchPage* Larch = nullptr;
    std::function<void()> StopLarchSend;

    // The chip firmware files by name.
    TFirmwareDictionary Firmware;
    bool SettingsReady() const { return m_ready; }

protected:
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void BuildGeneralPage();
    void BuildBirchPage();
    void EnableUpgrade(bool value);
    void EnableButton(bool value);
    TSendMode OutputMode();
    void ShowSendOk();
    void StoreGammaValues(const TStepTicks& ticks);
    QString Ask(bool save, const QString& filter);

    ISetupHost& m_host;
    bool m_chipTableMode = false;
    bool m_ready = false;
    bool m_gammaLink = false;
    QByteArray m_image;
};

// The dialog of the run, made on first use; its host is the program's.
TParamFrm* ParamFormInstance();
TParamFrm& CreateParamFormOnce(ISetupHost& host);
// The layout window's "发送数据" in send modes other than 3 and 9: the host re-read its settings.
void ShowParamDialogFromLayout(ISetupHost& host);
// The new-layout dialog's OK: the dialog is prepared, not shown.
void PrepareParamDialogFromNewLayout(ISetupHost& host, bool chipTableMode);
