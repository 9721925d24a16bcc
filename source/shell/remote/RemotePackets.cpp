/*
 * Checks, reads and builds the datagrams of the three listeners, working on byte arrays without
 * touching a socket. Readers answer nullopt for a packet that fails their checks, so callers act
 * only on a value. The formats differ: command records are little-endian with a CRC started from
 * 0, app packets are big-endian with the standard CRC-32, and base-station packets open with a
 * kind byte and a marker. Builders and readers share these layouts and have to change together.
 * TCommandReassembly alone keeps state, for records that arrive byte by byte.
 */
#include "RemotePackets.h"

#include <array>
#include <cstring>

#include "SerialReplies.h"

namespace glimora::remote {

namespace {

// The table for the reflected CRC-32 polynomial is built on the first call and shared afterwards.
// Entry 128 shows the steps: seven shifts bring it to 1, and the eighth finds the low bit set and
// gives 0xEDB88320.
const std::array<uint32_t, 256>& CrcTable()
{
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    return table;
}

// reg is the start value, the one point in which the two CRCs differ; both end with the inversion.
// Empty input therefore gives 0xFFFFFFFF from a start of 0, and 0 from a start of 0xFFFFFFFF.
uint32_t Crc32From(uint32_t reg, const uint8_t* data, size_t size)
{
    const auto& table = CrcTable();
    for (size_t i = 0; i < size; ++i)
        reg = table[(reg ^ data[i]) & 0xFF] ^ (reg >> 8);
    return reg ^ 0xFFFFFFFFu;
}

// The pointer is good only until the array is changed or destroyed.
const uint8_t* Bytes(const QByteArray& data) { return reinterpret_cast<const uint8_t*>(data.constData()); }

void AppendBigEndian32(QByteArray& out, uint32_t v)
{
    out.append(static_cast<char>(v >> 24));
    out.append(static_cast<char>(v >> 16));
    out.append(static_cast<char>(v >> 8));
    out.append(static_cast<char>(v));
}

void AppendLittleEndian32(QByteArray& out, uint32_t v)
{
    out.append(static_cast<char>(v));
    out.append(static_cast<char>(v >> 8));
    out.append(static_cast<char>(v >> 16));
    out.append(static_cast<char>(v >> 24));
}

}  // namespace

uint32_t CommandCrc32(const uint8_t* data, size_t size) { return Crc32From(0, data, size); }

uint32_t StandardCrc32(const uint8_t* data, size_t size) { return Crc32From(0xFFFFFFFFu, data, size); }

int32_t SwapEndian32(int32_t value)
{
    // Unsigned, so that the right shifts bring in zeros for negative values too: 0x11223344
    // becomes 0x44332211.
    const auto v = static_cast<uint32_t>(value);
    return static_cast<int32_t>((v >> 24) | ((v >> 8) & 0xFF00) | ((v << 8) & 0xFF0000) | (v << 24));
}

uint32_t ReadBigEndian32(const uint8_t* p)
{
    // The bytes are widened to unsigned first; as an int, a top byte of 128 or more would be
    // shifted into the sign bit.
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

uint32_t ReadLittleEndian32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// --- command port --------------------------------------------------------------------------------

std::optional<TCommandRecord> ReadCommandRecord(const QByteArray& data)
{
    if (data.size() < kCommandRecordSize)
        return std::nullopt;
    const uint8_t* p = Bytes(data);
    if (std::memcmp(p, kCommandMagic, 4) != 0)
        return std::nullopt;
    // The CRC covers the first 16 bytes, including a third number at 12 that is not returned.
    // Bytes after the twentieth are ignored.
    if (CommandCrc32(p, 16) != ReadLittleEndian32(p + 16))
        return std::nullopt;
    return TCommandRecord{ReadLittleEndian32(p + 4), ReadLittleEndian32(p + 8)};
}

QByteArray BuildCommandRecord(uint32_t command, uint32_t argument)
{
    QByteArray out(kCommandMagic, 4);
    AppendLittleEndian32(out, command);
    AppendLittleEndian32(out, argument);
    AppendLittleEndian32(out, 0);
    // The CRC is worked out over the 16 bytes written so far, before the append changes the array.
    AppendLittleEndian32(out, CommandCrc32(Bytes(out), 16));
    return out;
}

int32_t FindCommandTag(const QByteArray& bytes)
{
    return static_cast<int32_t>(bytes.indexOf(QByteArray(kCommandMagic, 4)));
}

std::optional<QByteArray> TCommandReassembly::AppendByte(uint8_t value)
{
    if (m_buffer.size() < kCommandRecordSize)
        m_buffer.append(static_cast<char>(value));
    if (m_buffer.size() != kCommandRecordSize)
        return std::nullopt;
    // With the tag at 3, three bytes are dropped, 17 stay and three more are awaited. With the tag
    // at 0 the record is complete. With no tag the result is -1 and the bytes are handed out as
    // well, for ReadCommandRecord to turn down.
    const int32_t at = FindCommandTag(m_buffer);
    if (at > 0) {
        DropBytes(at);
        return std::nullopt;
    }
    QByteArray record = m_buffer;
    m_buffer.clear();
    return record;
}

void TCommandReassembly::DropBytes(int32_t count) { m_buffer.remove(0, count); }

// --- base-station port ---------------------------------------------------------------------------

std::optional<uint8_t> BaseStationKind(const QByteArray& data)
{
    if (data.size() < 5 || std::memcmp(data.constData() + 1, kBaseStationMarker, 4) != 0)
        return std::nullopt;
    // Unknown kinds are returned too, so callers compare the value with those they handle.
    return static_cast<uint8_t>(data[0]);
}

std::optional<TTimeFields> ReadTimePacket(const QByteArray& data)
{
    // An empty result also differs from bkTime, so this one comparison rejects a missing marker as
    // well.
    if (data.size() < kTimePacketMin || BaseStationKind(data) != bkTime)
        return std::nullopt;
    const uint8_t* p = Bytes(data);
    TTimeFields f;
    // The high byte comes first: 7 and 232 make 7 * 256 + 232 = 2024. Ranges are left to
    // TimeFieldsToDateTime.
    f.Year = (p[5] << 8) | p[6];
    f.Month = p[7];
    f.Day = p[8];
    f.Hour = p[9];
    f.Minute = p[10];
    f.Second = p[11];
    f.Millisecond = (p[12] << 8) | p[13];
    return f;
}

QDateTime TimeFieldsToDateTime(const TTimeFields& f)
{
    // Values such as month 13 or hour 24 make the date or time invalid. The result is then an
    // invalid QDateTime, which callers must test for.
    const QDate date(f.Year, f.Month, f.Day);
    const QTime time(f.Hour, f.Minute, f.Second, f.Millisecond);
    // The same dates as the modem clock's: a base station that lost its clock sends year 0 or 65535.
    if (!PlausibleClockDate(date) || !time.isValid())
        return {};
    return QDateTime(date, time);
}

bool ClockNeedsSetting(const QDateTime& packet, const QDateTime& now)
{
    // Positive when the packet is ahead. A gap of exactly 60 ms either way leaves the clock alone;
    // 61 ms sets it.
    const int64_t diff = now.msecsTo(packet);
    return diff > 60 || diff < -60;
}

QByteArray BuildTimePacket(const TTimeFields& f)
{
    QByteArray out;
    out.append(static_cast<char>(bkTime));
    out.append(kBaseStationMarker, 4);
    out.append(static_cast<char>(f.Year >> 8));
    out.append(static_cast<char>(f.Year));
    out.append(static_cast<char>(f.Month));
    out.append(static_cast<char>(f.Day));
    out.append(static_cast<char>(f.Hour));
    out.append(static_cast<char>(f.Minute));
    out.append(static_cast<char>(f.Second));
    out.append(static_cast<char>(f.Millisecond >> 8));
    out.append(static_cast<char>(f.Millisecond));
    return out;
}

std::optional<QByteArray> ReadDmxPacket(const QByteArray& data)
{
    if (data.size() < kDmxPacketMin || BaseStationKind(data) != bkDmx)
        return std::nullopt;
    return data.mid(kDmxDataOffset);
}

// --- app port ------------------------------------------------------------------------------------

std::optional<int32_t> CheckAppPacket(const QByteArray& data)
{
    if (data.size() < kAppPacketMin)
        return std::nullopt;
    const uint8_t* p = Bytes(data);
    if (std::memcmp(p, kAppMagic, 4) != 0)
        return std::nullopt;
    // The last four bytes hold the CRC of all those before them. The type is returned even when no
    // handler knows it.
    const auto body = static_cast<size_t>(data.size() - 4);
    if (StandardCrc32(p, body) != ReadBigEndian32(p + body))
        return std::nullopt;
    return static_cast<int32_t>(ReadBigEndian32(p + 4));
}

std::optional<QString> GetFontCommandText(const QByteArray& data)
{
    // Everything read must lie before the CRC.
    const int64_t end = static_cast<int64_t>(data.size()) - 4;
    // Marker and CRC are not looked at here, so CheckAppPacket has to accept the packet first.
    if (end < 16)
        return std::nullopt;
    // Read as signed, so 0xFFFFFFFF is -1 and gives an empty text; kept in 64 bits, so that adding
    // 16 cannot overflow. A packet of 40 bytes has its end at 36 and room for 20 bytes of text.
    const int64_t length = static_cast<int32_t>(ReadBigEndian32(Bytes(data) + 12));
    if (length <= 0)
        return QString();
    if (16 + length > end)
        return std::nullopt;
    return QString::fromUtf8(data.constData() + 16, static_cast<qsizetype>(length));
}

QByteArray BuildAppPacket(int32_t type, const QByteArray& body)
{
    // Marker, type and a zero take 12 bytes, so a length that opens the body lies at byte 12,
    // where GetFontCommandText reads it.
    QByteArray out(kAppMagic, 4);
    AppendBigEndian32(out, static_cast<uint32_t>(type));
    AppendBigEndian32(out, 0);
    out.append(body);
    AppendBigEndian32(out, StandardCrc32(Bytes(out), static_cast<size_t>(out.size())));
    return out;
}

QByteArray BuildFontCommandBody(const QString& text)
{
    // The length counts UTF-8 bytes, not characters. The reader takes just that many, so the 16
    // zero bytes at the end do not become part of the text.
    const QByteArray utf8 = text.toUtf8();
    QByteArray out;
    AppendBigEndian32(out, static_cast<uint32_t>(utf8.size()));
    out.append(utf8);
    out.append(QByteArray(16, '\0'));
    return out;
}

}  // namespace glimora::remote
