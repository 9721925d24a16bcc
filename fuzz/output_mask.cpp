// The mask file (a picture in "mask/"), loaded and fitted to the output canvas as the output
// pipeline does before it masks frames.
#include "Bitmap32.h"
#include "FuzzSupport.h"
#include "WhiteBalance.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzQuietQt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TBitmap32 mask;
    if (!LoadMaskFile(mask, FuzzInputFile(data, size, QStringLiteral(".bmp"))))
        return 0;
    FitMaskBitmap(mask, 64, 32);
    TBitmap32 frame;
    frame.SetSize(64, 32);
    if (!ApplyMask(frame, mask))
        __builtin_trap();
    return 0;
}
