// The modem's clock reply: any bytes give a believable time or none.
#include <QByteArray>

#include "Numbers.h"
#include "SerialReplies.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray reply(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    if (const auto time = ParseModemClock(reply, false))
        if (*time < 0 || *time >= 1)
            __builtin_trap();
    if (const auto stamp = ParseModemClock(reply, true)) {
        int year = 0, month = 0, day = 0;
        glimora::DecodeDate(*stamp, year, month, day);
        if (year < 2000 || year > 2099)
            __builtin_trap();
    }
    return 0;
}
