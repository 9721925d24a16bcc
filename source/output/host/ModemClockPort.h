#pragma once
// The modem clock on a serial port, which the shell asks for the time of day.
#include <QByteArray>
#include <QString>
#include <cstdint>

#include "CPortSync.h"
#include "Numbers.h"

class ICommandUI;

namespace serial {
inline constexpr int32_t ModemBaud = 115200;
}  // namespace serial

// The modem clock: "AT+cclk?" at 115200 baud.
class TBTSData {
public:
    explicit TBTSData(ICommandUI& UI);
    ~TBTSData();

    void SetPortName(const QString& Name);
    QString PortName() const { return m_portName; }
    void SetActive(bool Value);
    bool GetActive() const;
    // "ATE0", then the reply read away.
    void SendEchoOff();
    // The modem's time of day (WithDate: date and time); 0 when the port is closed or the reply
    // holds no believable time. A command the line does not take closes the port.
    glimora::TDateTime ReadClock(bool WithDate);

    // How long a reply may take to begin, in milliseconds.
    int32_t ReplyWaitMs = 200;

private:
    QByteArray ReadReply();
    // False, with the port closed, when the modem did not take the command.
    bool Send(const QByteArray& Command);

    ICommandUI& m_ui;
    TComPortSync m_port;
    QString m_portName;
    bool m_active = false;
};
