// Files the setup dialogs read from outside: a controller data image (".DAT"), whose bytes are
// written back to a controller, and the channel-group text of the DMX page.
#include <QString>
#include <cstdint>

#include "BirchData.h"
#include "FuzzSupport.h"
#include "ParamLogic.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArray image;
    QString error;
    if (LoadDatFile(FuzzInputFile(data, size, QStringLiteral(".DAT")), image, error)) {
        if (static_cast<size_t>(image.size()) != size || size > birchdata::MaxImageBytes)
            __builtin_trap();
        const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(image.constData()), size);
        if (size > birch::BlockBytes) {
            const auto packets = BuildWritePackets(bytes, size - birch::BlockBytes, birch::BlockBytes);
            if (packets.size() != (size - 1) / birch::BlockBytes)
                __builtin_trap();
        }
    }
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        int32_t channels = 0, count = 0;
        if (ParseChannelLine(line, channels, count) && (channels <= 0 || count <= 0))
            __builtin_trap();
        QString prefix, item;
        SplitChipName(line, prefix, item);
    }
    return 0;
}
