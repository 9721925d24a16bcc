#pragma once
// What the serial peripherals send back: the modem's clock reply and the level sensor's frames.
// Both are outside input; the readers take any bytes and keep only what makes sense.
#include <QByteArray>
#include <QDate>
#include <cstdint>
#include <optional>

#include "Numbers.h"

// The time between the first two double quotes of a clock reply, split at ",", ".", "/" and
// ":" into year, month, day, hour, minute, second and millisecond (blanks around a field
// ignored, empty fields dropped). The time of day, plus the date WithDate; nothing when there is
// no quoted part, fewer than seven fields, a field that is no number, or values that are no
// real date and time. A two-digit year is this century's; a date before 2000 or after 2099 is a
// modem that lost its clock, not a time to believe.
std::optional<glimora::TDateTime> ParseModemClock(const QByteArray& Reply, bool WithDate);
// A date a clock may be set to: a real date from 2000 to 2099. Anything else comes from a sender
// that lost its own clock (or from damage), and setting the system clock to it would move every
// schedule.
bool PlausibleClockDate(const QDate& Date);

// Sensor frames: "QXJ", one byte, the level, one more byte (at least six bytes; what follows
// the level is not read). Bytes come in pieces as the line delivers them; the reader puts the
// pieces together, finds frames by their "QXJ" and skips anything between them. The distance
// sensors send longer frames the same way; the reader takes any frame size.
class TSensorFrameReader {
public:
    inline static constexpr int32_t FrameBytes = 6;
    inline static constexpr int32_t LevelOffset = 4;

    // Frames of Size bytes, "QXJ" included.
    explicit TSensorFrameReader(int32_t Size = FrameBytes) : m_frameBytes(Size) {}

    // Takes the next piece; returns the level of the newest frame completed by it, if any.
    std::optional<uint8_t> Feed(const QByteArray& Piece);
    // Takes the next piece; returns the newest whole frame completed by it, if any.
    std::optional<QByteArray> FeedFrame(const QByteArray& Piece);
    void Reset() { m_pending.clear(); }
    // Bytes held for a frame that has not ended yet: at most a frame and the first byte of the
    // next. How the bytes are cut into pieces changes nothing of the levels found.
    qsizetype Pending() const { return m_pending.size(); }

private:
    int32_t m_frameBytes;
    QByteArray m_pending;
};
