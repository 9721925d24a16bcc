#pragma once
// Two lossless byte codecs with one size header, the block checksum, checked one-shot buffers and
// the block-compressing stream decorator. Codec A is an LZO1X-1 style coder; codec B codes
// references by a 12-bit hash of their first three bytes.
//
// Every decoder takes outside input: it never reads past the input or writes past the output,
// rejects references before the output's start, and succeeds only when it produced exactly the
// size its header states.
#include <cstdint>
#include <vector>

#include "StreamUtils.h"

// 32-bit two-sum checksum: 0 for a null pointer or a negative count.
uint32_t BlockChecksum(const void* Data, int32_t Count);

// The same checksum over data that arrives in pieces: Value() equals BlockChecksum over all the
// pieces at once.
class TBlockChecksum {
public:
    void Add(const void* Data, int64_t Count);
    uint32_t Value() const;

private:
    uint32_t m_a = 0;
    uint32_t m_b = 0;
    uint8_t m_pending[4] = {};
    int32_t m_pendingCount = 0;
};

// Size header: n < 32768 as one little-endian word, otherwise two words (low 15 bits with bit 15
// set, then n shr 15). Returns the header's length in bytes (2 or 4).
int32_t WriteSizeHeader(uint8_t* Dest, int32_t n);
// The size a header states, or -1 when SrcLen bytes cannot hold a header.
int32_t ReadSizeHeader(const void* Src, int32_t SrcLen);

// A decoded size claimed by a header is believed only up to this many bytes per input byte: no
// valid stream of either codec expands further, so a damaged header cannot ask for gigabytes.
constexpr int64_t kMaxExpansion = 255;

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
// The checked buffer of an input that LzoShouldStore: Head receives the checksum and the stored
// head, and the input's bytes follow it unchanged. False (Head empty) when the input is coded.
bool StoredCheckedHead(const void* Src, int32_t SrcLen, std::vector<uint8_t>& Head);

// Codec B, with the same contract.
int32_t HashCompress(const void* Src, int32_t SrcLen, void* Dest);
int32_t HashDecompress(const void* Src, int32_t SrcLen, void* Dest, int32_t DestCapacity);
constexpr int64_t HashBound(int64_t n) { return n + n / 8 + 16; }
inline int32_t HashDecodedSize(const void* Src, int32_t SrcLen) { return ReadSizeHeader(Src, SrcLen); }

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

// The part of a decorated stream that a decorator holds in memory: where it starts, how many of
// its bytes hold data, and how many from its start still have to be written out.
struct TBufferWindow {
    int64_t Start = 0;
    int32_t ValidCount = 0;
    int32_t DirtyCount = 0;

    bool Contains(int64_t Position) const { return Position >= Start && Position < Start + ValidCount; }
    // The decorated stream was cut to NewSize: nothing beyond it is held any more.
    void Truncate(int64_t NewSize);
    // The stream's size given the decorated stream's. Only pending bytes extend it: a window that
    // merely starts beyond the end (after a read there) does not.
    int64_t StreamSize(int64_t InnerSize) const;
};

// Sequential stream that compresses what is written into blocks of up to BlockSize bytes and
// decompresses them on reading. A block on the inner stream: int32 L, int32 checksum of the codec
// output, the codec output (L - 4 bytes). Written data reaches the inner stream with FlushBlock,
// Finish or destruction; only Finish and FlushBlock report a failing inner stream.
class TCompressStream : public TStreamDecorator {
public:
    static constexpr int32_t BlockSize = 65536;

    TCompressStream(TStream* Stream, bool OwnsStream);
    ~TCompressStream() override;

    int64_t Read(void* Buffer, int64_t Count) override;
    int64_t Write(const void* Buffer, int64_t Count) override;
    // Sequential only: the position reads as 0 and nothing moves.
    int64_t Seek(int64_t, TSeekOrigin) override { return 0; }
    void SetSize(int64_t NewSize) override;
    // Pending bytes are written out before the stream starts over.
    void Restart(int32_t Value) override;
    void Finish(int32_t Value) override;

    virtual int64_t StreamSize();
    virtual bool ReadBlock();
    // Writes the pending block; EWriteError when the inner stream does not take it all. After one
    // failure the stream writes nothing more and every later flush fails too.
    virtual void FlushBlock();

    void SetCodec(bool UseCodecA) { m_codecA = UseCodecA; }

private:
    void Allocate();
    int32_t Encode(const uint8_t* src, int32_t n, uint8_t* dest) const;

    bool m_codecA = true;
    bool m_failed = false;
    std::vector<uint8_t> m_block;
    std::vector<uint8_t> m_packed;
    TBufferWindow m_window;
    int64_t m_position = 0;
};
