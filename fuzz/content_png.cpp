// The PNG loader of picture items and overlays, from a file and from a stream.
#include "Bitmap32.h"
#include "Effect.h"
#include "Exceptions.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzQuietQt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TBitmap32 bitmap;
    bool alpha = false;
    try {
        LoadPngFromFile(bitmap, FuzzInputFile(data, size, QStringLiteral(".png")), alpha);
    } catch (const Exception&) {
    }
    TMemoryStream in;
    FuzzFill(in, data, size);
    try {
        LoadPngFromStream(bitmap, in, alpha);
    } catch (const Exception&) {
    }
    return 0;
}
