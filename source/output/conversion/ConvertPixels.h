#pragma once
// The pixel writers behind the converters, shared by the units that implement them
// (Convert.cpp and Convert<Family>.cpp). The writers are inline so that each converter's loops
// are compiled with them.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <utility>

#include "Convert.h"

namespace convert {

template <int Order>
inline void OrderBytes(uint8_t r, uint8_t g, uint8_t b, uint8_t* d)
{
    if constexpr (Order == 0) { d[0] = r; d[1] = g; d[2] = b; }
    else if constexpr (Order == 1) { d[0] = r; d[1] = b; d[2] = g; }
    else if constexpr (Order == 2) { d[0] = g; d[1] = r; d[2] = b; }
    else if constexpr (Order == 3) { d[0] = g; d[1] = b; d[2] = r; }
    else if constexpr (Order == 4) { d[0] = b; d[1] = r; d[2] = g; }
    else { d[0] = b; d[1] = g; d[2] = r; }
}

template <int Entry>
inline void WritePixel(TColor32 p, uint8_t* d)
{
    uint8_t r = RedComponent(p), g = GreenComponent(p), b = BlueComponent(p);
    if constexpr (Entry < 6) {
        OrderBytes<Entry>(r, g, b, d);
    } else {
        const uint8_t w = std::min({r, g, b});
        r -= w;
        g -= w;
        b -= w;
        if constexpr (Entry < 12) {
            OrderBytes<Entry - 6>(r, g, b, d);
            d[3] = w;
        } else {
            d[0] = w;
            OrderBytes<Entry - 12>(r, g, b, d + 1);
        }
    }
}

inline TColor32 PixelAt(const TBitmap32& f, int32_t x, int32_t y)
{
    if (static_cast<uint32_t>(x) >= static_cast<uint32_t>(f.Width()) ||
        static_cast<uint32_t>(y) >= static_cast<uint32_t>(f.Height()))
        return 0;
    return f.Bits()[static_cast<size_t>(y) * static_cast<size_t>(f.Width()) + static_cast<size_t>(x)];
}

inline TColor32 PointPixel(const TBitmap32& f, const TPointList& pts, size_t i)
{
    if (i >= pts.size())
        return 0;
    return PixelAt(f, pts[i].x(), pts[i].y());
}

// A run of pixels through the writer of one table entry (PixelWriters), pixel after pixel into
// d. PixelsWriters holds the fastest the processor runs; PortablePixelsWriters the plain loops,
// byte for byte the same.
using TPixelsWriter = void (*)(const TColor32* src, size_t n, uint8_t* d);
extern const std::array<TPixelsWriter, PixelWriterCount> PixelsWriters;
extern const std::array<TPixelsWriter, PixelWriterCount> PortablePixelsWriters;

// A whole run of points through one writer: the writer is chosen once per port, not per pixel.
using TPointsWriter = void (*)(const TBitmap32& f, const QPoint* pts, size_t n, uint8_t* d);

// The points' pixels are fetched a block at a time and converted together, so that the
// conversion runs over whole vectors rather than byte by byte.
template <int Entry>
void WritePoints(const TBitmap32& f, const QPoint* pts, size_t n, uint8_t* d)
{
    constexpr int width = PixelWriterWidth(Entry);
    constexpr size_t block = 64;
    const uint32_t w = static_cast<uint32_t>(f.Width());
    const uint32_t h = static_cast<uint32_t>(f.Height());
    const TColor32* bits = f.Bits();
    const TPixelsWriter convert = PixelsWriters[Entry];
    TColor32 pixels[block];
    for (size_t at = 0; at < n; at += block) {
        const size_t m = std::min(block, n - at);
        for (size_t i = 0; i < m; ++i) {
            const uint32_t x = static_cast<uint32_t>(pts[at + i].x());
            const uint32_t y = static_cast<uint32_t>(pts[at + i].y());
            pixels[i] = (x < w && y < h) ? bits[static_cast<size_t>(y) * w + x] : 0;
        }
        convert(pixels, m, d + at * width);
    }
}

template <int... E>
constexpr std::array<TPointsWriter, sizeof...(E)> MakePointsWriters(std::integer_sequence<int, E...>)
{
    return {&WritePoints<E>...};
}
inline constexpr auto PointsWriters = MakePointsWriters(std::make_integer_sequence<int, PixelWriterCount>{});

inline int64_t NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Rows of 0xAARRGGBB pixels as R,G,B bytes; the fastest writer the processor runs.
using TRowWriter = TPixelsWriter;
extern const TRowWriter RowToRGB;

}  // namespace convert
