#pragma once
// The level sensor as the main form polls it: every 100 ms the newest level selects the speed at
// which the external media file plays on the screen, with level bars and a caption; a sensor
// that falls silent ends the external playback.
#include <QString>
#include <QTimer>
#include <cstdint>
#include <optional>

#include "LevelSensor.h"

class TLEDView;
class IPlayForm;
struct TMainSettings;

namespace sensorpoll {
inline constexpr int32_t PollMs = 100;
// A port that is missing or does not open is tried again at most this often.
inline constexpr int64_t ReopenMs = 1000;
}  // namespace sensorpoll

// The level the file plays at for a sensor value: -1 (the playback ends) for 0 and below; else
// the value divided by Divisor, raised to 1 when that is 1 or less while the value is above 1.
// A divisor below 1 counts as 1.
int32_t SensorLevel(int32_t Value, int32_t Divisor);

class TLevelSensorInput {
public:
    explicit TLevelSensorInput(TCommSensor::TTickSource Ticks = {});

    TCommSensor& Sensor() { return m_sensor; }
    // On: the port takes Port and opens; off: it closes. The poll timer runs exactly while on.
    void SetSensored(bool On, const QString& Port);
    bool Sensored() const { return m_on; }
    QTimer& PollTimer() { return m_timer; }

    // One poll step with the settings of the moment on the screen View.
    void Poll(const TMainSettings& Settings, TLEDView* View, IPlayForm* Form);
    // The file plays on View at Level (a negative level ends it), when the file exists.
    static void PlaySensorFile(TLEDView* View, IPlayForm* Form, const QString& FileName, int32_t Level);

private:
    TCommSensor::TTickSource m_ticks;
    TCommSensor m_sensor;
    QTimer m_timer;
    bool m_on = false;
    std::optional<int64_t> m_lastOpen;
};
