// Our JPEG decoder, as picture items and downloaded pictures use it: a decoded picture has the
// size its header gives and a pixel buffer of that size. Where the processor has the wide vector
// code, the plain code must give the very same pixels for every input.
#include <QImage>

#include <cstdlib>
#include <cstring>

#include "jpegdec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const bool wide = JpegUseWideVectors(true);
    std::unique_ptr<QImage> image = DecodeJpeg(data, static_cast<int32_t>(size));
    if (image && !image->isNull()) {
        volatile uint32_t sum = 0;
        const uint8_t* last = image->constScanLine(image->height() - 1);
        sum += last[image->bytesPerLine() - 1];
    }
    if (wide) {
        JpegUseWideVectors(false);
        const std::unique_ptr<QImage> plain = DecodeJpeg(data, static_cast<int32_t>(size));
        JpegUseWideVectors(true);
        if ((image == nullptr) != (plain == nullptr))
            std::abort();
        if (image && (image->sizeInBytes() != plain->sizeInBytes() ||
                      std::memcmp(image->constBits(), plain->constBits(), size_t(image->sizeInBytes())) != 0))
            std::abort();
    }
    return 0;
}
