#pragma once
// The block checksum of the checked buffers and the compressing stream.
#include <cstdint>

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
