#pragma once
// Shared body of the codec targets: the input is decoded as it stands, and encoded, decoded and
// compared; the encoding is then damaged at a place the input chooses and decoded again, which
// reaches the decoder's deeper states sooner than random bytes do.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "SizeHeader.h"

using FuzzEncoder = int32_t (*)(const void*, int32_t, void*);
using FuzzDecoder = int32_t (*)(const void*, int32_t, void*, int32_t);

// Decodes into a buffer of exactly the size the header states (capped as callers cap it), so that
// the address sanitizer sees any write beyond it. A success must have produced that size.
inline void FuzzDecode(FuzzDecoder decode, const uint8_t* data, size_t size)
{
    int32_t len = static_cast<int32_t>(size);
    int32_t n = ReadSizeHeader(data, len);
    if (n < 0 || n > kMaxExpansion * len || n > (1 << 24))
        n = 0;
    std::vector<uint8_t> out(static_cast<size_t>(n));
    int32_t r = decode(data, len, out.data(), n);
    if (r != -1 && r != n)
        std::abort();
}

inline void FuzzCodec(FuzzEncoder encode, FuzzDecoder decode, int64_t (*bound)(int64_t), const uint8_t* data,
                      size_t size)
{
    FuzzDecode(decode, data, size);

    int32_t len = static_cast<int32_t>(size);
    std::vector<uint8_t> packed(static_cast<size_t>(bound(len)));
    int32_t packedLen = encode(data, len, packed.data());
    if (packedLen < 0 || packedLen > bound(len))
        std::abort();
    packed.resize(static_cast<size_t>(packedLen));
    std::vector<uint8_t> back(size);
    if (decode(packed.data(), packedLen, back.data(), len) != len || (size && std::memcmp(back.data(), data, size) != 0))
        std::abort();

    if (size >= 2 && packedLen > 0) {
        size_t at = (static_cast<size_t>(data[0]) << 8 | data[1]) % static_cast<size_t>(packedLen);
        packed[at] ^= static_cast<uint8_t>(data[size - 1] | 1);
        FuzzDecode(decode, packed.data(), packed.size());
    }
}
