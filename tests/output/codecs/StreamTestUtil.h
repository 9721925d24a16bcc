#pragma once
// Helpers of the compressing and buffered stream tests: sample data and an inner stream that
// runs out of room like a full disk.
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "Streams.h"

// A memory stream that takes at most Capacity bytes in all; a write beyond it is cut short, as a
// file on a full disk is.
class FullDiskStream : public TMemoryStream {
public:
    explicit FullDiskStream(int64_t capacity) : m_capacity(capacity) {}
    int64_t Write(const void* buffer, int64_t count) override
    {
        int64_t room = m_capacity - GetPosition();
        if (count > room)
            count = room < 0 ? 0 : room;
        return TMemoryStream::Write(buffer, count);
    }

private:
    int64_t m_capacity;
};

inline std::vector<uint8_t> RandomBytes(size_t count, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::vector<uint8_t> r(count);
    for (auto& b : r)
        b = static_cast<uint8_t>(rng());
    return r;
}

// Words of an installer's notes in random order: compressible like real text, not periodic.
inline std::vector<uint8_t> TextBytes(size_t count, uint32_t seed)
{
    static const char* const words[] = {"controller", "port", "pixel", "the", "of", "and", "cable", "LED",
                                        "strip", "colour", "order", "GRB", "brightness", "frame",
                                        "universe", "wiring", "12V", "power", "injection", "node",
                                        "screen", "program", "window", "a", "to", "is", "on", "at"};
    std::mt19937 rng(seed);
    std::string text;
    while (text.size() < count) {
        text += words[rng() % std::size(words)];
        text += rng() % 9 == 0 ? ".\n" : " ";
    }
    return std::vector<uint8_t>(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(count));
}
