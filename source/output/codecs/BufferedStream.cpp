/*
 * Two buffers in front of another stream. The writer only appends: it gathers small pieces, passes
 * large ones through, and refuses all further work after one failed write. The decorator allows
 * reading, writing and seeking by holding one window of the inner stream; its own position moves
 * freely, and the inner stream is touched when the window must be filled or flushed. In both,
 * Finish is the call that reports a failure to write the last bytes, since the destructors swallow
 * exceptions.
 */
#include "BufferedStream.h"

#include <algorithm>
#include <cstring>

// --- TBufferedWriter -------------------------------------------------------------------------

TBufferedWriter::TBufferedWriter(TStream& Stream, int32_t BufSize)
    : m_stream(Stream), m_buffer(static_cast<size_t>(std::max(BufSize, 1)))
{
}

TBufferedWriter::~TBufferedWriter()
{
    try {
        Finish();
    } catch (...) {
    }
}

void TBufferedWriter::WriteOut(const uint8_t* data, int64_t count)
{
    if (m_failed)
        throw EWriteError(QStringLiteral("Stream write error"));
    try {
        m_stream.WriteBuffer(data, count);
    } catch (...) {
        // The target may hold part of the bytes: anything written after them would be misplaced.
        m_failed = true;
        throw;
    }
}

int64_t TBufferedWriter::Write(const void* Buffer, int64_t Count)
{
    if (!Buffer || Count <= 0)
        return 0;
    if (m_failed)
        throw EWriteError(QStringLiteral("Stream write error"));
    const auto* src = static_cast<const uint8_t*>(Buffer);
    int64_t remaining = Count;
    while (remaining > 0) {
        // Only an empty buffer may be bypassed, or the new bytes would overtake older ones. With a
        // buffer of 8 holding 3, a write of 20 first adds 5 and empties the buffer, then sends the
        // other 15 directly.
        if (m_used == 0 && remaining >= static_cast<int64_t>(m_buffer.size())) {
            // A piece that fills the buffer on its own goes straight through.
            WriteOut(src, remaining);
            break;
        }
        size_t n = static_cast<size_t>(std::min<int64_t>(remaining, static_cast<int64_t>(m_buffer.size() - m_used)));
        std::memcpy(m_buffer.data() + m_used, src, n);
        m_used += n;
        src += n;
        remaining -= static_cast<int64_t>(n);
        if (m_used == m_buffer.size()) {
            // Cleared before the write, so bytes whose write threw are not offered a second time.
            m_used = 0;
            WriteOut(m_buffer.data(), static_cast<int64_t>(m_buffer.size()));
        }
    }
    return Count;
}

void TBufferedWriter::Finish()
{
    if (m_failed)
        throw EWriteError(QStringLiteral("Stream write error"));
    if (m_used == 0)
        return;
    size_t n = m_used;
    m_used = 0;
    WriteOut(m_buffer.data(), static_cast<int64_t>(n));
}

int64_t TBufferedWriter::Read(void*, int64_t) { throw Exception(QStringLiteral("BufferedRead don't Read Data")); }
int64_t TBufferedWriter::Seek(int64_t, TSeekOrigin) { throw Exception(QStringLiteral("don't uses seek")); }
int32_t TBufferedWriter::Seek32(int32_t, uint16_t) { throw Exception(QStringLiteral("don't uses seek")); }
void TBufferedWriter::SetSize(int64_t) { throw Exception(QStringLiteral("don't uses SetSize")); }
void TBufferedWriter::SetSize32(int32_t) { throw Exception(QStringLiteral("don't uses SetSize")); }
int64_t TBufferedWriter::GetSize() { throw Exception(QStringLiteral("don't uses GetSize")); }

// --- TBufferedStream -------------------------------------------------------------------------

TBufferedStream::TBufferedStream(TStream* Stream, bool OwnsStream) : TStreamDecorator(Stream, OwnsStream)
{
    // Starts where the inner stream stands, so wrapping a stream that is partly read continues
    // from there.
    m_position = Stream ? Stream->GetPosition() : 0;
}

TBufferedStream::~TBufferedStream()
{
    // A destructor cannot report: callers that must know the data arrived call Finish.
    try {
        FlushBlock();
    } catch (...) {
    }
}

// Writes from the window's start up to the last changed byte, including unchanged bytes before it:
// with a window at 100, changing bytes 104 and 105 writes 100 to 105. The dirty count is cleared
// only after success, so a failed flush keeps its bytes for another try.
void TBufferedStream::FlushBlock()
{
    TStream* inner = Inner();
    if (!inner || m_window.DirtyCount <= 0)
        return;
    if (inner->Seek(m_window.Start, soBeginning) != m_window.Start)
        throw EWriteError(QStringLiteral("Stream write error"));
    inner->WriteBuffer(m_buffer.data(), m_window.DirtyCount);
    m_window.DirtyCount = 0;
}

