// Our JPEG decoder, as picture items and downloaded pictures use it: a decoded picture has the
// size its header gives and a pixel buffer of that size.
#include <QImage>

#include "jpegdec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::unique_ptr<QImage> image = DecodeJpeg(data, static_cast<int32_t>(size));
    if (image && !image->isNull()) {
        volatile uint32_t sum = 0;
        const uint8_t* last = image->constScanLine(image->height() - 1);
        sum += last[image->bytesPerLine() - 1];
    }
    return 0;
}
