#pragma once
// The setup dialog of Aspen-family layouts (send mode 9): sets a Maple controller's ID, sends a
// firmware file to the controllers and writes DMX addresses through the Maple subnet transport.
#include <QDialog>
#include <QString>
#include <cstdint>
#include <vector>

#include "AspenWire.h"
#include "SetupToolServices.h"

class ICommandUI;
class ISetupHost;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTabWidget;
class TDmxAddressPage;
class TLEDControlHelper;

// The pace of an ID run; its packets are the Aspen family's (AspenWire.h).
namespace mapleid {
inline constexpr int32_t IdlePackets = 200;
inline constexpr int32_t SettleMs = 40;
inline constexpr uint8_t AspenMasterModel = 25;
}  // namespace mapleid

// Where the ID packets and the firmware go; tests point them at loopback.
struct TMapleEndpoints {
    QString Host = QStringLiteral("192.168.1.255");
    uint16_t Port = aspen::Port;
};

// 200 idle packets, the ID packet (low byte of id at [4], the guard word), one idle packet.
std::vector<std::vector<uint8_t>> BuildIDSequence(int32_t id);
// Sends the sequence with 40 ms before the last packet; false when a send failed.
bool SendMapleID(ICommandUI& ui, int32_t id, const TMapleEndpoints& endpoints = {});
// The number of controllers an address packet goes to: the sub-controllers of an Aspen master
// first in the layout, else 1.
int32_t AddressControllerCount(const TLEDControlHelper* document);

class TIDSetupFrm : public QDialog, public IIDSetupForm {
    Q_OBJECT
public:
    explicit TIDSetupFrm(ISetupHost& host, QWidget* parent = nullptr);
    ~TIDSetupFrm() override;

    void PrepareShow();
    // Title, page captions and the channel grid in the current interface language.
    void ApplyLanguage();
    bool SendID(int32_t id);
    // "发送": the firmware file to every controller, its result shown.
    void UpgradeClick();
    void WriteDmxAddresses();
    TMapleEndpoints Endpoints;
    // The Maple address writer: target id, start address, channels per chip, controller count.
    std::function<void(int32_t targetId, int32_t start, int32_t channels, int32_t controllers)> OnWriteAddresses;
    // The file the dialog would ask for; tests answer. Empty: cancelled.
    std::function<QString(bool save, const QString& filter)> AskFileName;

    void SetGaugeVisible(bool value) override;
    void SetGaugeRange(int32_t maximum) override;
    void SetGaugeProgress(int32_t value) override;
    void SetStatusText(const QString& text) override;

    QTabWidget* pc = nullptr;
    QSpinBox* spnID = nullptr;
    QPushButton *btnSetID = nullptr, *btnUpgrade = nullptr, *btnClose = nullptr;
    QProgressBar* Gauge1 = nullptr;
    TDmxAddressPage* Dmx = nullptr;

private:
    ISetupHost& m_host;
};

// The dialog the layout window made; null before that and once it is deleted.
TIDSetupFrm* IDSetupInstance();
TIDSetupFrm& CreateIDSetupFormOnce(ISetupHost& host);
// The layout window's "发送数据" in send mode 9.
void ShowIDSetupFromLayout(ISetupHost& host);
