#pragma once
// The size header in front of either codec's output, and how far a header is believed.
#include <cstdint>

// Size header: n < 32768 as one little-endian word, otherwise two words (low 15 bits with bit 15
// set, then n shr 15). Returns the header's length in bytes (2 or 4).
int32_t WriteSizeHeader(uint8_t* Dest, int32_t n);
// The size a header states, or -1 when SrcLen bytes cannot hold a header.
int32_t ReadSizeHeader(const void* Src, int32_t SrcLen);

// A decoded size claimed by a header is believed only up to this many bytes per input byte: no
// valid stream of either codec expands further, so a damaged header cannot ask for gigabytes.
constexpr int64_t kMaxExpansion = 255;
