#include "IDSetup.h"

#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include "CommandUI.h"
#include "DmxAddressPage.h"
#include "MainFormServices.h"
#include "ParamLogic.h"
#include "SetupDevice.h"
#include "UiText.h"
#include "UdpSocketClient.h"
#include "VrLEDChipControls.h"
#include "VrLEDChipHelper.h"

std::vector<std::vector<uint8_t>> BuildIDSequence(int32_t id)
{
    const std::vector<uint8_t> idle = BuildMapleIdlePacket();
    std::vector<std::vector<uint8_t>> packets(mapleid::IdlePackets, idle);
    packets.push_back(BuildMapleIdPacket(static_cast<uint8_t>(id)));
    packets.push_back(idle);
    return packets;
}

bool SendMapleID(ICommandUI& ui, int32_t id, const TMapleEndpoints& endpoints)
{
    TUdpSocketClient client;
    client.SetActive(true);
    client.SetBroadcast(true);
    const auto packets = BuildIDSequence(id);
    for (size_t k = 0; k < packets.size(); ++k) {
        // The controller takes the ID only after a pause before the closing idle packet.
        if (k + 1 == packets.size())
            ui.Sleep(mapleid::SettleMs);
        if (client.SendTo(std::span<const uint8_t>(packets[k]), endpoints.Host, 0, endpoints.Port) < 0)
            return false;
    }
    return true;
}

int32_t AddressControllerCount(const TLEDControlHelper* document)
{
    if (!document || document->GetControlCount() == 0)
        return 1;
    const auto* master = dynamic_cast<const TMasterControl*>(document->GetControl(0));
    if (master && master->ModelCode == mapleid::AspenMasterModel)
        return master->SubCount();
    return 1;
}

TIDSetupFrm::TIDSetupFrm(ISetupHost& host, QWidget* parent) : QDialog(parent), m_host(host)
{
    setWindowTitle(QStringLiteral("ID 设置"));
    auto* outer = new QVBoxLayout(this);
    pc = new QTabWidget(this);
    outer->addWidget(pc);

    auto* idPage = new QWidget;
    auto* v = new QVBoxLayout(idPage);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("ID"), idPage));
    spnID = new QSpinBox(idPage);
    spnID->setRange(1, 255);
    spnID->setValue(1);
    row->addWidget(spnID);
    btnSetID = new QPushButton(QStringLiteral("设置"), idPage);
    row->addWidget(btnSetID);
    v->addLayout(row);
    auto* row2 = new QHBoxLayout;
    row2->addWidget(new QLabel(QStringLiteral("文件升级"), idPage));
    btnUpgrade = new QPushButton(QStringLiteral("发送"), idPage);
    row2->addWidget(btnUpgrade);
    v->addLayout(row2);
    Gauge1 = new QProgressBar(idPage);
    Gauge1->setVisible(false);
    v->addWidget(Gauge1);
    v->addStretch(1);
    btnClose = new QPushButton(QStringLiteral("关闭"), idPage);
    v->addWidget(btnClose, 0, Qt::AlignRight);
    pc->addTab(idPage, QStringLiteral("ID 设置"));

    Dmx = new TDmxAddressPage(host);
    Dmx->ShowDelays(true);
    pc->addTab(Dmx, QStringLiteral("编址"));

    connect(btnSetID, &QPushButton::clicked, this, [this] { SendID(spnID->value()); });
    connect(btnUpgrade, &QPushButton::clicked, this, [this] { UpgradeClick(); });
    connect(btnClose, &QPushButton::clicked, this, &QDialog::close);
    Dmx->OnWriteAddresses = [this](int32_t target, int32_t start, int32_t channels) {
        if (OnWriteAddresses)
            OnWriteAddresses(target, start, channels, AddressControllerCount(m_host.Document()));
    };
    OnWriteAddresses = [this](int32_t target, int32_t start, int32_t channels, int32_t controllers) {
        Dmx->RunWriter(target, start, channels, true, controllers);
    };
    ApplyLanguage();
    connect(glimora::UiLanguage(), &glimora::TUiLanguage::Changed, this, &TIDSetupFrm::ApplyLanguage);
}

void TIDSetupFrm::ApplyLanguage()
{
    setWindowTitle(glimora::UiText("TIDSetupFrm", QStringLiteral("ID 设置")));
    pc->setTabText(0, glimora::UiText("TIDSetupFrm", QStringLiteral("ID 设置")));
    pc->setTabText(1, glimora::UiText("TIDSetupFrm", QStringLiteral("编址")));
    Dmx->ApplyLanguage();
}

TIDSetupFrm::~TIDSetupFrm() = default;

void TIDSetupFrm::SetGaugeVisible(bool value) { Gauge1->setVisible(value); }
void TIDSetupFrm::SetGaugeRange(int32_t maximum) { Gauge1->setRange(0, maximum); }
void TIDSetupFrm::SetGaugeProgress(int32_t value) { Gauge1->setValue(value); }
// The dialog has no status line; the upgrade it starts shows itself in the gauge alone.
void TIDSetupFrm::SetStatusText(const QString&) {}

void TIDSetupFrm::PrepareShow()
{
    pc->setCurrentIndex(0);
    Dmx->Refresh();
}

bool TIDSetupFrm::SendID(int32_t id) { return SendMapleID(m_host.UI(), id, Endpoints); }

void TIDSetupFrm::UpgradeClick()
{
    const QString file = AskForFile(this, AskFileName, false, QStringLiteral("*.bin|*.bin"));
    if (file.isEmpty())
        return;
    // The result box is wanted here; whatever the switch stood at before comes back afterwards,
    // so a later batch of the parameter dialog is not left without its boxes.
    TFlagRestorer restore(m_host.Main().ShowResult);
    m_host.Main().ShowResult = true;
    m_host.SetAborted(false);
    m_host.Device().UpgradeICByNet(file, Endpoints.Host);
}

void TIDSetupFrm::WriteDmxAddresses() { Dmx->WriteDmxAddresses(); }

namespace {
QPointer<TIDSetupFrm>& IDSetupSlot()
{
    static QPointer<TIDSetupFrm> slot;
    return slot;
}
}  // namespace

TIDSetupFrm* IDSetupInstance() { return IDSetupSlot().data(); }

TIDSetupFrm& CreateIDSetupFormOnce(ISetupHost& host)
{
    if (!IDSetupSlot())
        IDSetupSlot() = new TIDSetupFrm(host);
    return *IDSetupSlot();
}

void ShowIDSetupFromLayout(ISetupHost& host)
{
    TIDSetupFrm& form = CreateIDSetupFormOnce(host);
    form.PrepareShow();
    form.show();
    form.raise();
    form.activateWindow();
}
