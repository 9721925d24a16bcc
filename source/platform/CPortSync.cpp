/*
 * Runs one QSerialPort with calls that block for a limited time, next to handlers called by its
 * signals. Open turns the stored name into a device and sets up the line; WriteSync and Read then
 * wait on the port themselves. Read and Deliver draw on the same receive buffer, so bytes given to
 * a receive handler are gone for Read.
 */
#include "CPortSync.h"

#include <QElapsedTimer>
#include <QSerialPort>
#include <algorithm>

namespace {

int32_t ErrorCode(QSerialPort::SerialPortError e)
{
    switch (e) {
    case QSerialPort::DeviceNotFoundError:
        return SerialNoPortError;
    case QSerialPort::PermissionError:
        return SerialInUseError;
    default:
        return SerialOtherError;
    }
}

}  // namespace

QString SerialDeviceName(const QString& Name)
{
    const QString trimmed = Name.trimmed();
    if (trimmed.startsWith(QLatin1Char('/')))
        return trimmed;
    // Only this copy is lowered and stripped of blanks; a name that is no COM port is returned in
    // its own case, as device names are case sensitive.
    QString compact = trimmed.toLower();
    compact.remove(QLatin1Char(' '));
    if (compact.startsWith(QLatin1String("com"))) {
        bool ok = false;
        const int n = compact.mid(3).toInt(&ok);
        // toInt also takes a sign, so "com+3" would pass without this test. " COM 3 " becomes
        // "com3" and gives /dev/ttyS2.
        const bool digits = std::all_of(compact.begin() + 3, compact.end(), [](QChar c) { return c.isDigit(); });
        if (ok && digits && n >= 1)
            return QStringLiteral("/dev/ttyS%1").arg(n - 1);
    }
    return trimmed;
}

TComPortSync::TComPortSync(int32_t BaudRate) : m_port(std::make_unique<QSerialPort>()), m_baud(BaudRate)
{
    QObject::connect(m_port.get(), &QSerialPort::readyRead, [this] { Deliver(); });
    // A wait that runs out raises TimeoutError, which is normal here, and a failed open is
    // reported by Open's result instead of the handler.
    QObject::connect(m_port.get(), &QSerialPort::errorOccurred, [this](QSerialPort::SerialPortError e) {
        // Closing a port whose device is gone raises errors of its own; they are no news.
        if (e != QSerialPort::NoError && e != QSerialPort::TimeoutError && !m_closing && m_port->isOpen() &&
            m_errorHandler)
            m_errorHandler();
    });
}

// m_port is destroyed after the handlers, being declared before them, so it must be closed while
// they still exist.
TComPortSync::~TComPortSync() { Close(); }

void TComPortSync::SetPortName(const QString& Name) { m_name = Name; }

bool TComPortSync::Open()
{
    m_lastError = 0;
    if (m_port->isOpen())
        return true;
    if (m_name.trimmed().isEmpty()) {
        m_lastError = SerialNoPortError;
        return false;
    }
    m_port->setPortName(SerialDeviceName(m_name));
    if (!m_port->open(QIODevice::ReadWrite)) {
        // The code is read before clearError() resets it.
        m_lastError = ErrorCode(m_port->error());
        m_port->clearError();
        return false;
    }
    const bool set = m_port->setBaudRate(m_baud) && m_port->setDataBits(QSerialPort::Data8) &&
                     m_port->setParity(QSerialPort::NoParity) && m_port->setStopBits(QSerialPort::OneStop) &&
                     m_port->setFlowControl(QSerialPort::NoFlowControl);
    if (!set) {
        // A device that takes no line settings is no serial port we can talk to.
        m_port->close();
        m_port->clearError();
        m_lastError = SerialOtherError;
        return false;
    }
    return true;
}

void TComPortSync::Close()
{
    m_closing = true;
    if (m_port->isOpen()) {
        // Drops unsent and unread bytes. Clearing a closed port would itself raise an error, hence
        // the check.
        m_port->clear();
        m_port->close();
    }
    m_port->clearError();
    m_closing = false;
}

bool TComPortSync::IsOpen() const { return m_port->isOpen(); }

int32_t TComPortSync::WriteTimeoutFor(size_t Count) const
{
    // 1000 bytes at 9600 baud take 1041 ms on the line, so the limit is 2 * 1041 + 200 = 2282 ms.
    // The 64-bit product keeps large counts from overflowing before the cap of one minute.
    const int64_t lineMs = m_baud > 0 ? static_cast<int64_t>(Count) * 10 * 1000 / m_baud : 0;
    return static_cast<int32_t>(std::min<int64_t>(2 * lineMs + 200, 60000));
}

bool TComPortSync::WriteSync(std::span<const uint8_t> Data, int32_t TimeoutMs)
{
    if (!m_port->isOpen())
        return false;
    if (Data.empty())
        return true;
    const qint64 queued = m_port->write(reinterpret_cast<const char*>(Data.data()), static_cast<qint64>(Data.size()));
    if (queued != static_cast<qint64>(Data.size())) {
        m_port->clear(QSerialPort::Output);
        return false;
    }
    QElapsedTimer t;
    t.start();
    while (m_port->bytesToWrite() > 0) {
        // One wait may end after only part of the data, so each round gets what is left of a
        // single time limit, not a fresh one.
        const int64_t left = TimeoutMs - t.elapsed();
        if (left <= 0 || !m_port->waitForBytesWritten(static_cast<int>(left))) {
            m_port->clear(QSerialPort::Output);
            return false;
        }
    }
    // error() keeps its value until cleared, so a timeout left by an earlier Read must not fail a
    // write that went out.
    return m_port->error() == QSerialPort::NoError || m_port->error() == QSerialPort::TimeoutError;
}

QByteArray TComPortSync::Read(int32_t MaxBytes, int32_t WaitMs, int32_t GapMs)
{
    QByteArray out;
    if (!m_port->isOpen() || MaxBytes <= 0)
        return out;
    if (m_port->bytesAvailable() == 0)
        m_port->waitForReadyRead(std::max(WaitMs, 0));
    out = m_port->read(MaxBytes);
    // GapMs starts anew with each chunk, so a steady stream is read on past WaitMs until MaxBytes
    // is reached.
    while (!out.isEmpty() && out.size() < MaxBytes) {
        if (m_port->bytesAvailable() == 0 && !m_port->waitForReadyRead(std::max(GapMs, 0)))
            break;
        out += m_port->read(MaxBytes - out.size());
    }
    return out;
}

void TComPortSync::SetReceiveHandler(std::function<void(const QByteArray&)> Handler) { m_handler = std::move(Handler); }

void TComPortSync::Deliver()
{
    // Without a handler the bytes stay in the port's buffer for Read.
    if (!m_handler)
        return;
    const QByteArray data = m_port->readAll();
    if (!data.isEmpty())
        m_handler(data);
}
