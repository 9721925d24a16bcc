// Section files (frame sequences of the pattern generator and the SD-card export): read, turned
// into bitmaps as the preview does, written and read back to the same bytes.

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
    TMemoryStream in;
    FuzzFill(in, data, size);
    TSection section;
    try {
        section.LoadFromStream(in);
    } catch (const Exception&) {
        return 0;
    }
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
