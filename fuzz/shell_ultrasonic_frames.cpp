// The distance sensors' frames: any bytes, cut anywhere, give the same readings as in one piece.
#include <QByteArray>
#include <optional>

#include "UltrasonicUnit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte says where to cut the rest.
    const size_t cut = data[0] % 29 + 1;
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));

    TUltrasonicReader whole;
    const std::optional<TUltrasonicReadings> once = whole.Feed(bytes);

    TUltrasonicReader pieces;
    std::optional<TUltrasonicReadings> last;
    for (qsizetype at = 0; at < bytes.size(); at += static_cast<qsizetype>(cut))
        if (const auto r = pieces.Feed(bytes.mid(at, static_cast<qsizetype>(cut))))
            last = r;
    if (last != once)
        __builtin_trap();
    for (const auto& r : {once, last})
        if (r && ((*r)[0] < 0 || (*r)[0] > 65535 || (*r)[1] < 0 || (*r)[1] > 65535))
            __builtin_trap();
    return 0;
}
