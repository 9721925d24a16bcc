#pragma once
// Buffered streams for large files written or read piece by piece: a write-only writer that
// gathers small writes, and a read/write decorator with one buffer over a random-access stream.
// Both hold bytes back; Finish writes them out and is where a failing target is reported (a full
// disk must not pass for a saved file). Destructors write out too but cannot report.
#include <cstdint>
#include <vector>

#include "CompressStream.h"

class TBufferedWriter : public TStream {
public:
    explicit TBufferedWriter(TStream& Stream, int32_t BufSize = 8192);
    ~TBufferedWriter() override;
    TBufferedWriter(const TBufferedWriter&) = delete;
    TBufferedWriter& operator=(const TBufferedWriter&) = delete;

    int64_t Write(const void* Buffer, int64_t Count) override;
    // Writes out what the buffer holds; EWriteError when the target does not take it all. After
    // one failure nothing more is written and every later write or Finish fails too.
    void Finish();

    // Write-only: the rest raises Exception.
    int64_t Read(void* Buffer, int64_t Count) override;
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
    int32_t Seek32(int32_t Offset, uint16_t Origin) override;
    void SetSize(int64_t NewSize) override;
    void SetSize32(int32_t NewSize) override;
    int64_t GetSize() override;

private:
    void WriteOut(const uint8_t* data, int64_t count);

    TStream& m_stream;
    std::vector<uint8_t> m_buffer;
    size_t m_used = 0;
    bool m_failed = false;
};

// Positions are those of the decorated stream, which is addressed explicitly on every fill and
// flush, so the stream may be read and written anywhere.
class TBufferedStream : public TStreamDecorator {
public:
    TBufferedStream(TStream* Stream, bool OwnsStream);
    ~TBufferedStream() override;

    int64_t Read(void* Buffer, int64_t Count) override;
    int64_t Write(const void* Buffer, int64_t Count) override;
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
    void SetSize(int64_t NewSize) override;
    // Pending bytes are written out first, then the buffer is forgotten.
    void Restart(int32_t Value) override;
    void Finish(int32_t Value) override;

    virtual int64_t StreamSize();
    virtual bool FillBuffer();
    // Writes the pending bytes at their place; EWriteError when the decorated stream fails (the
    // bytes stay pending, so a later Finish tries again and reports again).
    virtual void FlushBlock();

    int32_t BufferSize() const { return m_bufferSize; }

private:
    std::vector<uint8_t> m_buffer;
    int32_t m_bufferSize = 8192;
    TBufferWindow m_window;
    int64_t m_position = 0;
};
