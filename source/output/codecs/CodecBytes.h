#pragma once
// What the codecs, the checked buffers and the compressing stream share: little-endian loads and
// stores, the copies of the decoders, and the opening and closing steps every decoder takes.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "SizeHeader.h"

inline uint32_t Load32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
inline uint64_t Load64(const uint8_t* p)
{
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}
inline uint16_t Load16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline void Store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
inline void Store16(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

// The codes after a size header, and the output of the size it states.
struct Encoded {
    const uint8_t* ip;
    const uint8_t* end;
    uint8_t* out;
    int32_t n;
};

// What both decoders share: the header's size is believed only when the output has room for it
// and the input could hold it, and the output counts only when exactly that size came out.
// decode returns the bytes it produced, or -1 for damaged codes.
template <typename Decode>
int32_t DecodeWhole(const void* Src, int32_t SrcLen, void* Dest, int32_t DestCapacity, Decode decode)
{
    const auto* src = static_cast<const uint8_t*>(Src);
    const int32_t n = ReadSizeHeader(src, SrcLen);
    if (n < 0 || n > DestCapacity || n > kMaxExpansion * SrcLen || (n > 0 && !Dest))
        return -1;
    const Encoded e{src + ((Load16(src) & 0x8000) ? 4 : 2), src + SrcLen, static_cast<uint8_t*>(Dest), n};
    return decode(e) == n ? n : -1;
}

// Copies len literal bytes. When both sides have room past the run, whole 16-byte chunks go
// across, the few bytes beyond the run being overwritten again by what follows.
inline void CopyRun(uint8_t* op, const uint8_t* ip, size_t len, size_t slackIn, size_t slackOut)
{
    // Long runs (the whole of a block that did not compress) are one plain copy.
    if (len > 256) {
        std::memcpy(op, ip, len);
    } else if (slackIn >= len + 16 && slackOut >= len + 16) {
        for (size_t i = 0; i < len; i += 16)
            std::memcpy(op + i, ip + i, 16);
    } else {
        std::memcpy(op, ip, len);
    }
}

// Copies a reference forwards: overlapping sources repeat the bytes just written. With room to
// spare after the reference, whole chunks go across; each chunk reads only bytes that are final
// already, because the distance is at least the chunk's size.
inline void CopyReference(uint8_t* op, size_t dist, size_t len, size_t outLeft)
{
    const uint8_t* m = op - dist;
    // Eight bytes at a time: a wider load of bytes stored only just before stalls more often
    // than it saves.
    if (dist >= 8 && outLeft >= len + 16) [[likely]] {
        // Most references are 16 bytes or shorter: two steps without a loop.
        std::memcpy(op, m, 8);
        std::memcpy(op + 8, m + 8, 8);
        for (size_t i = 16; i < len; i += 8)
            std::memcpy(op + i, m + i, 8);
        return;
    }
    if (dist >= len) {
        std::memcpy(op, m, len);
    } else {
        for (size_t i = 0; i < len; ++i)
            op[i] = m[i];
    }
}

// What both encoders share: the size header of the input's length (no input counts as empty),
// then the codes that encode writes from the given position on, returning where they end. The
// length of it all.
template <typename Encode>
int32_t EncodeWhole(const void* Src, int32_t SrcLen, void* Dest, Encode encode)
{
    const auto* in = static_cast<const uint8_t*>(Src);
    auto* out = static_cast<uint8_t*>(Dest);
    const int32_t n = in && SrcLen > 0 ? SrcLen : 0;
    uint8_t* op = out + WriteSizeHeader(out, n);
    if (n > 0)
        op = encode(in, n, op);
    return static_cast<int32_t>(op - out);
}
