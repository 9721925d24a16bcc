/*
 * Polls the level sensor and turns its newest value into the level at which the external media
 * file plays. SetSensored opens the port and runs the timer; Poll reopens a closed port, reads the
 * sensor, updates the trigger and level bars, then hands the level to PlaySensorFile. Both note
 * their open attempts in m_lastOpen, which spaces the retries.
 */
#include "SensorPoll.h"

#include <QFileInfo>
#include <chrono>

#include "Injectables.h"
#include "LEDView.h"
#include "MainSettings.h"

namespace {

}  // namespace

int32_t SensorLevel(int32_t Value, int32_t Divisor)
{
    if (Value <= 0)
        return -1;
    // A divisor of 0 in the settings file would stop the program at the first reading.
    const int32_t level = Value / std::max(Divisor, 1);
    // With a divisor of 10, a value of 35 gives 3, 5 gives 0 and is raised to 1, and 1 stays at 0.
    return level <= 1 && Value > 1 ? 1 : level;
}

TLevelSensorInput::TLevelSensorInput(TCommSensor::TTickSource Ticks)
    : m_ticks(Ticks ? Ticks : TCommSensor::TTickSource(glimora::SteadyMs)), m_sensor(m_ticks)
{
    m_timer.setInterval(sensorpoll::PollMs);
}

void TLevelSensorInput::SetSensored(bool On, const QString& Port)
{
    m_on = On;
    if (On) {
        m_sensor.SetPortName(Port);
        // Counts as an attempt, so Poll waits a full ReopenMs before trying again.
        m_lastOpen = m_ticks();
        m_sensor.SetActive(true);
        m_timer.start();
    } else {
        m_timer.stop();
        m_sensor.SetActive(false);
    }
}

void TLevelSensorInput::PlaySensorFile(TLEDView* View, IPlayForm* Form, const QString& FileName, int32_t Level)
{
    if (View && QFileInfo(FileName).isFile())
        View->PlayExternal(FileName, Form, Level);
}

void TLevelSensorInput::Poll(const TMainSettings& Settings, TLEDView* View, IPlayForm* Form)
{
    if (!m_sensor.GetActive()) {
        const int64_t now = m_ticks();
        if (!m_lastOpen || now - *m_lastOpen >= sensorpoll::ReopenMs) {
            m_lastOpen = now;
            m_sensor.SetActive(true);
        }
    }
    const int32_t value = m_sensor.GetValue();
    const int32_t level = SensorLevel(value, Settings.SensorData);
    if (level >= 0 && View) {
        View->SetTrigger(Settings.SensorMaxFileName, Settings.SenSorMax);
        std::vector<int32_t> values;
        m_sensor.GetValues(values);
        View->SetLevels(values);
    }
    PlaySensorFile(View, Form, Settings.SensorFileName, level);
}
