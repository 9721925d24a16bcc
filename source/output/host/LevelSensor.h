#pragma once
// The level sensor on a serial port, whose level can drive the external playback.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "CPortSync.h"
#include "SerialReplies.h"

namespace serial {
inline constexpr int32_t SensorBaud = 38400;
}  // namespace serial

// The level sensor: frames "QXJ" at 38400 baud with the level in byte 4; the shell polls the
// latest level every 100 ms.
class TCommSensor {
public:
    // Milliseconds of a monotonic clock.
    using TTickSource = std::function<int64_t()>;
    inline static constexpr int64_t SilenceMs = 3000;

    explicit TCommSensor(TTickSource Ticks = {});
    ~TCommSensor();

    bool GetActive() const;
    // Opens or closes the port when Value differs from the open state (a failure to open leaves
    // it closed). Returns the open state.
    bool SetActive(bool Value);
    void SetPortName(const QString& Name);
    QString PortName() const { return m_portName; }
    // The forced level, else the last received one; -1 when the port is closed, and -1 (the port
    // then closed) when nothing came for more than three seconds.
    int32_t GetValue();
    void GetValues(std::vector<int32_t>& Values) const;
    // A level of 0 or more is reported whatever the sensor says; a negative one ends that.
    void SetFixedValue(int32_t Value);
    // Bytes as the line delivered them.
    void ReceiveData(const QByteArray& Data);

private:
    TTickSource m_ticks;
    TComPortSync m_port;
    TSensorFrameReader m_reader;
    QString m_portName;
    bool m_fixedMode = false;
    int32_t m_fixedValue = 0;
    int32_t m_lastValue = 0;
    std::vector<int32_t> m_values;
    std::optional<int64_t> m_lastReceive;
};
