// Section files (frame sequences of the pattern generator and the SD-card export): read, turned
// into bitmaps as the preview does, written and read back to the same bytes.
#include <cstring>

#include "Bitmap32.h"
#include "Exceptions.h"
#include "FrameDataUnit.h"
#include "FuzzSupport.h"

namespace {

QByteArray Image(TSection& section)
{
    return FuzzSaved([&](TMemoryStream& out) { section.SaveToStream(out); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Frames of up to 2^26 pixels are allowed, and a short file still gets its partly filled last
    // frame at full size: inputs that declare frames beyond 2^20 pixels cost a second each and
    // would starve the run, so they are left to the reader's tests.
    if (size >= 19) {
        int32_t headerSize = 0, width = 0, height = 0;
        std::memcpy(&headerSize, data + 4, 4);
        std::memcpy(&width, data + 11, 4);
        std::memcpy(&height, data + 15, 4);
        if (headerSize >= 11 && int64_t{width} * height > (1 << 20))
            return 0;
    }
    TMemoryStream in;
    FuzzFill(in, data, size);
    TSection section;
    try {
        section.LoadFromStream(in);
    } catch (const Exception&) {
        return 0;
    }
    if (int64_t{section.Width} * section.Height > (1 << 20))
        return 0;  // a large frame from a short header
    TBitmap32 bitmap;
    for (int32_t i = 0; i < section.Count() && i < 4; ++i)
        section.GetFrame(i)->CopyToBitmap32(bitmap, ptRGB);
    const QByteArray first = Image(section);
    TMemoryStream again;
    FuzzFill(again, first.constData(), static_cast<size_t>(first.size()));
    TSection reread;
    reread.LoadFromStream(again);
    if (Image(reread) != first)
        __builtin_trap();
    return 0;
}
