/*
 * Queries a modem for the time over a serial port that the caller names and switches on first. A
 * command goes out through Send, the code pauses briefly, and ReadReply collects the answer, which
 * ParseModemClock turns into a time. A failed write closes the port and clears m_active, so later
 * calls return early until SetActive opens it again.
 */
#include "ModemClockPort.h"

#include "CommandUI.h"
#include "SerialPorts.h"
#include "SerialReplies.h"

namespace {

const QByteArray kEchoOff = QByteArrayLiteral("ATE0\r\n");
const QByteArray kClockQuery = QByteArrayLiteral("AT+cclk?\r\n");
constexpr int32_t ReplyBytes = 1024;
constexpr int32_t EchoOffSettleMs = 10;
constexpr int32_t ClockReplyDelayUs = 2000;

}  // namespace

TBTSData::TBTSData(ICommandUI& UI) : m_ui(UI), m_port(serial::ModemBaud) {}

TBTSData::~TBTSData() { m_port.Close(); }

void TBTSData::SetPortName(const QString& Name) { serial::RenamePort(m_port, m_portName, m_active, Name); }

void TBTSData::SetActive(bool Value) { serial::SwitchPort(m_port, m_active, Value); }

bool TBTSData::GetActive() const { return m_port.IsOpen(); }

QByteArray TBTSData::ReadReply() { return m_port.Read(ReplyBytes, ReplyWaitMs); }

bool TBTSData::Send(const QByteArray& Command)
{
    return serial::WriteOrClose(m_port, m_active,
                        std::span(reinterpret_cast<const uint8_t*>(Command.constData()), size_t(Command.size())));
}

void TBTSData::SendEchoOff()
{
    if (!m_port.IsOpen() || !Send(kEchoOff))
        return;
    m_ui.Sleep(EchoOffSettleMs);
    // The reply is read only to empty the line, so it is not mistaken for the answer to a later
    // query.
    ReadReply();
}

glimora::TDateTime TBTSData::ReadClock(bool WithDate)
{
    if (!m_port.IsOpen() || !Send(kClockQuery))
        return 0;
    m_ui.DelayMicroseconds(ClockReplyDelayUs);
    QByteArray reply = ReadReply();
    // The modem answered the echo first: the time follows.
    if (!reply.contains('"') && reply.contains("OK"))
        reply = ReadReply();
    return ParseModemClock(reply, WithDate).value_or(0);
}
