// The compressing stream reading blocks from outside input (the undo snapshots and anything read
// through it), and the checked buffers. The first byte picks the codec.
#include <vector>

#include "CheckedBuffers.h"
#include "CompressStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    TMemoryStream stored;
    stored.WriteBuffer(data + 1, static_cast<int64_t>(size - 1));
    stored.SetPosition(0);
    {
        TCompressStream s(&stored, false);
        s.SetCodec((data[0] & 1) == 0);
        std::vector<uint8_t> buf(4096);
        while (s.Read(buf.data(), static_cast<int64_t>(buf.size())) > 0) {
        }
    }
    std::vector<uint8_t> out;
    int32_t n = DecompressBufferChecked(data + 1, static_cast<int32_t>(size - 1), out);
    if (n != -1 && static_cast<size_t>(n) != out.size())
        __builtin_trap();
    return 0;
}
