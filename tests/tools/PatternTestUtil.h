#pragma once
// Frames of the pattern effects as letter grids, so golden frames read like pictures.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "HYAction.h"
#include "Injectables.h"

namespace pattern_test {

constexpr TColor kRed = 0x0000FF;
constexpr TColor kGreen = 0x00FF00;
constexpr TColor kBlue = 0xFF0000;
constexpr TColor kWhite = 0xFFFFFF;

using Grid = std::vector<std::string>;

// R, G, B, W, '.' black; ' ' transparent black (bitmaps only); '?' anything else.
inline char Letter(uint32_t rgb)
{
    switch (rgb & 0xFFFFFF) {
    case 0xFF0000:
        return 'R';
    case 0x00FF00:
        return 'G';
    case 0x0000FF:
        return 'B';
    case 0xFFFFFF:
        return 'W';
    case 0:
        return '.';
    default:
        return '?';
    }
}

inline Grid Filled(int w, int h, char c) { return Grid(static_cast<size_t>(h), std::string(static_cast<size_t>(w), c)); }

inline Grid BitmapGrid(const TBitmap32& b)
{
    Grid g(static_cast<size_t>(b.Height()), std::string(static_cast<size_t>(b.Width()), ' '));
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x) {
            const TColor32 c = b.Pixel(x, y);
            g[y][x] = c == 0 ? ' ' : Letter(c);
        }
    return g;
}

inline Grid FrameGrid(const TFrameData& f)
{
    Grid g(static_cast<size_t>(f.Height()), std::string(static_cast<size_t>(f.Width()), '.'));
    for (int y = 0; y < f.Height(); ++y)
        for (int x = 0; x < f.Width(); ++x) {
            const uint8_t* p = f.PixelPtr(y, x);
            g[y][x] = Letter(uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]);
        }
    return g;
}

inline Grid FrameGrid(TSection& s, int index) { return FrameGrid(*s.GetFrame(index)); }

// FNV-1a of a frame's bytes.
inline uint64_t FrameHash(const TFrameData& f)
{
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < f.ByteCount(); ++i)
        h = (h ^ f.Bits()[i]) * 1099511628211ull;
    return h;
}

// Seeds the program's random source for one test and restores it afterwards.
class SeedScope {
public:
    explicit SeedScope(uint64_t seed) { glimora::SetRandomSource(std::make_shared<glimora::SeededRandom>(seed)); }
    ~SeedScope() { glimora::SetRandomSource(nullptr); }
};

}  // namespace pattern_test
