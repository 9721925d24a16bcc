#pragma once
// Codec A: a lossless LZO1X-1 style byte coder behind a size header.
//
// The decoder takes outside input: it never reads past the input or writes past the output,
// rejects references before the output's start, and succeeds only when it produced exactly the
// size its header states.
#include <cstdint>

#include "SizeHeader.h"

// Codec A. Dest must hold LzoBound(SrcLen) bytes; returns the bytes written.
int32_t LzoCompress(const void* Src, int32_t SrcLen, void* Dest);
// Decodes into Dest, which holds DestCapacity bytes. Returns the header's size n once exactly n
// bytes were produced, -1 when the input is damaged or n does not fit.
int32_t LzoDecompress(const void* Src, int32_t SrcLen, void* Dest, int32_t DestCapacity);
constexpr int64_t LzoBound(int64_t n) { return n + n / 8 + 71; }
inline int32_t LzoDecodedSize(const void* Src, int32_t SrcLen) { return ReadSizeHeader(Src, SrcLen); }

// Codec A's stored form of n > 0 bytes: the size header and the code of one literal run of all
// of them, the bytes following as they are. Any codec-A decoder reads it; decoding it is a copy.
int32_t LzoStoredHeadLength(int32_t n);
// Writes the head (LzoStoredHeadLength(n) bytes) to Dest.
void WriteLzoStoredHead(uint8_t* Dest, int32_t n);
// True for a large input of which samples spread over it do not compress (video, pictures packed
// already): searching all of it would cost much time for nothing, so it is stored.
bool LzoShouldStore(const void* Src, int32_t SrcLen);
