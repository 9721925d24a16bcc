#pragma once
// The serial ports of the sending card, the modem clock and the level sensor: a port opened by
// name (a device path such as "/dev/ttyUSB0", or a bare name looked up under /dev), always 8 data
// bits, no parity, one stop bit and no flow control, with blocking writes and reads that give up
// after a time.
//
// A port belongs to the thread that made it (the main thread in the program); the receive
// handler runs there from its event loop.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

class QSerialPort;

// What a failed open leaves in LastError(), with the codes the messages are chosen by.
inline constexpr int32_t SerialNoPortError = 2;   // the device does not exist
inline constexpr int32_t SerialInUseError = 5;    // held by another program, or not permitted
inline constexpr int32_t SerialOtherError = 31;   // anything else (not a serial device, ...)

// The device a stored or typed port name means: a name starting with "/" is a device path;
// "COMn" (any case, blanks ignored, n from 1) is /dev/ttyS(n-1), COM1 being ttyS0; any other name
// is kept (a bare device name such as "ttyUSB0" is looked up under /dev).
QString SerialDeviceName(const QString& Name);

class TComPortSync {
public:
    explicit TComPortSync(int32_t BaudRate);
    ~TComPortSync();
    TComPortSync(const TComPortSync&) = delete;
    TComPortSync& operator=(const TComPortSync&) = delete;

    // Takes effect at the next open.
    void SetPortName(const QString& Name);
    QString PortName() const { return m_name; }
    int32_t BaudRate() const { return m_baud; }

    // The error of the last open is cleared first; false leaves the port closed and the error set.
    bool Open();
    void Close();
    bool IsOpen() const;
    int32_t LastError() const { return m_lastError; }
    void ClearLastError() { m_lastError = 0; }

    // Writes all of Data, waiting at most TimeoutMs for the line to take it. False when the port
    // is closed or not every byte went out in time; what was still queued is dropped.
    bool WriteSync(std::span<const uint8_t> Data, int32_t TimeoutMs);
    // Up to MaxBytes: waits at most WaitMs for the first byte, then takes what follows without a
    // pause longer than GapMs. Empty when the port is closed or nothing came.
    QByteArray Read(int32_t MaxBytes, int32_t WaitMs, int32_t GapMs = 20);
    // Every chunk received while the port is open goes to Handler (nothing: reads stay with
    // Read).
    void SetReceiveHandler(std::function<void(const QByteArray&)> Handler);
    // Called when the open port fails (the device went away, a read or write error); the port is
    // left as it is.
    void SetErrorHandler(std::function<void()> Handler) { m_errorHandler = std::move(Handler); }

    // Milliseconds a write of Count bytes at this baud rate may take: twice the time on the line
    // (ten bits a byte) and 200 ms for the driver.
    int32_t WriteTimeoutFor(size_t Count) const;

private:
    void Deliver();

    std::unique_ptr<QSerialPort> m_port;
    QString m_name;
    int32_t m_baud;
    int32_t m_lastError = 0;
    std::function<void(const QByteArray&)> m_handler;
    std::function<void()> m_errorHandler;
    bool m_closing = false;
};
