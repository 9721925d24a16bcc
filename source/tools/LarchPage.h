#pragma once
// The page "Larch" of the parameter dialog: sends a file or a parameter table through Larch
// devices to their Holly receivers (TDataLarchConvert).
#include <QWidget>
#include <functional>

#include "DataSendUnit.h"

class ICommandUI;
class IProgressGauge;
class QCheckBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

class TLarchPage : public QWidget {
public:
    TLarchPage(ICommandUI& ui, IProgressGauge* gauge, QWidget* parent = nullptr);
    ~TLarchPage() override;

    // "发送" of the file row (table false) or of the parameter-table row (table true).
    void SendClick(bool table);
    // Sets the running sender's stop flag; nothing when none runs.
    void StopSend();
    bool Sending() const { return m_sender != nullptr; }

    // Where the sender's broadcast goes; tests point it at loopback.
    uint16_t Port = larch::Port;
    // File names the dialogs would ask for; tests answer. Empty: cancelled.
    std::function<QString(const QString& filter)> AskFileName;

    QSpinBox *spnDevice = nullptr, *spnDeviceCount = nullptr, *spnPort = nullptr, *spnPortCount = nullptr,
             *spnReceiver = nullptr, *spnReceiverCount = nullptr, *spnTime1 = nullptr, *spnTime2 = nullptr,
             *spnTime3 = nullptr;
    QCheckBox *chkAllPorts = nullptr, *chkAllReceivers = nullptr, *chkArtNet = nullptr;
    QLineEdit *edtFile = nullptr, *edtTable = nullptr;
    QPushButton *btnOpenFile = nullptr, *btnSendFile = nullptr, *btnOpenTable = nullptr, *btnSendTable = nullptr;

private:
    ICommandUI& m_ui;
    IProgressGauge* m_gauge;
    TDataLarchConvert* m_sender = nullptr;
};
