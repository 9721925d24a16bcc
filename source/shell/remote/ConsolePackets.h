#pragma once
// The console link's wire format. Both directions frame every packet with a signed 32-bit
// little-endian length. The program's packets begin with "QXJ" and the PC's host name (GBK, at
// most 24 bytes, zero-filled) and carry big-endian numbers. The console's packets (commands and
// file transfers) are read by TConsoleFrameReader and ReadConsolePacket. Qt Core only, so the
// readers run under the fuzzers.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

namespace glimora::console {

inline constexpr uint16_t kDefaultPort = 1013;
inline constexpr int kHeadSize = 27;
inline constexpr int kHostNameSize = 24;
// No console packet is this long; a longer (or negative) length means the stream is broken.
inline constexpr int32_t kMaxFrame = 1 << 20;

// Status states; an acknowledgement carries the command code in their place.
enum : uint8_t { csStopped = 0, csPlaying = 1, csPaused = 4 };

}  // namespace glimora::console

// Builds the program's packets (without the frame length).
class TClientData {
public:
    explicit TClientData(QString hostName = QString()) : m_hostName(std::move(hostName)) {}

    void WriteHeader(QByteArray& bytes, bool withHost) const;
    QByteArray BuildHello() const;
    QByteArray BuildBye() const;
    QByteArray BuildStatus(int32_t programNumber, uint8_t state) const;
    QByteArray BuildProgramList(const QStringList& names) const;
    // The length in front of a packet.
    static QByteArray Frame(const QByteArray& packet);

private:
    QString m_hostName;
};

// Gathers the bytes the console sends and cuts them into frames.
class TConsoleFrameReader {
public:
    enum class TResult { NeedMore, Frame, Broken };
    void Append(const QByteArray& bytes) { m_buffer.append(bytes); }
    // The next whole frame; Broken for a length below 0 or above kMaxFrame (the stream cannot be
    // followed any further).
    TResult Next(QByteArray& frame);
    qsizetype Pending() const { return m_buffer.size(); }
    void Clear() { m_buffer.clear(); }

private:
    QByteArray m_buffer;
};

// The console's packets: a command (byte 0 = 0: code as a signed byte at 1, for the select
// commands the program number counted from 1 at 2, big-endian 16 bits); the start of a file (byte
// 0 = 1: its size at 1, big-endian 32 bits, the name's length at 5, 16 bits, the name in GBK from
// 7); a piece of the file (byte 0 = 2, the bytes from 1).
struct TConsolePacket {
    enum class TKind { Command, FileStart, FileData } Kind = TKind::Command;
    int32_t Code = 0;
    int32_t Program = 0;
    uint32_t FileSize = 0;
    QString FileName;
    QByteArray Data;
};
std::optional<TConsolePacket> ReadConsolePacket(const QByteArray& frame);
QByteArray BuildConsoleCommand(int8_t code, uint16_t program = 0);
QByteArray BuildConsoleFileStart(uint32_t size, const QString& name);
QByteArray BuildConsoleFileData(const QByteArray& bytes);

namespace glimora::console {
// The bare name a file sent by the console is stored under: the part behind the last '/' or '\',
// only for video files the program plays; empty when the name is not acceptable.
QString AcceptedFileName(const QString& sentName);
}  // namespace glimora::console
