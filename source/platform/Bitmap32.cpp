/*
 * Keeps a picture as one row-by-row buffer of 32-bit pixels and composes pictures onto each other.
 * Every change of size keeps m_bits at width times height, which the unchecked ScanLine and Pixel
 * rely on, while Draw, FillRect and the S accessors clip first. How a Draw combines pixels is
 * decided by the source bitmap's mode, alpha and colour key, not by the target's. Image and
 * ConstImage lend this same buffer to Qt without giving up ownership.
 */
#include "Bitmap32.h"

#include <algorithm>
#include <cstring>
#include <utility>

TColor32 BlendColor32(TColor32 f, TColor32 b, uint8_t masterAlpha)
{
    // Adding 127 rounds the division to the nearest: alpha 128 under master alpha 128 gives (16384
    // + 127) / 255 = 64.
    uint32_t a = (AlphaComponent(f) * masterAlpha + 127) / 255;
    if (a == 0)
        return b | 0xFF000000u;
    if (a == 255)
        return f | 0xFF000000u;
    // The two weights add up to 255, so a channel cannot leave 0..255. With a = 64, 200 over 100
    // gives (12800 + 19100 + 127) / 255 = 125.
    auto mix = [a](uint32_t fc, uint32_t bc) { return (fc * a + bc * (255 - a) + 127) / 255; };
    return Color32(mix(RedComponent(f), RedComponent(b)), mix(GreenComponent(f), GreenComponent(b)),
                   mix(BlueComponent(f), BlueComponent(b)), 255);
}

void TBitmap32::SetSize(int width, int height)
{
    // One bad side empties both, so a negative size never reaches the cast to size_t below.
    if (width <= 0 || height <= 0)
        width = height = 0;
    m_width = width;
    m_height = height;
    m_bits.assign(static_cast<size_t>(width) * height, 0);
}

TColor32 TBitmap32::PixelS(int x, int y) const
{
    if (x < 0 || y < 0 || x >= m_width || y >= m_height)
        return 0;
    return Pixel(x, y);
}

void TBitmap32::SetPixelS(int x, int y, TColor32 c)
{
    if (x >= 0 && y >= 0 && x < m_width && y < m_height)
        SetPixel(x, y, c);
}

void TBitmap32::Clear(TColor32 color) { std::fill(m_bits.begin(), m_bits.end(), color); }

void TBitmap32::FillRect(int left, int top, int right, int bottom, TColor32 color)
{
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, m_width);
    bottom = std::min(bottom, m_height);
    // A rectangle wholly beside the bitmap clips to nothing, not to a reversed span.
    if (left >= right)
        return;
    // A top at or below bottom simply runs no rows, so only the horizontal span needs the check
    // above.
    for (int y = top; y < bottom; ++y)
        std::fill(ScanLine(y) + left, ScanLine(y) + right, color);
}

void TBitmap32::Assign(const TBitmap32& source)
{
    if (&source == this)
        return;
    m_width = source.m_width;
    m_height = source.m_height;
    m_bits = source.m_bits;
    DrawMode = source.DrawMode;
    MasterAlpha = source.MasterAlpha;
    OuterColor = source.OuterColor;
}

void TBitmap32::SwapPixels(TBitmap32& other) noexcept
{
    std::swap(m_width, other.m_width);
    std::swap(m_height, other.m_height);
    // The buffers change owner but stay in place, so a view taken earlier with Image() now shows
    // the pixels of the other bitmap.
    m_bits.swap(other.m_bits);
}

void TBitmap32::ResetAlpha(uint8_t alpha)
{
    uint32_t a = static_cast<uint32_t>(alpha) << 24;
    for (auto& p : m_bits)
        p = (p & 0x00FFFFFF) | a;
}

void TBitmap32::Draw(int dstX, int dstY, const QRect& srcRect, const TBitmap32& source)
{
    QRect src = srcRect.intersected(source.BoundsRect());
    if (src.isEmpty())
        return;
    // Shift the destination with whatever the clip to the source cut off. Positions may come
    // from files: one that puts the source wholly outside draws nothing before any arithmetic
    // near the ends of the int range.
    const int64_t x64 = int64_t(dstX) + src.left() - srcRect.left();
    // A source rectangle starting at row -3 and drawn at 10 is clipped to row 0 and moves to 13,
    // so the remaining rows land where they would have anyway.
    const int64_t y64 = int64_t(dstY) + src.top() - srcRect.top();
    if (x64 >= Width() || y64 >= Height() || x64 + src.width() <= 0 || y64 + src.height() <= 0)
        return;
    dstX = static_cast<int>(x64);
    dstY = static_cast<int>(y64);
    QRect dst = QRect(dstX, dstY, src.width(), src.height()).intersected(BoundsRect());
    if (dst.isEmpty())
        return;
    // Clipping at the target moves the source start along: dstX = -5 with src.left() = 2 gives
    // dst.left() = 0 and sx = 7.
    int sx = src.left() + (dst.left() - dstX);
    int sy = src.top() + (dst.top() - dstY);
    int w = dst.width();
    for (int row = 0; row < dst.height(); ++row) {
        const TColor32* s = source.ScanLine(sy + row) + sx;
        TColor32* d = ScanLine(dst.top() + row) + dst.left();
        switch (source.DrawMode) {
        case dmOpaque:
            if (s != d)
                std::memmove(d, s, static_cast<size_t>(w) * 4);
            break;
        case dmBlend:
            for (int x = 0; x < w; ++x)
                d[x] = BlendColor32(s[x], d[x], source.MasterAlpha);
            break;
        case dmTransparent:
            // The key is compared with all 32 bits, so a pixel of the key's colour but another
            // alpha is still drawn.
            for (int x = 0; x < w; ++x)
                if (s[x] != source.OuterColor)
                    d[x] = s[x];
            break;
        }
    }
}

QImage TBitmap32::Image()
{
    if (Empty())
        return QImage();
    return QImage(reinterpret_cast<uchar*>(m_bits.data()), m_width, m_height, m_width * 4,
                  QImage::Format_ARGB32);
}

QImage TBitmap32::ConstImage() const
{
    if (Empty())
        return QImage();
    // The const pointer makes Qt copy the pixels before any write to the view, so painting on it
    // leaves this bitmap unchanged.
    return QImage(reinterpret_cast<const uchar*>(m_bits.data()), m_width, m_height, m_width * 4,
                  QImage::Format_ARGB32);
}

void TBitmap32::AssignImage(const QImage& image)
{
    QImage img = image.convertToFormat(QImage::Format_ARGB32);
    SetSize(img.width(), img.height());
    // Rows are copied one by one because a QImage may space its rows wider than its pixels need.
    for (int y = 0; y < m_height; ++y)
        std::memcpy(ScanLine(y), img.constScanLine(y), static_cast<size_t>(m_width) * 4);
}
