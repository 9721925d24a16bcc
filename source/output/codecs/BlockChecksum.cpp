/*
 * Sums data as 32-bit words in two running totals, the second adding up the first after each word,
 * so the order of the words counts. Bytes that do not fill a word wait in m_pending for the next
 * Add, which makes the result independent of how the data was split.
 */
#include "BlockChecksum.h"

#include "CodecBytes.h"

uint32_t BlockChecksum(const void* Data, int32_t Count)
{
    if (!Data || Count < 0)
        return 0;
    TBlockChecksum sum;
    sum.Add(Data, Count);
    return sum.Value();
}

void TBlockChecksum::Add(const void* Data, int64_t Count)
{
    if (!Data || Count <= 0)
        return;
    const auto* p = static_cast<const uint8_t*>(Data);
    // Bytes left over from the last piece begin the next word.
    while (m_pendingCount > 0 && Count > 0) {
        m_pending[m_pendingCount++] = *p++;
        --Count;
        if (m_pendingCount == 4) {
            m_a += Load32(m_pending);
            m_b += m_a;
            m_pendingCount = 0;
        }
    }
    uint32_t a = m_a;
    uint32_t b = m_b;
    const int64_t words = Count / 4;
    int64_t i = 0;
    for (; i + 4 <= words; i += 4) {
        a += Load32(p);
        b += a;
        a += Load32(p + 4);
        b += a;
        a += Load32(p + 8);
        b += a;
        a += Load32(p + 12);
        b += a;
        p += 16;
    }
    for (; i < words; ++i, p += 4) {
        a += Load32(p);
        b += a;
    }
    m_a = a;
    m_b = b;
    for (int64_t k = 0; k < Count % 4; ++k)
        m_pending[m_pendingCount++] = p[k];
}

uint32_t TBlockChecksum::Value() const
{
    // The tail word is added also when it is empty.
    uint32_t w = 0;
    // Works on copies of the sums, so Add may go on afterwards. The single word 1 leaves both sums
    // at 1; the empty tail then makes b 2, giving 0x00020001.
    for (int32_t k = 0; k < m_pendingCount; ++k)
        w |= static_cast<uint32_t>(m_pending[k]) << (8 * k);
    const uint32_t a = m_a + w;
    const uint32_t b = m_b + a;
    return (b << 16) ^ a;
}
