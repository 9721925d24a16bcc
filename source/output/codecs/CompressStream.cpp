/*
 * Gathers written bytes into blocks, packs each with a length and checksum for the inner stream,
 * and unpacks them one at a time on reading. Reading and writing share one block, its window and
 * one position, so ReadBlock flushes pending bytes before it replaces the block. The position
 * starts where the inner stream stood and then counts unpacked bytes, so it is no place in the
 * inner stream.
 */
#include "CompressStream.h"

#include <algorithm>

#include "BlockChecksum.h"
#include "CodecBytes.h"
#include "HashCodec.h"
#include "LzoCodec.h"

// --- TBufferWindow ----------------------------------------------------------------------------

void TBufferWindow::Truncate(int64_t NewSize)
{
    // Counts run from Start, so the cut is turned into one too: with Start 100, 50 valid and 20
    // dirty bytes, a cut to 110 leaves 10 of each and a cut to 90 leaves none.
    int64_t limit = std::max<int64_t>(NewSize - Start, 0);
    DirtyCount = static_cast<int32_t>(std::min<int64_t>(DirtyCount, limit));
    ValidCount = static_cast<int32_t>(std::min<int64_t>(ValidCount, limit));
}

int64_t TBufferWindow::StreamSize(int64_t InnerSize) const
{
    // With an inner size of 100 and Start 90, 30 pending bytes give 120, while 5 pending bytes
    // leave it at 100.
    return DirtyCount > 0 ? std::max(InnerSize, Start + DirtyCount) : InnerSize;
}

// --- TCompressStream -------------------------------------------------------------------------

TCompressStream::TCompressStream(TStream* Stream, bool OwnsStream) : TStreamDecorator(Stream, OwnsStream)
{
    m_position = Stream ? Stream->GetPosition() : 0;
}

TCompressStream::~TCompressStream()
{
    // A destructor cannot report: callers that must know the data arrived call Finish.
    try {
        // In a destructor this call reaches this class's FlushBlock, not an override in a derived
        // class.
        FlushBlock();
    } catch (...) {
    }
}

void TCompressStream::Allocate()
{
    if (m_block.empty()) {
        m_block.resize(BlockSize);
        // Room for either codec's worst case, the checksum and the length.
        m_packed.resize(static_cast<size_t>(std::max(LzoBound(BlockSize), HashBound(BlockSize)) + 8));
    }
}

int32_t TCompressStream::Encode(const uint8_t* src, int32_t n, uint8_t* dest) const
{
    // The block does not record its codec, so the reader must have the same one set. The choice is
    // made at flush time and also covers bytes gathered before SetCodec was called.
    return m_codecA ? LzoCompress(src, n, dest) : HashCompress(src, n, dest);
}

int64_t TCompressStream::Write(const void* Buffer, int64_t Count)
{
    if (!Buffer || Count <= 0)
        return 0;
    const auto* src = static_cast<const uint8_t*>(Buffer);
    int64_t remaining = Count;
    while (remaining > 0) {
        int64_t offset = m_position - m_window.Start;
        bool inside = m_window.Contains(m_position);
        // Small writes are gathered into the block that is still being filled, so a record
        // written field by field becomes one block rather than a block per field. A block that
        // was flushed already is not appended to: its bytes would be written twice.
        bool appending = !m_block.empty() && offset == m_window.ValidCount && m_window.DirtyCount == m_window.ValidCount &&
                         m_window.ValidCount > 0 && m_window.ValidCount < BlockSize;
        if (!inside && !appending) {
            FlushBlock();
            Allocate();
            m_window.ValidCount = 0;
            m_window.Start = m_position;
            offset = 0;
        }
        // A full block ends the gathering: 70000 bytes written to a new stream fill one block with
        // 65536, which the next pass flushes, and leave 4464 pending in a second.
        int32_t n = static_cast<int32_t>(std::min<int64_t>(remaining, BlockSize - offset));
        std::memcpy(m_block.data() + offset, src, static_cast<size_t>(n));
        int32_t end = static_cast<int32_t>(offset) + n;
        m_window.ValidCount = std::max(m_window.ValidCount, end);
        m_window.DirtyCount = end;
        m_position += n;
        src += n;
        remaining -= n;
    }
    return Count;
}

