#pragma once
// Codec B: a lossless byte coder that codes references by a 12-bit hash of their first three
// bytes, behind the same size header as codec A and with the same decoder contract.
#include <cstdint>

#include "SizeHeader.h"

// Codec B, with the same contract.
int32_t HashCompress(const void* Src, int32_t SrcLen, void* Dest);
int32_t HashDecompress(const void* Src, int32_t SrcLen, void* Dest, int32_t DestCapacity);
constexpr int64_t HashBound(int64_t n) { return n + n / 8 + 16; }
inline int32_t HashDecodedSize(const void* Src, int32_t SrcLen) { return ReadSizeHeader(Src, SrcLen); }
