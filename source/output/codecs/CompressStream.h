#pragma once
// The block-compressing stream decorator and the window of the decorated stream it holds.
#include <cstdint>
#include <vector>

#include "StreamUtils.h"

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
