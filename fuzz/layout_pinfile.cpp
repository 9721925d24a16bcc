// Pin files (".pin", 224 bytes) as the pin dialog opens them: any byte string reads into a pin
// assignment the dialog can show, and what it writes is 224 bytes that read back the same.
#include "FuzzSupport.h"
#include "PinUnit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const TPinFile pins = TPinFile::Read(bytes);
    if (pins.PinCount < 0 || pins.PinCount > TPinFile::MaxPins || pins.Baud < 0 || pins.Baud >= TPinFile::BaudCount)
        __builtin_trap();
    for (uint8_t b : pins.Map)
        if (b != TPinFile::NoChannel && b >= TPinFile::ChannelCount)
            __builtin_trap();
    const QByteArray written = pins.Write();
    if (written.size() != TPinFile::FileSize)
        __builtin_trap();
    const TPinFile again = TPinFile::Read(written);
    if (again.Write() != written)
        __builtin_trap();
    return 0;
}
