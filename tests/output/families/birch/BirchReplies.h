#pragma once
// Replies of Birch controllers written by hand, for the wire tests and the monitor's tests.
#include <cstddef>
#include <cstdint>
#include <vector>

// v at b[at..], high byte first, in the given number of bytes.
inline void PutBE(std::vector<uint8_t>& b, size_t at, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        b[at + i] = uint8_t(v >> (8 * (bytes - 1 - i)));
}

// A power reply as a controller builds it: 0x36, a byte, n, n bytes from offset 3 holding the
// three supplies, the checksum at n + 3.
inline std::vector<uint8_t> PowerReply(uint32_t voltage = 12 * 1024, size_t n = 150, uint8_t command = 0x36)
{
    std::vector<uint8_t> r(n + 4, 0);
    r[0] = command;
    r[2] = uint8_t(n);
    for (size_t k = 0; k < 3 && 3 + 50 * k + 50 <= n + 3; ++k)
        PutBE(r, 3 + 50 * k, voltage + uint32_t(k), 4);
    uint8_t sum = 0x5E;
    for (size_t i = 1; i <= n + 2; ++i)
        sum = uint8_t(sum + r[i]);
    r[n + 3] = uint8_t(~sum);
    return r;
}
