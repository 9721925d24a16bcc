// The layout editor's clipboard block and record as they arrive from the clipboard, that is from
// any program that puts data under the editor's format.
#include <cstdint>

#include "LineClipRecord.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const uint8_t* record = nullptr;
    size_t length = 0;
    if (!ClipBlockData(data, size, TClipRecord::LayoutKind, record, length)) {
        record = data;
        length = size;
    }
    TClipRecord r;
    if (!r.Read(record, length))
        return 0;
    // What the editor relies on when it pastes.
    if (r.Ports.size() != r.Paths.size())
        __builtin_trap();
    for (const auto& path : r.Paths)
        for (const QPoint& p : path)
            if (p.x() < 0 || p.y() < 0 || p.x() >= r.Bounds.Width() || p.y() >= r.Bounds.Height())
                __builtin_trap();
    // A record read back writes the same record again.
    const std::vector<uint8_t> again = r.Write();
    TClipRecord r2;
    if (!r2.Read(again.data(), again.size()) || r2.Write() != again)
        __builtin_trap();
    return 0;
}
