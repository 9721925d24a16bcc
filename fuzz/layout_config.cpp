// The wiring file (".cfg": an 8000-byte controller block, then the layout image) and the layout
// file (".vnt": the image alone) as the layout editor reads them. A document that loads is
// written again; that image reads back and writes the same bytes (see below for an SCU image).
#include <cstring>

#include "Exceptions.h"
#include "FuzzSupport.h"
#include "Line.h"

namespace {

QByteArray Image(TLineFrame& frame)
{
    return FuzzSaved([&](TMemoryStream& out) { frame.WriteLayout(out, *frame.FDocument); });
}

bool Read(TLineFrame& frame, const char* image, size_t size)
{
    TMemoryStream in;
    const std::vector<uint8_t> block(TLineFrame::ConfigBlockSize, 0);
    in.WriteBuffer(block.data(), static_cast<int64_t>(block.size()));
    in.WriteBuffer(image, static_cast<int64_t>(size));
    in.SetPosition(0);
    return frame.ReadConfig(in, *frame.FDocument);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzQuietQt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArray first;
    {
        // Gone before the image is read again: a document of the largest canvas holds maps of
        // tens of megabytes, and two at once would double the peak of every such input.
        TLineFrame frame;
        try {
            if (!Read(frame, reinterpret_cast<const char*>(data), size))
                return 0;
        } catch (const Exception&) {
            return 0;
        }
        first = Image(frame);
    }
    // A layout image reads back and writes the same bytes. An SCU image in its place is taken as
    // drawn, while a layout image is fitted into its grid after loading: its first image may
    // differ from the second when nodes lie beyond the grid, and from then on must not.
    const bool layoutImage = size >= 4 && std::memcmp(data, "qxl", 4) == 0;
    QByteArray second;
    {
        TLineFrame again;
        if (!Read(again, first.constData(), static_cast<size_t>(first.size())))
            __builtin_trap();
        second = Image(again);
    }
    if (layoutImage && second != first)
        __builtin_trap();
    if (!layoutImage && second != first) {
        TLineFrame third;
        if (!Read(third, second.constData(), static_cast<size_t>(second.size())) || Image(third) != second)
            __builtin_trap();
    }
    return 0;
}
