// The RTF reader of text pages: the rich text stored in program files and the files the page
// editor opens. What it reads is written again and must read back.
#include "RichText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    TRichDocument doc;
    if (!glimora::ReadRtf(bytes, doc))
        return 0;
    TRichDocument again;
    if (!glimora::ReadRtf(glimora::WriteRtf(doc), again))
        __builtin_trap();
    return 0;
}
