#pragma once
// Two distance sensors on a serial line watch two areas of the screen: when someone comes within
// a distance band, a sequence of pictures plays once in that area, one picture per output frame.
//
// The sensors send "QXJ" and ten 16-bit big-endian values, the first two being the distances of
// sensor 1 and sensor 2. Bytes arrive on the main thread from the port's event loop.
#include <QRect>
#include <QString>
#include <QTimer>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "Bitmap32.h"
#include "CPortSync.h"
#include "SerialReplies.h"

namespace ultrasonic {
inline constexpr int32_t FrameBytes = 3 + 10 * 2;
inline constexpr int32_t AreaCount = 2;
inline constexpr int32_t ReopenDelayMs = 1000;
// The line speed is not the sensors' to choose here; they are set up like the level sensor.
inline constexpr int32_t Baud = 38400;
}  // namespace ultrasonic

using TUltrasonicReadings = std::array<int32_t, ultrasonic::AreaCount>;

// Reads distance frames out of the bytes as the line delivers them: a frame split over several
// pieces is put together, and bytes before a "QXJ" are skipped.
class TUltrasonicReader {
public:
    // The readings of the newest frame the piece completed.
    std::optional<TUltrasonicReadings> Feed(const QByteArray& Piece);

private:
    TSensorFrameReader m_frames{ultrasonic::FrameBytes};
};

class TUltrasonic {
public:
    TUltrasonic();
    ~TUltrasonic();
    TUltrasonic(const TUltrasonic&) = delete;
    TUltrasonic& operator=(const TUltrasonic&) = delete;

    void SetPortName(const QString& Name);
    QString PortName() const { return m_port.PortName(); }
    // Opens or closes the port; a failure leaves it closed and is not reported. A port that fails
    // while open is closed and opened again a second later (and every second after that while
    // it does not open).
    void SetActive(bool Value);
    bool Active() const { return m_active; }
    bool PortOpen() const { return m_port.IsOpen(); }
    // The pending reopen after a failure (for tests and the status).
    QTimer& ReopenTimer() { return m_reopen; }

    // Area i plays when sensor i reads strictly between Min and Max.
    void SetAreas(const std::vector<QRect>& Areas) { m_areas = Areas; }
    // (0, 0, 100, 100) and (200, 0, 300, 100), right and bottom exclusive.
    static std::vector<QRect> DefaultAreas()
    {
        return {QRect(QPoint(0, 0), QPoint(99, 99)), QRect(QPoint(200, 0), QPoint(299, 99))};
    }
    const std::vector<QRect>& Areas() const { return m_areas; }
    void SetBounds(int32_t Min, int32_t Max)
    {
        m_min = Min;
        m_max = Max;
    }

    // The pictures: every "*.png" of FileName's folder, in name order, when the name differs
    // from the one loaded last and the file exists.
    void SetFolder(const QString& FileName);
    int32_t PictureCount() const { return static_cast<int32_t>(m_pictures.size()); }

    // Bytes as the line delivered them.
    void ReceiveData(const QByteArray& Data);
    const std::optional<TUltrasonicReadings>& Readings() const { return m_current; }
    const std::optional<TUltrasonicReadings>& PreviousReadings() const { return m_previous; }
    // -1 idle, else the next picture the area draws.
    int32_t Position(int32_t Area) const { return m_positions[static_cast<size_t>(Area)]; }

    // Once per output frame.
    void Draw(TBitmap32& Bitmap);

private:
    struct TPicture {
        int32_t Width = 0;
        int32_t Height = 0;
        std::vector<uint8_t> Packed;
    };
    void PortFailed();
    void Reopen();

    TComPortSync m_port;
    TUltrasonicReader m_reader;
    QTimer m_reopen;
    bool m_active = false;
    std::optional<TUltrasonicReadings> m_current;
    std::optional<TUltrasonicReadings> m_previous;
    std::vector<QRect> m_areas = DefaultAreas();
    int32_t m_min = 0;
    int32_t m_max = 65535;
    // Both areas start idle: nothing plays before someone comes near.
    std::array<int32_t, ultrasonic::AreaCount> m_positions{-1, -1};
    QString m_folderFile;
    std::vector<TPicture> m_pictures;
    TBitmap32 m_picture;
    TBitmap32 m_stretched;
};