void TCompressStream::FlushBlock()
{
    if (!Inner())
        return;
    // Tested before the pending count, which the failed attempt has already set to 0; otherwise a
    // later Finish would pass as a success.
    if (m_failed)
        throw EWriteError(QStringLiteral("Stream write error"));
    if (m_window.DirtyCount <= 0)
        return;
    // The first 8 bytes are kept for the length and the checksum. The length counts the checksum
    // but not itself: 100 coded bytes give 104, and 108 bytes are written.
    int32_t encoded = Encode(m_block.data(), m_window.DirtyCount, m_packed.data() + 8);
    Store32(m_packed.data() + 4, BlockChecksum(m_packed.data() + 8, encoded));
    int32_t length = encoded + 4;
    Store32(m_packed.data(), static_cast<uint32_t>(length));
    m_window.DirtyCount = 0;
    try {
        Inner()->WriteBuffer(m_packed.data(), static_cast<int64_t>(length) + 4);
    } catch (...) {
        // Part of the block may have arrived: nothing written after it could be read back.
        m_failed = true;
        throw;
    }
}

bool TCompressStream::ReadBlock()
{
    FlushBlock();
    Allocate();
    m_window.ValidCount = 0;
    m_window.Start = m_position;
    TStream* inner = Inner();
    if (!inner)
        return false;
    int32_t length = 0;
    int64_t capacity = (m_codecA ? LzoBound(BlockSize) : HashBound(BlockSize)) + 4;
    // A length of 4 would hold a checksum and no codes, and one above the capacity cannot be a
    // block of this codec. The end of the stream and a damaged block both give false, so Read just
    // returns fewer bytes.
    if (inner->Read(&length, 4) != 4 || length <= 4 || length > capacity)
        return false;
    if (inner->Read(m_packed.data(), length) != length)
        return false;
    const uint8_t* data = m_packed.data() + 4;
    if (Load32(m_packed.data()) != BlockChecksum(data, length - 4))
        return false;
    int32_t n = m_codecA ? LzoDecompress(data, length - 4, m_block.data(), BlockSize)
                         : HashDecompress(data, length - 4, m_block.data(), BlockSize);
    m_window.ValidCount = std::max(n, 0);
    return m_window.ValidCount > 0;
}

int64_t TCompressStream::Read(void* Buffer, int64_t Count)
{
    if (!Buffer || Count <= 0)
        return 0;
    auto* dest = static_cast<uint8_t*>(Buffer);
    int64_t done = 0;
    while (done < Count) {
        int64_t offset = m_position - m_window.Start;
        bool inside = m_window.Contains(m_position);
        if (!inside) {
            if (!ReadBlock())
                break;
            offset = 0;
        }
        int64_t n = std::min(Count - done, m_window.ValidCount - offset);
        std::memcpy(dest + done, m_block.data() + offset, static_cast<size_t>(n));
        done += n;
        m_position += n;
    }
    return done;
}

void TCompressStream::SetSize(int64_t NewSize)
{
    TStreamDecorator::SetSize(NewSize);
    m_window.Truncate(NewSize);
}

int64_t TCompressStream::StreamSize()
{
    return m_window.StreamSize(Inner() ? Inner()->GetSize() : 0);
}

void TCompressStream::Restart(int32_t Value)
{
    TStreamDecorator::Restart(Value);
    FlushBlock();
    // An empty window makes the next Read fetch a block and the next Write open a new one. The
    // position is taken after the flush, which may move the inner stream.
    m_window.ValidCount = 0;
    m_window.Start = 0;
    m_position = Inner() ? Inner()->GetPosition() : 0;
}

void TCompressStream::Finish(int32_t Value)
{
    TStreamDecorator::Finish(Value);
    // A part-filled block goes out as it is; bytes written later open a new block.
    FlushBlock();
}
