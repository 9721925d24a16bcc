/*
 * Moves counted bytes, strings and integer arrays between streams, in-memory blocks and Qt types,
 * so that controller records can be loaded and saved. The block reader checks a claimed length
 * against the bytes left before it copies or allocates; a field that is cut short moves it to the
 * end of the block, so the fields after it fail too and keep their values. The writer collects a
 * block first, because its size goes out in front of the bytes. Fields carry no tags, so both
 * sides must handle them in the same order.
 */
#include "RecordIO.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Numbers.h"
#include "TextCodec.h"

namespace glimora::rec {

namespace {
// Largest growth step of the buffer: a block that claims 2 GB but holds 10 bytes makes it ask for
// at most one step beyond the bytes received.
constexpr int64_t kChunk = 64 * 1024;
}

std::vector<uint8_t> ReadUpTo(TStream& stream, int64_t count)
{
    std::vector<uint8_t> out;
    while (count > 0) {
        int64_t want = std::min(count, kChunk);
        size_t old = out.size();
        out.resize(old + static_cast<size_t>(want));
        int64_t n = stream.Read(out.data() + old, want);
        if (n <= 0) {
            out.resize(old);
            break;
        }
        // A short read is not the end of the stream: the buffer is cut to what came and the loop
        // asks for the rest. Only a result of 0 or less stops it.
        out.resize(old + static_cast<size_t>(n));
        count -= n;
    }
    return out;
}

int64_t SkipUpTo(TStream& stream, int64_t count)
{
    uint8_t scratch[4096];
    int64_t done = 0;
    while (done < count) {
        int64_t n = stream.Read(scratch, std::min<int64_t>(count - done, sizeof scratch));
        if (n <= 0)
            break;
        done += n;
    }
    return done;
}

bool TBlockReader::GetBytes(void* dest, size_t count)
{
    if (Remaining() < count) {
        m_pos = m_size;
        return false;
    }
    if (count)
        std::memcpy(dest, m_data + m_pos, count);
    m_pos += count;
    return true;
}

bool TBlockReader::GetAnsiString16(QString& text)
{
    uint16_t n = 0;
    if (!Get(n))
        return false;
    if (Remaining() < n) {
        m_pos = m_size;
        return false;
    }
    QByteArray bytes(reinterpret_cast<const char*>(m_data + m_pos), n);
    m_pos += n;
    text = n ? GbkToUnicode(bytes) : QString();
    return true;
}

bool TBlockReader::GetWideString(QString& text)
{
    int32_t n = 0;
    if (!Get(n))
        return false;
    if (n <= 0) {
        text.clear();
        return true;
    }
    // Dividing the bytes left, rather than doubling the count, keeps a huge count from
    // overflowing. With 11 bytes left, 5 units fit and a count of 6 ends the block.
    if (Remaining() / 2 < static_cast<size_t>(n)) {
        m_pos = m_size;
        return false;
    }
    std::vector<char16_t> units(static_cast<size_t>(n));
    std::memcpy(units.data(), m_data + m_pos, static_cast<size_t>(n) * 2);
    m_pos += static_cast<size_t>(n) * 2;
    text = QString::fromUtf16(units.data(), n);
    return true;
}

bool TBlockReader::GetIntArray(std::vector<int32_t>& values)
{
    int32_t n = 0;
    if (!Get(n))
        return false;
    if (n <= 0) {
        values.clear();
        return true;
    }
    if (Remaining() / 4 < static_cast<size_t>(n)) {
        m_pos = m_size;
        return false;
    }
    values.resize(static_cast<size_t>(n));
    std::memcpy(values.data(), m_data + m_pos, static_cast<size_t>(n) * 4);
    m_pos += static_cast<size_t>(n) * 4;
    return true;
}

void TBlockWriter::PutBytes(const void* data, size_t count)
{
    const auto* p = static_cast<const uint8_t*>(data);
    m_bytes.insert(m_bytes.end(), p, p + count);
}

void TBlockWriter::PutAnsiString16(const QString& text)
{
    QByteArray bytes = UnicodeToGbk(text);
    // The length field is a 16-bit word, so 70000 bytes are cut to 65535; otherwise the stored
    // length would not match the bytes behind it.
    if (bytes.size() > 0xFFFF)
        bytes.truncate(0xFFFF);
    Put(static_cast<uint16_t>(bytes.size()));
    PutBytes(bytes.constData(), static_cast<size_t>(bytes.size()));
}

void TBlockWriter::PutWideString(const QString& text)
{
    Put(static_cast<int32_t>(text.size()));
    PutBytes(text.utf16(), static_cast<size_t>(text.size()) * 2);
}

void TBlockWriter::PutIntArray(const std::vector<int32_t>& values)
{
    Put(static_cast<int32_t>(values.size()));
    PutBytes(values.data(), values.size() * 4);
}

void TBlockWriter::WriteSizedTo(TStream& stream) const
{
    WriteValue(stream, static_cast<int32_t>(m_bytes.size()));
    if (!m_bytes.empty())
        stream.WriteBuffer(m_bytes.data(), static_cast<int64_t>(m_bytes.size()));
}

int32_t RoundToInt32(double value)
{
    // NaN fails both comparisons below, so it needs its own test. The range tests must come before
    // the cast, because converting a double outside the int32 range is undefined in C++.
    if (std::isnan(value))
        return 0;
    if (value >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    if (value <= static_cast<double>(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(DelphiRound(value));
}

}  // namespace glimora::rec