// Moves the window to m_position. Pending bytes go out first because the buffer is about to be
// overwritten. At the stream's end, or when the seek fails, it returns false but still leaves an
// empty window starting at m_position, which Write relies on.
bool TBufferedStream::FillBuffer()
{
    FlushBlock();
    if (static_cast<int32_t>(m_buffer.size()) != m_bufferSize)
        m_buffer.resize(static_cast<size_t>(m_bufferSize));
    m_window.ValidCount = 0;
    if (TStream* inner = Inner(); inner && inner->Seek(m_position, soBeginning) == m_position) {
        // A plain read may stop short of the data that is there; read until it gives nothing.
        while (m_window.ValidCount < m_bufferSize) {
            int64_t n = inner->Read(m_buffer.data() + m_window.ValidCount, m_bufferSize - m_window.ValidCount);
            if (n <= 0)
                break;
            m_window.ValidCount += static_cast<int32_t>(n);
        }
    }
    m_window.Start = m_position;
    return m_window.ValidCount > 0;
}

int64_t TBufferedStream::Read(void* Buffer, int64_t Count)
{
    if (!Buffer || Count <= 0)
        return 0;
    auto* dest = static_cast<uint8_t*>(Buffer);
    int64_t done = 0;
    // A request larger than the buffer is served window by window; a short count means that no
    // more data could be had.
    while (done < Count) {
        if (!m_window.Contains(m_position) && !FillBuffer())
            break;
        int64_t offset = m_position - m_window.Start;
        int64_t n = std::min(Count - done, m_window.ValidCount - offset);
        std::memcpy(dest + done, m_buffer.data() + offset, static_cast<size_t>(n));
        done += n;
        m_position += n;
    }
    return done;
}

int64_t TBufferedStream::Write(const void* Buffer, int64_t Count)
{
    if (!Buffer || Count <= 0)
        return 0;
    const auto* src = static_cast<const uint8_t*>(Buffer);
    int64_t remaining = Count;
    while (remaining > 0) {
        // The result is ignored because a write may begin where there is nothing to read. Existing
        // data is loaded first so that the bytes around a partial change survive the flush. The
        // offset is thus either inside valid data or 0, and no gap of undefined bytes can arise in
        // the window.
        if (!m_window.Contains(m_position))
            FillBuffer();
        int64_t offset = m_position - m_window.Start;
        int32_t n = static_cast<int32_t>(std::min<int64_t>(remaining, m_bufferSize - offset));
        std::memcpy(m_buffer.data() + offset, src, static_cast<size_t>(n));
        int32_t end = static_cast<int32_t>(offset) + n;
        m_window.ValidCount = std::max(m_window.ValidCount, end);
        m_window.DirtyCount = std::max(m_window.DirtyCount, end);
        m_position += n;
        src += n;
        remaining -= n;
    }
    return Count;
}

// Moves only this object's position, without flushing or touching the inner stream's position when
// seeking from the start or the current place. A target beyond the end is accepted; a negative one
// returns -1 and leaves the position as it was.
int64_t TBufferedStream::Seek(int64_t Offset, TSeekOrigin Origin)
{
    int64_t result;
    switch (Origin) {
    case soBeginning: result = Offset; break;
    case soCurrent: result = m_position + Offset; break;
    case soEnd: result = StreamSize() + Offset; break;
    default: return -1;
    }
    if (result < 0)
        return -1;
    m_position = result;
    return result;
}

void TBufferedStream::SetSize(int64_t NewSize)
{
    TStreamDecorator::SetSize(NewSize);
    // Pending bytes beyond the new end must be dropped, or the next flush would write them and
    // lengthen the stream again.
    m_window.Truncate(NewSize);
}

int64_t TBufferedStream::StreamSize()
{
    // Pending bytes count as written: an inner stream of 100 bytes with 20 dirty bytes in a window
    // starting at 100 has size 120.
    return m_window.StreamSize(Inner() ? Inner()->GetSize() : 0);
}

void TBufferedStream::Restart(int32_t Value)
{
    TStreamDecorator::Restart(Value);
    // The pending bytes belong where they were written, not at the new start; writing them moves
    // the decorated stream, so its position is taken first.
    TStream* inner = Inner();
    int64_t start = inner ? inner->GetPosition() : 0;
    FlushBlock();
    if (inner)
        inner->Seek(start, soBeginning);
    // Emptying the window makes the next read or write fetch from the inner stream again instead
    // of using bytes held from before the restart.
    m_window.ValidCount = 0;
    m_window.Start = 0;
    m_position = start;
}

void TBufferedStream::Finish(int32_t Value)
{
    TStreamDecorator::Finish(Value);
    FlushBlock();
}
