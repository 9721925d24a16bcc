/*
 * Keeps the latest level from the serial sensor and notices when the line goes silent. Received
 * bytes pass through the frame reader into the stored level, and GetValue answers from that or
 * from a forced level. Silence is only checked when GetValue is called, so the polling also closes
 * a dead port.
 */
#include "LevelSensor.h"

#include <chrono>

namespace {

int64_t SteadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

TCommSensor::TCommSensor(TTickSource Ticks) : m_ticks(std::move(Ticks)), m_port(serial::SensorBaud)
{
    if (!m_ticks)
        m_ticks = SteadyMs;
}

TCommSensor::~TCommSensor()
{
    // The handler captures this, so it is removed before the members go away.
    m_port.SetReceiveHandler({});
    m_port.Close();
}

bool TCommSensor::GetActive() const { return m_port.IsOpen(); }

bool TCommSensor::SetActive(bool Value)
{
    if (Value != m_port.IsOpen()) {
        m_port.SetReceiveHandler([this](const QByteArray& data) { ReceiveData(data); });
        if (Value) {
            // Drops a partial frame from an earlier session before new bytes arrive.
            m_reader.Reset();
            m_port.Open();
        } else {
            m_port.Close();
        }
        if (m_port.IsOpen())
            m_lastReceive = m_ticks();
    }
    return m_port.IsOpen();
}

void TCommSensor::SetPortName(const QString& Name)
{
    if (Name == m_portName)
        return;
    const bool wasOpen = m_port.IsOpen();
    SetActive(false);
    m_portName = Name;
    m_port.SetPortName(Name);
    SetActive(wasOpen);
}

void TCommSensor::ReceiveData(const QByteArray& Data)
{
    // Any bytes count as a sign of life, even when they complete no frame.
    m_lastReceive = m_ticks();
    if (const std::optional<uint8_t> level = m_reader.Feed(Data)) {
        m_lastValue = *level;
        m_values = {*level};
    }
}

int32_t TCommSensor::GetValue()
{
    if (m_fixedMode)
        return m_fixedValue;
    if (!m_port.IsOpen())
        return -1;
    if (!m_lastReceive)
        return m_lastValue;
    const int64_t now = m_ticks();
    // After bytes at 1000 ms, a poll at 4000 still returns the level; one at 4001 closes the port,
    // which stays closed until SetActive opens it again.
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
    m_fixedMode = Value >= 0;
    m_fixedValue = Value;
}
