/*
 * Puts a four-byte checksum in front of codec-A output and decodes only after that checksum
 * matches. Compression first asks whether the input is worth coding; if not, StoredCheckedHead
 * builds the bytes that go before it and the input follows as one literal run. The vector
 * overloads size their buffer around the same steps, and the compressing one hands over to the
 * raw-buffer one.
 */
#include "CheckedBuffers.h"

#include <limits>

#include "BlockChecksum.h"
#include "CodecBytes.h"
#include "LzoCodec.h"

bool StoredCheckedHead(const void* Src, int32_t SrcLen, std::vector<uint8_t>& Head)
{
    Head.clear();
    if (!LzoShouldStore(Src, SrcLen))
        return false;
    Head.resize(4 + static_cast<size_t>(LzoStoredHeadLength(SrcLen)));
    WriteLzoStoredHead(Head.data() + 4, SrcLen);
    TBlockChecksum sum;
    // Summed in two pieces, head then input, so the input need not be copied behind the head
    // first. The first four bytes are left out because the sum itself goes there.
    sum.Add(Head.data() + 4, static_cast<int64_t>(Head.size()) - 4);
    sum.Add(Src, SrcLen);
    Store32(Head.data(), sum.Value());
    return true;
}

int32_t CompressBufferChecked(const void* Src, int32_t SrcLen, void* Dest, int64_t DestCapacity)
{
    if (!Src || SrcLen <= 0)
        return 0;
    int64_t bound = LzoBound(SrcLen) + 4;
    // The worst case must fit even if the real output would be shorter, since LzoCompress is given
    // no capacity.
    if (bound > std::numeric_limits<int32_t>::max() || DestCapacity < bound)
        return -1;
    auto* dest = static_cast<uint8_t*>(Dest);
    std::vector<uint8_t> head;
    if (StoredCheckedHead(Src, SrcLen, head)) {
        std::memcpy(dest, head.data(), head.size());
        std::memcpy(dest + head.size(), Src, static_cast<size_t>(SrcLen));
        return static_cast<int32_t>(head.size()) + SrcLen;
    }
    int32_t len = LzoCompress(Src, SrcLen, dest + 4);
    Store32(dest, BlockChecksum(dest + 4, len));
    return len + 4;
}

int32_t CompressBufferChecked(const void* Src, int32_t SrcLen, std::vector<uint8_t>& Dest)
{
    if (!Src || SrcLen <= 0)
        return 0;
    int64_t bound = LzoBound(SrcLen) + 4;
    if (bound > std::numeric_limits<int32_t>::max())
        return -1;
    if (static_cast<int64_t>(Dest.size()) < bound)
        Dest.resize(static_cast<size_t>(bound));
    const int32_t len = CompressBufferChecked(Src, SrcLen, Dest.data(), bound);
    // Not negative: the capacity passed is the bound already checked above.
    Dest.resize(static_cast<size_t>(len));
    return len;
}

int32_t DecompressBufferChecked(const void* Src, int32_t SrcLen, void* Dest, int32_t DestCapacity)
{
    const auto* src = static_cast<const uint8_t*>(Src);
    if (!src || SrcLen <= 4 || Load32(src) != BlockChecksum(src + 4, SrcLen - 4))
        return -1;
    int32_t n = LzoDecodedSize(src + 4, SrcLen - 4);
    if (n < 0 || n > kMaxExpansion * (SrcLen - 4) || n > DestCapacity)
        return -1;
    return LzoDecompress(src + 4, SrcLen - 4, Dest, n) == n ? n : -1;
}

int32_t DecompressBufferChecked(const void* Src, int32_t SrcLen, std::vector<uint8_t>& Dest)
{
    Dest.clear();
    const auto* src = static_cast<const uint8_t*>(Src);
    if (!src || SrcLen <= 4 || Load32(src) != BlockChecksum(src + 4, SrcLen - 4))
        return -1;
    int32_t n = LzoDecodedSize(src + 4, SrcLen - 4);
    // Checked before the resize, so a false size in the header cannot ask for more memory than the
    // input could decode to.
    if (n < 0 || n > kMaxExpansion * (SrcLen - 4))
        return -1;
    Dest.resize(static_cast<size_t>(n));
    if (LzoDecompress(src + 4, SrcLen - 4, Dest.data(), n) != n) {
        Dest.clear();
        return -1;
    }
    return n;
}
