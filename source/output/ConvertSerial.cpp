/*
 * Builds the command frames of a serial sending card and runs three serial links: the card, a
 * modem asked for the time, and a sensor that reports levels on its own. A frame is created zeroed
 * with its header by NewFrame, filled by a Build method and closed by SealFrame, which has to come
 * last because the checksum covers everything before it. Card and modem share the helpers for
 * renaming, switching and writing; a failed write closes their port until it is switched on again.
 * The sensor is fed by a receive handler and read by polling GetValue, which also detects silence.
 */
#include "ConvertSerial.h"

#include <algorithm>
#include <chrono>

#include "CommandUI.h"
#include "Convert.h"
#include "WireFormats.h"

namespace {

const QByteArray kHeader = QByteArrayLiteral("qxj");
const QByteArray kEchoOff = QByteArrayLiteral("ATE0\r\n");
const QByteArray kClockQuery = QByteArrayLiteral("AT+cclk?\r\n");
constexpr int32_t ReplyBytes = 1024;
constexpr int32_t EchoOffSettleMs = 10;
constexpr int32_t ClockReplyDelayUs = 2000;

// A steady clock, because the silence check subtracts two readings and a change of the system time
// must not look like a silent sensor.
int64_t SteadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Starts zeroed, so payload bytes that a builder does not set go out as 0. The checksum is still
// missing until SealFrame.
TSerialFrame NewFrame(uint8_t Command, size_t Length)
{
    TSerialFrame f(serial::FrameSize(Length), 0);
    TCommSendData::BeginFrame(f, Command, static_cast<uint16_t>(Length));
    return f;
}

// A new name closes the port; it opens under that name the next time it is switched on.
void RenamePort(TComPortSync& Port, QString& Stored, bool& Active, const QString& Name)
{
    // Setting the same name again must not drop an open connection.
    if (Name == Stored)
        return;
    Port.Close();
    Active = false;
    Stored = Name;
    Port.SetPortName(Name);
}

// Opens or closes the port when Value differs from the stored state; a failed open leaves it
// closed.
void SwitchPort(TComPortSync& Port, bool& Active, bool Value)
{
    if (Value != Active) {
        if (Value)
            Port.Open();
        else
            Port.Close();
    }
    // Read back from the port even when nothing was switched, so a flag that no longer matches the
    // port is put right here.
    Active = Port.IsOpen();
}

// Writes all of Data; a write the line does not take closes the port, which is then found again
// only by opening it anew (a device unplugged and plugged back).
bool WriteOrClose(TComPortSync& Port, bool& Active, std::span<const uint8_t> Data)
{
    // The timeout is worked out from the size, since a long frame needs more time on the line. A
    // port that is already closed fails in the same way as a failed write.
    if (Port.IsOpen() && Port.WriteSync(Data, Port.WriteTimeoutFor(Data.size())))
        return true;
    Port.Close();
    Active = false;
    return false;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TCommSendData

TCommSendData::TCommSendData() : m_port(serial::CardBaud) {}

TCommSendData::~TCommSendData() { m_port.Close(); }

void TCommSendData::SetPortName(const QString& Name) { RenamePort(m_port, m_portName, m_active, Name); }

bool TCommSendData::SetActive(bool Value)
{
    SwitchPort(m_port, m_active, Value);
    return m_active;
}

bool TCommSendData::GetActive() const { return m_port.IsOpen(); }

int32_t TCommSendData::GetLastError() const { return m_port.LastError(); }

void TCommSendData::ClearLastError() { m_port.ClearLastError(); }

// Writes only the header. A frame too short for it is grown, while a longer one keeps its size and
// payload.
void TCommSendData::BeginFrame(TSerialFrame& Frame, uint8_t Command, uint16_t Length)
{
    if (Frame.size() < serial::HeaderBytes)
        Frame.resize(serial::HeaderBytes);
    std::copy(kHeader.begin(), kHeader.end(), Frame.begin());
    Frame[serial::CommandAt] = Command;
    PutWord(Frame, serial::LengthAt, Length);
}

// High byte first. A word that would not fit completely is left out rather than written in part.
void TCommSendData::PutWord(TSerialFrame& Frame, size_t Offset, uint16_t Value)
{
    if (Offset + 2 <= Frame.size())
        wire::PutBE16(Frame.data() + Offset, Value);
}

// The inverted low byte of the sum: the bytes 250 and 10 add up to 260, which wraps to 4 and gives
// 251.
uint8_t TCommSendData::Checksum(std::span<const uint8_t> Data)
{
    uint8_t sum = 0;
    for (uint8_t b : Data)
        sum = static_cast<uint8_t>(sum + b);
    return static_cast<uint8_t>(~sum);
}

// The last byte is reserved for the checksum and not summed. Any change to the frame after this
// call makes it invalid, so it must be sealed again.
uint8_t TCommSendData::SealFrame(TSerialFrame& Frame)
{
    if (Frame.empty())
        return 0;
    Frame.back() = Checksum(std::span<const uint8_t>(Frame).first(Frame.size() - 1));
    return Frame.back();
}

// Differs from the end frame of the same command only in the two mark bytes.
void TCommSendData::BuildStartFrame(uint8_t Command, TSerialFrame& Frame)
{
    Frame = NewFrame(Command, serial::StartEndLength);
    Frame[serial::HeaderBytes] = serial::StartMark;
    Frame[serial::HeaderBytes + 1] = serial::StartMark;
    SealFrame(Frame);
}

void TCommSendData::BuildEndFrame(uint8_t Command, TSerialFrame& Frame)
{
    Frame = NewFrame(Command, serial::StartEndLength);
    Frame[serial::HeaderBytes] = serial::EndMark;
    Frame[serial::HeaderBytes + 1] = serial::EndMark;
    SealFrame(Frame);
}

void TCommSendData::BuildWindowFrame(QPoint TopLeft, int32_t Width, TSerialFrame& Frame, bool Flag, int32_t Height,
                                     int32_t ScreenWidth)
{
    using namespace serial;
    Frame = NewFrame(WindowCommand, WindowLength);
    const size_t p = HeaderBytes;
    // The card's fields are 16 bits; sums wrap as the card computes them.
    PutWord(Frame, p, static_cast<uint16_t>(TopLeft.x()));
    PutWord(Frame, p + 2, static_cast<uint16_t>(TopLeft.y()));
    // The card gets edges, not sizes: a window at x = 100 that is 200 wide is sent as 100 and 300.
    PutWord(Frame, p + 4, static_cast<uint16_t>(TopLeft.x() + Width));
    PutWord(Frame, p + 6, static_cast<uint16_t>(TopLeft.y() + Height));
    Frame[p + 8] = Flag ? 1 : 0;
    // Only two screen widths exist in the frame; any width other than WideScreen is sent as
    // NarrowScreen.
    PutWord(Frame, p + 9, static_cast<uint16_t>(ScreenWidth == WideScreen ? WideScreen : NarrowScreen));
    PutWord(Frame, p + 11, static_cast<uint16_t>(ScreenHeight));
    SealFrame(Frame);
}

void TCommSendData::BuildGammaFrame(uint8_t Channel, bool Flag, TSerialFrame& Frame, float GammaR, float GammaG,
                                    float GammaB)
{
    using namespace serial;
    Frame = NewFrame(GammaCommand, GammaLength);
    size_t p = HeaderBytes;
    // The tables go out blue first, the reverse of the parameter order, and their values low byte
    // first, unlike the words that PutWord writes. After the three tables p stands at the two
    // closing bytes.
    for (float gamma : {GammaB, GammaG, GammaR}) {
        TGammaTable16 table;
        BuildGammaTable(table, gamma);
        for (uint16_t v : table) {
            wire::PutLE16(Frame.data() + p, v);
            p += 2;
        }
    }
    Frame[p] = Channel;
    Frame[p + 1] = Flag ? 1 : 0;
    SealFrame(Frame);
}

bool TCommSendData::BuildIPFrame(const QString& IP, TSerialFrame& Frame)
{
    using namespace serial;
    Frame = NewFrame(IPCommand, IPLength);
    uint8_t* p = Frame.data() + HeaderBytes;
    // Six bytes of hardware address are followed by four of IP address, which puts the end letter
    // at 10. If the first conversion fails, the second is not tried.
    const bool ok = IPToHardwareAddress(IP, p) && IPToBytes(IP, false, p + 6);
    p[10] = IPEndLetter;
    // Sealed even when the address was not valid, so the caller must check the result before
    // sending the frame.
    SealFrame(Frame);
    return ok;
}

bool TCommSendData::BuildIPDataFrame(const QString& IP, std::span<const uint8_t> Data, TSerialFrame& Frame)
{
    using namespace serial;
    Frame = NewFrame(IPDataCommand, IPDataLength);
    // The result reports only whether the address could be read; the frame is filled and sealed
    // either way.
    const bool ok = IPToBytes(IP, false, Frame.data() + HeaderBytes);
    wire::PutData(Frame, HeaderBytes + 4, IPDataBytes, Data);
    SealFrame(Frame);
    return ok;
}

void TCommSendData::BuildDataFrame(uint8_t Command, std::span<const uint8_t> Data, TSerialFrame& Frame)
{
    using namespace serial;
    // The frame length is fixed by DataLength and does not follow the size of Data.
    Frame = NewFrame(Command, DataLength);
    wire::PutData(Frame, HeaderBytes, DataLength, Data);
    SealFrame(Frame);
}

bool TCommSendData::WriteFrame(std::span<const uint8_t> Frame) { return WriteOrClose(m_port, m_active, Frame); }

// ---------------------------------------------------------------------------------------------
// TBTSData

TBTSData::TBTSData(ICommandUI& UI) : m_ui(UI), m_port(serial::ModemBaud) {}

TBTSData::~TBTSData() { m_port.Close(); }

void TBTSData::SetPortName(const QString& Name) { RenamePort(m_port, m_portName, m_active, Name); }

void TBTSData::SetActive(bool Value) { SwitchPort(m_port, m_active, Value); }

bool TBTSData::GetActive() const { return m_port.IsOpen(); }

QByteArray TBTSData::ReadReply() { return m_port.Read(ReplyBytes, ReplyWaitMs); }

bool TBTSData::Send(const QByteArray& Command)
{
    return WriteOrClose(m_port, m_active,
                        std::span(reinterpret_cast<const uint8_t*>(Command.constData()), size_t(Command.size())));
}

void TBTSData::SendEchoOff()
{
    if (!m_port.IsOpen() || !Send(kEchoOff))
        return;
    m_ui.Sleep(EchoOffSettleMs);
    // The answer is of no interest, but it must be taken off the line or the next query would read
    // it as its own reply.
    ReadReply();
}

// Returns 0 when the port is closed, the query could not be written or the reply holds no time;
// the caller cannot tell these apart.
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

// ---------------------------------------------------------------------------------------------
// TCommSensor

TCommSensor::TCommSensor(TTickSource Ticks) : m_ticks(std::move(Ticks)), m_port(serial::SensorBaud)
{
    // Without a tick source of its own the sensor uses the steady clock. Both GetValue and the
    // receive handler call it, so it must never be empty.
    if (!m_ticks)
        m_ticks = SteadyMs;
}

TCommSensor::~TCommSensor()
{
    // The handler captures this, so it is removed before the port closes and the members go away.
    m_port.SetReceiveHandler({});
    m_port.Close();
}

bool TCommSensor::GetActive() const { return m_port.IsOpen(); }

bool TCommSensor::SetActive(bool Value)
{
    if (Value != m_port.IsOpen()) {
        // Set before opening, so that data arriving right after the open already finds its
        // handler.
        m_port.SetReceiveHandler([this](const QByteArray& data) { ReceiveData(data); });
        if (Value) {
            // Drops what an earlier connection left half read, so that it is not joined to the
            // first bytes of the new one.
            m_reader.Reset();
            m_port.Open();
        } else {
            m_port.Close();
        }
        // The silence is counted from the opening, so a sensor that never sends anything times out
        // as well.
        if (m_port.IsOpen())
            m_lastReceive = m_ticks();
    }
    return m_port.IsOpen();
}

void TCommSensor::SetPortName(const QString& Name)
{
    if (Name == m_portName)
        return;
    // Unlike the card and the modem, the sensor goes on under the new name if it was open before.
    const bool wasOpen = m_port.IsOpen();
    SetActive(false);
    m_portName = Name;
    m_port.SetPortName(Name);
    SetActive(wasOpen);
}

void TCommSensor::ReceiveData(const QByteArray& Data)
{
    // Any data counts as a sign of life, even when it does not yet complete a level.
    m_lastReceive = m_ticks();
    if (const std::optional<uint8_t> level = m_reader.Feed(Data)) {
        m_lastValue = *level;
        m_values = {*level};
    }
}

// Returns the fixed value first, which works without a port; otherwise the last level received, or
// -1 when the port is closed or has gone silent.
int32_t TCommSensor::GetValue()
{
    if (m_fixedMode)
        return m_fixedValue;
    if (!m_port.IsOpen())
        return -1;
    if (!m_lastReceive)
        return m_lastValue;
    const int64_t now = m_ticks();
    // A silent sensor is closed, not just reported: later calls return -1 until SetActive opens it
    // again.
    if (now - *m_lastReceive > SilenceMs) {
        m_lastValue = -1;
        m_port.Close();
        m_lastReceive = now;
        return -1;
    }
    return m_lastValue;
}

void TCommSensor::GetValues(std::vector<int32_t>& Values) const
{
    if (m_fixedMode)
        Values = {m_fixedValue};
    else
        Values = m_values;
}

void TCommSensor::SetFixedValue(int32_t Value)
{
    // A negative value switches back to the sensor, while 0 is a valid fixed level.
    m_fixedMode = Value >= 0;
    m_fixedValue = Value;
}
