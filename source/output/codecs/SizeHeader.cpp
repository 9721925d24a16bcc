/*
 * Stores a size in as few bytes as it needs and reads it back.
 */
#include "SizeHeader.h"

#include "CodecBytes.h"

int32_t WriteSizeHeader(uint8_t* Dest, int32_t n)
{
    if (n < 32768) {
        Store16(Dest, static_cast<uint32_t>(n));
        return 2;
    }
    // 70000 is 2 * 32768 + 4464, so the words are 0x9170 and 2.
    Store16(Dest, (static_cast<uint32_t>(n) & 0x7FFF) | 0x8000);
    Store16(Dest + 2, static_cast<uint32_t>(n) >> 15);
    return 4;
}

int32_t ReadSizeHeader(const void* Src, int32_t SrcLen)
{
    const auto* p = static_cast<const uint8_t*>(Src);
    if (!p || SrcLen < 2)
        return -1;
    uint32_t first = Load16(p);
    if (!(first & 0x8000))
        return static_cast<int32_t>(first);
    if (SrcLen < 4)
        return -1;
    // Two full words give 65535 * 32768 + 32767 = 2147483647, which still fits int32_t.
    return static_cast<int32_t>((first & 0x7FFF) | (static_cast<uint32_t>(Load16(p + 2)) << 15));
}
