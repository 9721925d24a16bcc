#pragma once
// One-shot checked buffers: the checksum of the codec-A output, then the output.
#include <cstdint>
#include <vector>

// The checked buffer of an input that LzoShouldStore: Head receives the checksum and the stored
// head, and the input's bytes follow it unchanged. False (Head empty) when the input is coded.
bool StoredCheckedHead(const void* Src, int32_t SrcLen, std::vector<uint8_t>& Head);

// Checked buffer: the checksum of the codec-A output, then the output (stored when
// LzoShouldStore). Returns the length of Dest
// (checksum included); 0 for an empty input, which leaves Dest as it was; -1 when the input is too
// large for a 32-bit buffer.
int32_t CompressBufferChecked(const void* Src, int32_t SrcLen, std::vector<uint8_t>& Dest);
// Returns the decoded size n with Dest holding exactly those bytes, or -1 (Dest empty) when the
// checksum differs or the data is damaged. A failure never leaves older bytes that look decoded.
int32_t DecompressBufferChecked(const void* Src, int32_t SrcLen, std::vector<uint8_t>& Dest);
// The same into a buffer of the caller's: Dest holds DestCapacity bytes (LzoBound(SrcLen) + 4 for
// compressing). Large files use them so that no buffer is cleared before it is written.
int32_t CompressBufferChecked(const void* Src, int32_t SrcLen, void* Dest, int64_t DestCapacity);
int32_t DecompressBufferChecked(const void* Src, int32_t SrcLen, void* Dest, int32_t DestCapacity);
