/*
 * Encodes and decodes the console link's packets. TClientData lays out the program's own packets
 * behind one fixed header, and Frame adds the length as a separate last step. In the other
 * direction Next cuts the byte stream into whole frames, and ReadConsolePacket turns a frame into
 * a packet or rejects it. The BuildConsole functions write the same layouts that ReadConsolePacket
 * reads.
 */
#include "ConsolePackets.h"

#include "TextCodec.h"

using namespace glimora::console;

namespace {

void AppendBigEndian16(QByteArray& out, uint32_t v)
{
    out.append(static_cast<char>(v >> 8));
    out.append(static_cast<char>(v));
}

void AppendBigEndian32(QByteArray& out, uint32_t v)
{
    AppendBigEndian16(out, v >> 16);
    AppendBigEndian16(out, v);
}

uint32_t BigEndian(const QByteArray& data, qsizetype at, int size)
{
    uint32_t v = 0;
    // The cast to uint8_t keeps a byte such as 0xF0 from being sign-extended where char is signed.
    // Bytes 01 02 give 258; the caller has to check that the bytes exist.
    for (int i = 0; i < size; ++i)
        v = (v << 8) | static_cast<uint8_t>(data[at + i]);
    return v;
}

enum : uint8_t { ckCommand = 0, ckFileStart = 1, ckFileData = 2 };

}  // namespace

void TClientData::WriteHeader(QByteArray& bytes, bool withHost) const
{
    bytes.append("QXJ", 3);
    QByteArray name;
    if (withHost) {
        // A long name loses whole characters from its end: the console shows it, and half of a
        // two-byte character would show as a stray glyph.
        QString text = m_hostName;
        // Thirteen two-byte characters make 26 bytes, so one is dropped to reach 24; a surrogate
        // pair goes as a whole. The loop also keeps the padding count below from turning negative.
        while ((name = glimora::UnicodeToGbk(text)).size() > kHostNameSize)
            text.chop(text.size() > 1 && text.back().isLowSurrogate() ? 2 : 1);
    }
    name.append(QByteArray(kHostNameSize - name.size(), '\0'));
    bytes.append(name);
}

QByteArray TClientData::BuildHello() const
{
    QByteArray out;
    WriteHeader(out, true);
    out.append('\0');
    out.append("apply", 5);
    return out;
}

QByteArray TClientData::BuildBye() const
{
    QByteArray out;
    WriteHeader(out, true);
    out.append(static_cast<char>(99));
    out.append(static_cast<char>(99));
    return out;
}

// Program 3 in state 1 becomes 03 01 00 03 behind the 27-byte header.
QByteArray TClientData::BuildStatus(int32_t programNumber, uint8_t state) const
{
    QByteArray out;
    WriteHeader(out, true);
    out.append(static_cast<char>(3));
    out.append(static_cast<char>(state));
    AppendBigEndian16(out, static_cast<uint32_t>(programNumber));
    return out;
}

QByteArray TClientData::BuildProgramList(const QStringList& names) const
{
    QByteArray out;
    WriteHeader(out, true);
    out.append(static_cast<char>(2));
    AppendBigEndian16(out, static_cast<uint32_t>(names.size()));
    for (const QString& name : names) {
        out.append(glimora::UnicodeToGbk(name));
        // A GBK trail byte is never below 0x40, so the value 1 cannot be mistaken for half of a
        // character.
        out.append(static_cast<char>(1));
    }
    return out;
}

// The length leaves out its own four bytes: the 33-byte hello is preceded by 21 00 00 00 in hex.
QByteArray TClientData::Frame(const QByteArray& packet)
{
    const auto n = static_cast<uint32_t>(packet.size());
    QByteArray out;
    out.append(static_cast<char>(n));
    out.append(static_cast<char>(n >> 8));
    out.append(static_cast<char>(n >> 16));
    out.append(static_cast<char>(n >> 24));
    return out + packet;
}

