// The level sensor's frames: any bytes, cut anywhere, give the same levels as in one piece, and
// the reader never holds more than a frame and the beginning of the next.
#include <QByteArray>
#include <optional>
#include <vector>

#include "SerialReplies.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte says where to cut the rest.
    const size_t cut = data[0] % 8 + 1;
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));

    TSensorFrameReader whole;
    const std::optional<uint8_t> once = whole.Feed(bytes);

    TSensorFrameReader pieces;
    std::optional<uint8_t> last;
    for (qsizetype at = 0; at < bytes.size(); at += static_cast<qsizetype>(cut)) {
        if (const auto level = pieces.Feed(bytes.mid(at, static_cast<qsizetype>(cut))))
            last = level;
        if (pieces.Pending() > TSensorFrameReader::FrameBytes + 1)
            __builtin_trap();
    }
    if (last != once || pieces.Pending() != whole.Pending())
        __builtin_trap();
    return 0;
}
