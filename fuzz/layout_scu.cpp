// SCU wiring images as they arrive from other programs, alone or behind a wiring file's block.
#include <cstdint>

#include "ScuImage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TScuImage image;
    if (!ReadScuImage(std::span(data, size), image))
        return 0;
    if (image.Controllers.empty())
        __builtin_trap();
    // What was read writes an image that reads back the same.
    const std::vector<uint8_t> again = WriteScuImage(image, 512);
    TScuImage back;
    if (!ReadScuImage(again, back) || back.Controllers != image.Controllers || back.Width != image.Width ||
        back.Height != image.Height)
        __builtin_trap();
    return 0;
}
