#pragma once
// Little-endian record helpers of the controller model. Stored blocks grow at their end, so a
// reader takes the fields in order and leaves every field the block no longer covers at its
// value. Nothing here allocates more than the bytes that actually arrive, whatever a stored size
// or count claims.
#include <QByteArray>
#include <QString>
#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include "Streams.h"

namespace glimora::rec {

static_assert(std::endian::native == std::endian::little, "records are laid out little-endian");

// Reads at most count bytes; stops early at the end of the stream. Memory grows with the bytes
// received, not with count.
std::vector<uint8_t> ReadUpTo(TStream& stream, int64_t count);
// Consumes up to count bytes without keeping them; returns how many were consumed.
int64_t SkipUpTo(TStream& stream, int64_t count);

// True only when all sizeof(T) bytes arrived; otherwise value keeps what it had.
template <typename T>
bool ReadValue(TStream& stream, T& value)
{
    static_assert(std::is_trivially_copyable_v<T>);
    uint8_t buf[sizeof(T)];
    int64_t got = 0;
    while (got < static_cast<int64_t>(sizeof(T))) {
        int64_t n = stream.Read(buf + got, static_cast<int64_t>(sizeof(T)) - got);
        if (n <= 0)
            return false;
        got += n;
    }
    std::memcpy(&value, buf, sizeof(T));
    return true;
}

template <typename T>
void WriteValue(TStream& stream, T value)
{
    static_assert(std::is_trivially_copyable_v<T>);
    stream.WriteBuffer(&value, sizeof(T));
}

// Parses fields out of one block already in memory.
class TBlockReader {
public:
    TBlockReader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    explicit TBlockReader(const std::vector<uint8_t>& block) : TBlockReader(block.data(), block.size()) {}

    size_t Remaining() const { return m_size - m_pos; }
    bool AtEnd() const { return m_pos >= m_size; }

    // A field only partly covered by the block is not taken, and nothing after it is either.
    template <typename T>
    bool Get(T& value)
    {
        static_assert(std::is_trivially_copyable_v<T>);
        if (Remaining() < sizeof(T)) {
            m_pos = m_size;
            return false;
        }
        std::memcpy(&value, m_data + m_pos, sizeof(T));
        m_pos += sizeof(T);
        return true;
    }
    bool GetBytes(void* dest, size_t count);
    // A word byte count and that many GBK bytes; false (text untouched) when they are not all there.
    bool GetAnsiString16(QString& text);
    // An int32 count of UTF-16 units and the units.
    bool GetWideString(QString& text);
    // An int32 count n and n int32 entries. A count that the block cannot hold ends the block: the
    // entries after it could not be found anyway.
    bool GetIntArray(std::vector<int32_t>& values);
    void StopHere() { m_pos = m_size; }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

// Collects one block in memory so its size can go in front of it.
class TBlockWriter {
public:
    template <typename T>
    void Put(T value)
    {
        static_assert(std::is_trivially_copyable_v<T>);
        // Grow then copy: GCC 12 misreads a range insert from a local as an overflow.
        const size_t at = m_bytes.size();
        m_bytes.resize(at + sizeof(T));
        std::memcpy(m_bytes.data() + at, &value, sizeof(T));
    }
    void PutBytes(const void* data, size_t count);
    void PutAnsiString16(const QString& text);
    void PutWideString(const QString& text);
    void PutIntArray(const std::vector<int32_t>& values);
    const std::vector<uint8_t>& Bytes() const { return m_bytes; }
    // int32 size, then the bytes.
    void WriteSizedTo(TStream& stream) const;

private:
    std::vector<uint8_t> m_bytes;
};

// Delphi Round for positions that come from files: NaN gives 0 and values beyond the int32 range
// stop at its ends instead of overflowing.
int32_t RoundToInt32(double value);

}  // namespace glimora::rec
