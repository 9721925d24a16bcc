#pragma once
// The wire formats of the remote UDP inputs: 20-byte command records on the command port (with
// the byte-by-byte reassembly some senders need), time and DMX desk packets on the base-station
// port, and the phone app's "dhd3" packets. Qt Core only, so the readers run under the fuzzers.
//
// Every reader takes the datagram as it arrived and checks each offset against its length in
// 64-bit arithmetic before it reads, so no length field can make it read past the end.
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace glimora::remote {

// Local ports of the three listeners.
inline constexpr uint16_t kCommandPort = 51000;
inline constexpr uint16_t kBaseStationPort = 60001;
inline constexpr uint16_t kAppPort = 61000;
// Receive buffers: a longer datagram is cut to this size, as the listeners always did.
inline constexpr int kCommandBuffer = 512;
inline constexpr int kBaseStationBuffer = 256;
inline constexpr int kAppBuffer = 4096;

// --- checksums -----------------------------------------------------------------------------------
// Reflected CRC-32 (polynomial 0xEDB88320). The command records start the register at 0 and invert
// the result; the app packets use the usual one (start 0xFFFFFFFF, result inverted).
uint32_t CommandCrc32(const uint8_t* data, size_t size);
uint32_t StandardCrc32(const uint8_t* data, size_t size);

// Reverses the four bytes of a 32-bit value; the big-endian fields go through it.
int32_t SwapEndian32(int32_t value);
uint32_t ReadBigEndian32(const uint8_t* p);
uint32_t ReadLittleEndian32(const uint8_t* p);

// --- command port --------------------------------------------------------------------------------
inline constexpr int kCommandRecordSize = 20;
inline constexpr char kCommandMagic[4] = {'Q', 'X', 'J', '\0'};
enum : uint32_t { ccPlay = 1, ccStopOrSelect = 2 };

struct TCommandRecord {
    uint32_t Command = 0;
    uint32_t Argument = 0;  // a program number counted from 1, or 0
    bool operator==(const TCommandRecord&) const = default;
};

// The first 20 bytes of data as a record: the magic and the checksum over bytes 0-15 must match.
std::optional<TCommandRecord> ReadCommandRecord(const QByteArray& data);
// A record as a sender writes it (for tests and the fuzzers' round trip).
QByteArray BuildCommandRecord(uint32_t command, uint32_t argument);
// Position (from 0) of the first whole command magic in bytes, -1 when absent.
int32_t FindCommandTag(const QByteArray& bytes);

// Senders that send a record one byte per datagram: the bytes gather until there are 20; stray
// bytes before a magic are dropped then, and 20 bytes without a magic are taken (and fail the
// checks) together.
class TCommandReassembly {
public:
    // Appends one byte; the 20 bytes of a record when they are complete, else nothing.
    std::optional<QByteArray> AppendByte(uint8_t value);
    const QByteArray& Buffer() const { return m_buffer; }
    void Clear() { m_buffer.clear(); }

private:
    void DropBytes(int32_t count);
    QByteArray m_buffer;
};

// --- base-station port ---------------------------------------------------------------------------
enum : uint8_t { bkTime = 16, bkDmx = 17 };
// Bytes 1-4 of both packet kinds. The senders are configured with the same four bytes.
inline constexpr char kBaseStationMarker[4] = {'G', 'L', 'B', 'S'};
inline constexpr int kTimePacketMin = 14;
inline constexpr int kDmxPacketMin = 71;
inline constexpr int kDmxDataOffset = 5;

// The packet's kind (byte 0) when the marker matches; nothing for a short or foreign packet.
std::optional<uint8_t> BaseStationKind(const QByteArray& data);

struct TTimeFields {
    int32_t Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0, Millisecond = 0;
    bool operator==(const TTimeFields&) const = default;
};
// The fields of a time packet (kind 16, marker, at least 14 bytes); nothing otherwise.
std::optional<TTimeFields> ReadTimePacket(const QByteArray& data);
// The local date and time the fields name; invalid when they form none, or a date no clock is set
// to (PlausibleClockDate).
QDateTime TimeFieldsToDateTime(const TTimeFields& fields);
// True when the clock is to be set: the two differ by more than 60 ms.
bool ClockNeedsSetting(const QDateTime& packet, const QDateTime& now);
QByteArray BuildTimePacket(const TTimeFields& fields);
// The desk data of a DMX packet (from byte 5 on), nothing unless it is one.
std::optional<QByteArray> ReadDmxPacket(const QByteArray& data);

// --- app port ------------------------------------------------------------------------------------
inline constexpr char kAppMagic[4] = {'d', 'h', 'd', '3'};
inline constexpr int kAppPacketMin = 13;
enum : int32_t { apShowOrder = 1, apShowText = 2 };

// At least 13 bytes, the magic, and the CRC-32 of all but the last four bytes equal to the
// big-endian value in them; then the type read at 4.
std::optional<int32_t> CheckAppPacket(const QByteArray& data);
// The text of a type-2 packet: L at 12 (big-endian), L bytes of UTF-8 from 16, empty for L <= 0.
// Nothing when the length field or the text would run into the CRC.
std::optional<QString> GetFontCommandText(const QByteArray& data);
// A packet as the app sends it: magic, type, four zero bytes, body, CRC.
QByteArray BuildAppPacket(int32_t type, const QByteArray& body);
// The body of a type-2 packet for text (UTF-8), with zero values behind it.
QByteArray BuildFontCommandBody(const QString& text);

// The seven opaque text colours of app texts (ARGB): red, green, blue, yellow, magenta, cyan, white.
inline constexpr uint32_t kAppTextColors[7] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00,
                                               0xFFFF00FF, 0xFF00FFFF, 0xFFFFFFFF};

}  // namespace glimora::remote