// NeedMore leaves the buffer as it is, so a frame split over several reads is picked up once
// complete. Broken consumes nothing either and is returned again until Clear.
TConsoleFrameReader::TResult TConsoleFrameReader::Next(QByteArray& frame)
{
    if (m_buffer.size() < 4)
        return TResult::NeedMore;
    const auto* p = reinterpret_cast<const uint8_t*>(m_buffer.constData());
    const auto length = static_cast<int32_t>(uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) |
                                             (uint32_t(p[3]) << 24));
    if (length < 0 || length > kMaxFrame)
        return TResult::Broken;
    if (m_buffer.size() - 4 < length)
        return TResult::NeedMore;
    frame = m_buffer.mid(4, length);
    m_buffer.remove(0, 4 + length);
    return TResult::Frame;
}

std::optional<TConsolePacket> ReadConsolePacket(const QByteArray& frame)
{
    if (frame.isEmpty())
        return std::nullopt;
    TConsolePacket packet;
    switch (static_cast<uint8_t>(frame[0])) {
    case ckCommand:
        if (frame.size() < 2)
            return std::nullopt;
        packet.Kind = TConsolePacket::TKind::Command;
        // Read as signed, so byte 0xFF is code -1.
        packet.Code = static_cast<int8_t>(frame[1]);
        // The program number is optional; a shorter command leaves Program at 0.
        if (frame.size() >= 4)
            packet.Program = static_cast<int32_t>(BigEndian(frame, 2, 2));
        return packet;
    case ckFileStart: {
        if (frame.size() < 7)
            return std::nullopt;
        packet.Kind = TConsolePacket::TKind::FileStart;
        packet.FileSize = BigEndian(frame, 1, 4);
        const qsizetype nameLength = BigEndian(frame, 5, 2);
        // mid() would quietly return a shorter name, so a frame cut off inside the name is
        // rejected. A size of 4096 and the name a.mp4 arrive as 01, 00 00 10 00, 00 05 and five
        // name bytes.
        if (frame.size() - 7 < nameLength)
            return std::nullopt;
        packet.FileName = glimora::GbkToUnicode(frame.mid(7, nameLength));
        return packet;
    }
    case ckFileData:
        packet.Kind = TConsolePacket::TKind::FileData;
        packet.Data = frame.mid(1);
        return packet;
    default:
        return std::nullopt;
    }
}

QByteArray BuildConsoleCommand(int8_t code, uint16_t program)
{
    QByteArray out;
    out.append(static_cast<char>(ckCommand));
    out.append(static_cast<char>(code));
    AppendBigEndian16(out, program);
    return out;
}

QByteArray BuildConsoleFileStart(uint32_t size, const QString& name)
{
    const QByteArray gbk = glimora::UnicodeToGbk(name);
    QByteArray out;
    out.append(static_cast<char>(ckFileStart));
    AppendBigEndian32(out, size);
    AppendBigEndian16(out, static_cast<uint32_t>(gbk.size()));
    return out + gbk;
}

QByteArray BuildConsoleFileData(const QByteArray& bytes) { return QByteArray(1, static_cast<char>(ckFileData)) + bytes; }

namespace glimora::console {

QString AcceptedFileName(const QString& sentName)
{
    const qsizetype cut = std::max(sentName.lastIndexOf(QLatin1Char('/')), sentName.lastIndexOf(QLatin1Char('\\')));
    const QString name = sentName.mid(cut + 1);
    // The leading-dot test also refuses "." and ".." as names.
    if (name.isEmpty() || name.startsWith(QLatin1Char('.')) || name.contains(QChar(0)))
        return {};
    static const QStringList kVideo = {"avi", "mp4", "wmv", "flv", "mov", "mkv", "mpg", "mpeg",
                                       "m4v", "3gp", "ts",  "vob", "webm"};
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // Only the last extension counts, in any letter case: clip.MP4 passes and clip.avi.exe does
    // not.
    if (dot <= 0 || !kVideo.contains(name.mid(dot + 1).toLower()))
        return {};
    return name;
}

}  // namespace glimora::console
