/*
 * Builds the command frames for a card on a serial port and writes them to that port. Each builder
 * starts from a zeroed frame of fixed length with its header filled in, writes its fields behind
 * the header and seals the frame with a checksum in the last byte. The builders touch neither the
 * port nor any other state, so frames can be built while the port is closed; WriteFrame then sends
 * the finished bytes.
 */
#include "ConvertSerial.h"

#include <algorithm>

#include "Convert.h"
#include "SerialPorts.h"
#include "WireFormats.h"

namespace {

const QByteArray kHeader = QByteArrayLiteral("qxj");

// Length counts the payload alone; FrameSize gives the size of the whole frame. Fields a builder
// leaves out go out as zero.
TSerialFrame NewFrame(uint8_t Command, size_t Length)
{
    TSerialFrame f(serial::FrameSize(Length), 0);
    TCommSendData::BeginFrame(f, Command, static_cast<uint16_t>(Length));
    return f;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TCommSendData

TCommSendData::TCommSendData() : m_port(serial::CardBaud) {}

TCommSendData::~TCommSendData() { m_port.Close(); }

void TCommSendData::SetPortName(const QString& Name) { serial::RenamePort(m_port, m_portName, m_active, Name); }

bool TCommSendData::SetActive(bool Value)
{
    serial::SwitchPort(m_port, m_active, Value);
    return m_active;
}

bool TCommSendData::GetActive() const { return m_port.IsOpen(); }

int32_t TCommSendData::GetLastError() const { return m_port.LastError(); }

void TCommSendData::ClearLastError() { m_port.ClearLastError(); }

// Grows a frame too short for the header, so the writes below stay inside it; bytes behind the
// header are kept.
void TCommSendData::BeginFrame(TSerialFrame& Frame, uint8_t Command, uint16_t Length)
{
    if (Frame.size() < serial::HeaderBytes)
        Frame.resize(serial::HeaderBytes);
    std::copy(kHeader.begin(), kHeader.end(), Frame.begin());
    Frame[serial::CommandAt] = Command;
    PutWord(Frame, serial::LengthAt, Length);
}

// High byte first. A word that would not fit wholly in the frame is left out.
void TCommSendData::PutWord(TSerialFrame& Frame, size_t Offset, uint16_t Value)
{
    if (Offset + 2 <= Frame.size())
        wire::PutBE16(Frame.data() + Offset, Value);
}

// The complement of the 8-bit sum, so data and checksum add up to 255. Bytes 200 and 100 sum to
// 300, which wraps to 44 and gives 211.
uint8_t TCommSendData::Checksum(std::span<const uint8_t> Data)
{
    uint8_t sum = 0;
    for (uint8_t b : Data)
        sum = static_cast<uint8_t>(sum + b);
    return static_cast<uint8_t>(~sum);
}

// Has to be the last step of a builder: the sum covers all bytes before the last one, header
// included, and a later change would make it stale.
uint8_t TCommSendData::SealFrame(TSerialFrame& Frame)
{
    if (Frame.empty())
        return 0;
    Frame.back() = Checksum(std::span<const uint8_t>(Frame).first(Frame.size() - 1));
    return Frame.back();
}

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
    // The window's far edges are sent, not its size: x 10 with width 100 gives 110.
    PutWord(Frame, p + 4, static_cast<uint16_t>(TopLeft.x() + Width));
    PutWord(Frame, p + 6, static_cast<uint16_t>(TopLeft.y() + Height));
    Frame[p + 8] = Flag ? 1 : 0;
    // Any width other than WideScreen is sent as NarrowScreen.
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
    // The tables go out blue, green, red, the reverse of the parameters, and their values low byte
    // first, unlike the words PutWord writes.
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

// The payload is six bytes of hardware address, four of IP and the end letter at 10. An address
// that cannot be converted still leaves a sealed frame, so the caller must check the result before
// sending.
bool TCommSendData::BuildIPFrame(const QString& IP, TSerialFrame& Frame)
{
    using namespace serial;
    Frame = NewFrame(IPCommand, IPLength);
    uint8_t* p = Frame.data() + HeaderBytes;
    const bool ok = IPToHardwareAddress(IP, p) && IPToBytes(IP, false, p + 6);
    p[10] = IPEndLetter;
    SealFrame(Frame);
    return ok;
}

// The address takes the first four payload bytes and the data follows. As in BuildIPFrame, the
// frame is sealed even when the result is false.
bool TCommSendData::BuildIPDataFrame(const QString& IP, std::span<const uint8_t> Data, TSerialFrame& Frame)
{
    using namespace serial;
    Frame = NewFrame(IPDataCommand, IPDataLength);
    const bool ok = IPToBytes(IP, false, Frame.data() + HeaderBytes);
    wire::PutData(Frame, HeaderBytes + 4, IPDataBytes, Data);
    SealFrame(Frame);
    return ok;
}

// The frame has the same length whatever the size of Data, because the header announces
// DataLength.
void TCommSendData::BuildDataFrame(uint8_t Command, std::span<const uint8_t> Data, TSerialFrame& Frame)
{
    using namespace serial;
    Frame = NewFrame(Command, DataLength);
    wire::PutData(Frame, HeaderBytes, DataLength, Data);
    SealFrame(Frame);
}

bool TCommSendData::WriteFrame(std::span<const uint8_t> Frame) { return serial::WriteOrClose(m_port, m_active, Frame); }
