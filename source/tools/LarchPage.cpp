#include "LarchPage.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include "CommandUI.h"
#include "ResourceStrings.h"
#include "SetupToolServices.h"

TLarchPage::TLarchPage(ICommandUI& ui, IProgressGauge* gauge, QWidget* parent) : QWidget(parent), m_ui(ui), m_gauge(gauge)
{
    auto* grid = new QGridLayout(this);
    int row = 0;
    const auto spin = [&](const QString& label, int lo, int hi, int value, int col) {
        auto* s = new QSpinBox(this);
        s->setRange(lo, hi);
        s->setValue(value);
        grid->addWidget(new QLabel(label, this), row, col);
        grid->addWidget(s, row, col + 1);
        return s;
    };
    spnDevice = spin(QStringLiteral("Larch编号  "), 1, 256, 1, 0);
    spnDeviceCount = spin(QStringLiteral("个数  "), 1, 256, 1, 2);
    ++row;
    spnPort = spin(QStringLiteral("Larch端口号  "), 1, 256, 1, 0);
    spnPortCount = spin(QStringLiteral("个数    "), 1, 8, 1, 2);
    chkAllPorts = new QCheckBox(QStringLiteral("Larch端口群发"), this);
    grid->addWidget(chkAllPorts, row, 4);
    ++row;
    spnReceiver = spin(QStringLiteral("Holly编号  "), 1, 32768, 1, 0);
    spnReceiverCount = spin(QStringLiteral("个数    "), 1, 32767, 1, 2);
    chkAllReceivers = new QCheckBox(QStringLiteral("Holly群发"), this);
    chkAllReceivers->setChecked(true);
    grid->addWidget(chkAllReceivers, row, 4);
    ++row;
    spnTime1 = spin(QStringLiteral("Time1 "), 1, 20000, 5000, 0);
    spnTime2 = spin(QStringLiteral("Time2   "), 1, 20000, 50, 2);
    spnTime3 = spin(QStringLiteral("Time3   "), 1, 20000, 5000, 4);
    ++row;
    const auto fileRow = [&](const QString& label, QLineEdit*& edit, QPushButton*& open, QPushButton*& send) {
        grid->addWidget(new QLabel(label, this), row, 0);
        edit = new QLineEdit(this);
        grid->addWidget(edit, row, 1, 1, 3);
        open = new QPushButton(QStringLiteral("打开"), this);
        send = new QPushButton(QStringLiteral("发送"), this);
        grid->addWidget(open, row, 4);
        grid->addWidget(send, row, 5);
        connect(open, &QPushButton::clicked, this, [this, edit] {
            const QString name = AskFileName ? AskFileName(QStringLiteral("*.bin|*.bin"))
                                             : QFileDialog::getOpenFileName(this, QString(), QString(),
                                                                            QStringLiteral("*.bin"));
            if (!name.isEmpty())
                edit->setText(name);
        });
        ++row;
    };
    fileRow(QStringLiteral("文件名 "), edtFile, btnOpenFile, btnSendFile);
    fileRow(QStringLiteral("Larch参数表文件名 "), edtTable, btnOpenTable, btnSendTable);
    chkArtNet = new QCheckBox(QStringLiteral("ArtNet"), this);
    grid->addWidget(chkArtNet, row, 0);
    grid->setRowStretch(row + 1, 1);
    connect(btnSendFile, &QPushButton::clicked, this, [this] { SendClick(false); });
    connect(btnSendTable, &QPushButton::clicked, this, [this] { SendClick(true); });
}

TLarchPage::~TLarchPage() { StopSend(); }

void TLarchPage::StopSend()
{
    if (m_sender)
        m_sender->Stop = true;
}

void TLarchPage::SendClick(bool table)
{
    if (m_sender)
        return;
    QPushButton* button = table ? btnSendTable : btnSendFile;
    TDataLarchConvert sender(m_ui);
    sender.RemotePort = Port;
    sender.FileName = (table ? edtTable : edtFile)->text();
    sender.EraseTime = spnTime1->value();
    sender.BlockDelay = spnTime2->value();
    sender.SectorDelay = spnTime3->value();
    if (table) {
        sender.StartCommand = 0x36;
        sender.DataCommand = 0x40;
        sender.FillByte = 0xFF;
    } else {
        sender.PreStart = chkArtNet->isChecked();
    }
    sender.OnProgress = [this](int32_t percent) { SetGaugeProgress(m_gauge, percent); };
    const int32_t firstPort = chkAllPorts->isChecked() ? 0 : spnPort->value() - 1;
    const int32_t portCount = chkAllPorts->isChecked() ? 8 : spnPortCount->value();
    const int32_t firstReceiver = chkAllReceivers->isChecked() ? 0 : spnReceiver->value() - 1;
    const int32_t receiverCount = chkAllReceivers->isChecked() ? larch::AllReceivers : spnReceiverCount->value();

    // Whatever happens in the send, the page ends ready for the next one.
    m_sender = &sender;
    m_ui.SetBusyCursor(true);
    button->setEnabled(false);
    struct TEnd {
        TLarchPage* Page;
        QPushButton* Button;
        ~TEnd()
        {
            ShowGauge(Page->m_gauge, false);
            Page->m_sender = nullptr;
            Page->m_ui.SetBusyCursor(false);
            Button->setEnabled(true);
        }
    } end{this, button};
    ShowGauge(m_gauge, true);
    const bool ok = sender.SendFile(spnDevice->value() - 1, spnDeviceCount->value(), receiverCount, firstReceiver,
                                    portCount, firstPort);
    ShowGauge(m_gauge, false);
    if (sender.Stop)
        return;
    m_ui.ShowMessage(ok ? glimora::ResString(rs::SSendOk) : glimora::ResString(rs::SSendFail), glimora::ResString(rs::SInfo));
}
