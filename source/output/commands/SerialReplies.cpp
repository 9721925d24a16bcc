/*
 * Turns raw bytes from serial peripherals into values: a quoted clock text into a date and time,
 * and a byte stream into frames of fixed size. The clock parser keeps no state and needs the whole
 * reply at once. The frame reader joins m_pending with the new piece, scans for the marker and
 * leaves the unfinished tail in m_pending, so pieces must be fed in the order they arrive. Feed
 * only picks the level byte out of what FeedFrame finds.
 */
#include "SerialReplies.h"

#include <QDate>
#include <QList>
#include <QTime>
#include <algorithm>

namespace {

constexpr char kQuote = '"';
constexpr int kClockFields = 7;
constexpr int kFirstYear = 2000;
constexpr int kLastYear = 2099;
const QByteArray kSensorMagic = QByteArrayLiteral("QXJ");

bool IsSeparator(char c) { return c == ',' || c == '.' || c == '/' || c == ':'; }

}  // namespace

bool PlausibleClockDate(const QDate& Date)
{
    return Date.isValid() && Date.year() >= kFirstYear && Date.year() <= kLastYear;
}

std::optional<glimora::TDateTime> ParseModemClock(const QByteArray& Reply, bool WithDate)
{
    const qsizetype open = Reply.indexOf(kQuote);
    if (open < 0)
        return std::nullopt;
    const qsizetype close = Reply.indexOf(kQuote, open + 1);
    if (close < 0)
        return std::nullopt;
    const QByteArray quoted = Reply.mid(open + 1, close - open - 1);

    QList<int> fields;
    QByteArray field;
    // Ends the current field. The four-digit limit also keeps toInt far from overflow.
    auto flush = [&]() -> bool {
        const QByteArray t = field.trimmed();
        field.clear();
        if (t.isEmpty())
            return true;
        // Digits only: "45+32" is no second, and a sign or a huge value is no clock field.
        if (t.size() > 4 || !std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return false;
        fields.append(t.toInt());
        return true;
    };
    for (char c : quoted) {
        if (IsSeparator(c)) {
            if (!flush())
                return std::nullopt;
        } else {
            field.append(c);
        }
    }
    // No separator follows the last field, so it is flushed here. Fields after the seventh are
    // accepted and ignored.
    if (!flush() || fields.size() < kClockFields)
        return std::nullopt;

    const QTime time(fields[3], fields[4], fields[5], fields[6]);
    if (!time.isValid())
        return std::nullopt;
    glimora::TDateTime result = glimora::EncodeTime(fields[3], fields[4], fields[5], fields[6]);
    if (WithDate) {
        int year = fields[0];
        // 24 becomes 2024, while 124 stays as it is and fails the range check below.
        if (year < 100)
            year += kFirstYear;
        if (!PlausibleClockDate(QDate(year, fields[1], fields[2])))
            return std::nullopt;
        result += glimora::EncodeDate(year, fields[1], fields[2]);
    }
    return result;
}

std::optional<uint8_t> TSensorFrameReader::Feed(const QByteArray& Piece)
{
    const std::optional<QByteArray> frame = FeedFrame(Piece);
    // A reader built for frames of three or four bytes has no level byte and returns nothing here.
    if (!frame || frame->size() <= LevelOffset)
        return std::nullopt;
    return static_cast<uint8_t>((*frame)[LevelOffset]);
}

std::optional<QByteArray> TSensorFrameReader::FeedFrame(const QByteArray& Piece)
{
    const qsizetype frameBytes = std::max<qsizetype>(m_frameBytes, kSensorMagic.size());
    QByteArray buf = m_pending + Piece;
    std::optional<QByteArray> frame;
    qsizetype at = 0;
    for (;;) {
        const qsizetype start = buf.indexOf(kSensorMagic, at);
        if (start < 0) {
            // Keep a tail that may be the beginning of the next "QXJ".
            qsizetype keep = 0;
            // Counting from at keeps bytes already used by a frame from being held again.
            for (qsizetype k = std::min<qsizetype>(kSensorMagic.size() - 1, buf.size() - at); k > 0; --k)
                if (buf.endsWith(kSensorMagic.left(k))) {
                    keep = k;
                    break;
                }
            m_pending = buf.right(keep);
            return frame;
        }
        // A frame cut short by the next one (a five-byte frame) is no frame.
        const qsizetype next = buf.indexOf(kSensorMagic, start + 1);
        if (next >= 0 && next < start + frameBytes) {
            at = next;
            continue;
        }
        // The frame's last bytes may still turn out to begin the next one: wait for them.
        bool nextMayBegin = false;
        // With six-byte frames, "QXJabQ" is long enough but waits: if "XJ" follows, a new frame
        // starts at 5 and the first is dropped.
        for (qsizetype k = 1; k < kSensorMagic.size(); ++k)
            nextMayBegin = nextMayBegin || (buf.size() - k > start && buf.size() - k < start + frameBytes &&
                                            buf.endsWith(kSensorMagic.left(k)));
        if (buf.size() - start < frameBytes || nextMayBegin) {
            m_pending = buf.mid(start);
            return frame;
        }
        // A later frame in the same piece replaces this one, so the newest wins.
        frame = buf.mid(start, frameBytes);
        at = start + frameBytes;
    }
}
