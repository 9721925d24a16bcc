// The console link's reader: the byte stream cut into frames (arriving in pieces), each frame read
// as a console packet, and the names of files the console sends.
#include "ConsolePackets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    TConsoleFrameReader reader;
    const qsizetype piece = size > 0 ? 1 + data[0] % 17 : 1;
    for (qsizetype at = 0; at < bytes.size(); at += piece) {
        reader.Append(bytes.mid(at, piece));
        QByteArray frame;
        TConsoleFrameReader::TResult result;
        while ((result = reader.Next(frame)) == TConsoleFrameReader::TResult::Frame) {
            if (frame.size() > glimora::console::kMaxFrame)
                __builtin_trap();
            if (const auto packet = ReadConsolePacket(frame)) {
                const QString name = glimora::console::AcceptedFileName(packet->FileName);
                if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) || name == QLatin1String(".."))
                    __builtin_trap();
            }
        }
        if (result == TConsoleFrameReader::TResult::Broken)
            break;
    }
    return 0;
}
